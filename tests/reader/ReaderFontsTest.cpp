#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QSet>
#include <QTextLayout>
#include <QMap>
#include <gtest/gtest.h>

#include "models/ReaderFontOption.h"

namespace {

// Each stored typeface is drawn with its free counterpart; whether its headings stand out is seen
// on the screen (ReaderScreensX11Test).
TEST(ReaderFontsTest, EachOptionHasItsFace)
{
    const QMap<QString, QString> faces{
        {"Georgia", "C059"},
        {"Palatino", "TeX Gyre Pagella"},
        {"Times New Roman", "Liberation Serif"},
        {".AppleSystemUIFont", QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family()},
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
    }
}

// Chinese, Japanese and Korean text in each face is drawn by one CJK face of the same kind, never
// by a mixture of serif and sans characters.
TEST(ReaderFontsTest, CjkTextFallsBackToOneFaceOfTheSameKind)
{
    const QSet<QString> sans{"system", "helvetica", "avenir"};
    // Without blanks, which each face has of its own.
    const QString cjk = QString::fromUtf8("静かな読書のための文章です。中文段落。한국어문장입니다");
    for (const ReaderFontOption& option : ReaderFontOption::readerFontOptions()) {
        QFont font(option.fontName);
        font.setPixelSize(18);
        QTextLayout layout(cjk, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QSet<QString> faces;
        for (const QGlyphRun& run : layout.glyphRuns())
            faces.insert(run.rawFont().familyName());
        ASSERT_EQ(faces.size(), 1) << qPrintable(option.fontName) << ": " << qPrintable(faces.values().join(", "));
        const QString kind = sans.contains(option.id) ? QStringLiteral("Noto Sans CJK") : QStringLiteral("Noto Serif CJK");
        EXPECT_TRUE(faces.values().first().startsWith(kind, Qt::CaseInsensitive))
            << qPrintable(option.fontName) << ": " << qPrintable(faces.values().first());
    }
}

} // namespace
