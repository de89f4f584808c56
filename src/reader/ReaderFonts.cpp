#include "reader/ReaderFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QLocale>

namespace ReaderFonts {

namespace {

// The Noto CJK cut whose Han forms the user's language writes; Japanese, as fontconfig orders
// them, for every other language.
QString cjkRegion(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Chinese:
        return locale.script() == QLocale::TraditionalChineseScript ? QStringLiteral("TC") : QStringLiteral("SC");
    case QLocale::Korean:
        return QStringLiteral("KR");
    default:
        return QStringLiteral("JP");
    }
}

} // namespace

void registerSubstitutes()
{
    const struct {
        const char* name;
        QString face;
        bool serif;
    } substitutes[] = {
        {"Georgia", QStringLiteral("C059"), true},
        // URW's P052 resolves a semibold request to its roman face: headings would not stand out.
        {"Palatino", QStringLiteral("TeX Gyre Pagella"), true},
        {"Times New Roman", QStringLiteral("Liberation Serif"), true},
        {"Helvetica Neue", QStringLiteral("Nimbus Sans"), false},
        {"Avenir", QStringLiteral("URW Gothic"), false},
        {"Charter", QStringLiteral("Charis SIL"), true},
        // The face the desktop's font resolves to: its name may be an alias ("Sans Serif") that
        // no face carries, and a substitute must be a face.
        {".AppleSystemUIFont", QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family(), false},
    };
    // Chinese, Japanese and Korean text falls back to one CJK face of the same kind: left to
    // fontconfig, a paragraph would mix serif and sans characters, script by script.
    const QString region = cjkRegion(QLocale());
    // Emoji that neither has come in colour: fontconfig offers DejaVu first, whose grey outlines
    // of the faces and hearts would stand in for them. Symbols that the faces or the CJK face draw
    // as text (arrows, suits, the sun) stay text.
    const QString emoji = QStringLiteral("Noto Color Emoji");
    for (const auto& substitute : substitutes) {
        const QString cjk = (substitute.serif ? QStringLiteral("Noto Serif CJK ") : QStringLiteral("Noto Sans CJK ")) + region;
        // Adds only what is missing, so a second call changes nothing.
        QFont::insertSubstitutions(QString::fromLatin1(substitute.name), {substitute.face, cjk, emoji});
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
    // QFontInfo reports the weight asked for even where the face found is lighter: ask the
    // database how heavy that face really is.
    const QFontInfo found(font);
    const bool hasSemibold = QFontDatabase::weight(found.family(), found.styleName()) >= QFont::DemiBold;
    const QFont::Weight weight = hasSemibold ? QFont::DemiBold : QFont::Bold;
    known.insert(family, weight);
    return weight;
}

} // namespace ReaderFonts
