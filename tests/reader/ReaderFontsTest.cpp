#include <QFontDatabase>
#include <QFontInfo>
#include <QMap>
#include <gtest/gtest.h>

#include "models/ReaderFontOption.h"
#include "reader/ReaderFonts.h"

namespace {

// Each stored typeface is drawn with its free counterpart, and its headings never come out in
// the regular face, whichever weights the face has.
TEST(ReaderFontsTest, EachOptionHasItsFaceAndABoldEnoughHeading)
{
    const QMap<QString, QString> faces{
        {"Georgia", "C059"},
        {"Palatino", "P052"},
        {"Times New Roman", "Liberation Serif"},
        {".AppleSystemUIFont", QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()},
        {"Helvetica Neue", "Nimbus Sans"},
        {"Avenir", "URW Gothic"},
        {"Charter", "Charis SIL"},
    };
    for (const ReaderFontOption& option : ReaderFontOption::readerFontOptions()) {
        QFont body(option.fontName);
        body.setPixelSize(18);
        const QString face = faces.value(option.fontName);
        // The database names a face with its foundry, as in "C059 [UKWN]".
        EXPECT_EQ(QFontInfo(body).family(), QFontInfo(QFont(face)).family()) << qPrintable(option.fontName);
        EXPECT_TRUE(option.id == "system" || QFontInfo(body).family().startsWith(face)) << qPrintable(option.fontName);

        QFont heading = body;
        heading.setPixelSize(22);
        heading.setWeight(ReaderFonts::headingWeight(option.fontName, 22));
        EXPECT_GE(QFontInfo(heading).weight(), QFont::DemiBold) << qPrintable(option.fontName);
    }
}

} // namespace
