#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>

// How many characters of `text` the font system draws in `font` with the missing-glyph box
// (glyph 0 of the face it falls back to): ink on the screen alone cannot tell a box from a glyph.
inline qsizetype missingGlyphs(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype missing = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        missing += run.glyphIndexes().count(0);
    return missing;
}
