/*
 * Maps a reader theme to its colours through one lookup: the public functions each pick a single
 * field from the set that roles() returns.
 */
#include "reader/ReaderPalette.h"

namespace ReaderPalette {
namespace {

struct Roles {
    QColor background, text, secondaryText, selection;
};

QColor rgb(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

const Roles& roles(FocusReaderTheme theme)
{
    // Built on the first call and kept until the program ends, so a reference can be returned. The
    // values follow the field order of Roles.
    static const Roles light{rgb(1, 1, 1), rgb(0.15, 0.15, 0.15), rgb(0.5, 0.5, 0.5), rgb(0, 0.5, 1)};
    static const Roles sepia{rgb(0.98, 0.96, 0.90), rgb(0.30, 0.25, 0.20), rgb(0.55, 0.50, 0.45), rgb(0.7, 0.5, 0.2)};
    static const Roles dark{rgb(0.12, 0.12, 0.12), rgb(0.90, 0.90, 0.90), rgb(0.60, 0.60, 0.60), rgb(0.4, 0.6, 1)};
    switch (theme) {
    case FocusReaderTheme::Sepia:
        return sepia;
    case FocusReaderTheme::Dark:
        return dark;
    case FocusReaderTheme::Light:
        break;
    }
    // Light arrives here by break, and so would a value outside the enumerators.
    return light;
}

} // namespace

QColor backgroundColor(FocusReaderTheme theme) { return roles(theme).background; }
QColor textColor(FocusReaderTheme theme) { return roles(theme).text; }
QColor secondaryTextColor(FocusReaderTheme theme) { return roles(theme).secondaryText; }
QColor selectionAccentColor(FocusReaderTheme theme) { return roles(theme).selection; }

} // namespace ReaderPalette
