#pragma once

#include <QFont>
#include <QString>

// The reader's typefaces are named as the reading settings store them; this desktop draws each
// with a free face of the same cut, registered once as a substitute for the stored name, its
// Chinese, Japanese and Korean text with a Noto CJK face of the same kind, and its emoji in colour.
namespace ReaderFonts {

// Registers the substitutes; safe to call more than once.
void registerSubstitutes();
// The weight headings get in `family`: semibold where the family has it, else bold, so that a
// heading never falls back to the regular face.
QFont::Weight headingWeight(const QString& family, int pixelSize);

} // namespace ReaderFonts
