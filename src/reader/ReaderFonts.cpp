#include "reader/ReaderFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>

namespace ReaderFonts {

void registerSubstitutes()
{
    const std::pair<const char*, QString> substitutes[] = {
        {"Georgia", QStringLiteral("C059")},
        {"Palatino", QStringLiteral("P052")},
        {"Times New Roman", QStringLiteral("Liberation Serif")},
        {"Helvetica Neue", QStringLiteral("Nimbus Sans")},
        {"Avenir", QStringLiteral("URW Gothic")},
        {"Charter", QStringLiteral("Charis SIL")},
        {".AppleSystemUIFont", QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()},
    };
    for (const auto& [name, face] : substitutes) {
        const QString family = QString::fromLatin1(name);
        if (!QFont::substitutes(family).contains(face))
            QFont::insertSubstitution(family, face);
    }
}

QFont::Weight headingWeight(const QString& family, int pixelSize)
{
    static QHash<QString, QFont::Weight> known;
    if (const auto found = known.constFind(family); found != known.constEnd())
        return *found;
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    const QFont::Weight weight = QFontInfo(font).weight() >= QFont::DemiBold ? QFont::DemiBold : QFont::Bold;
    known.insert(family, weight);
    return weight;
}

} // namespace ReaderFonts
