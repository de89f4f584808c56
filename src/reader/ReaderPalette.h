#pragma once

#include <QColor>

#include "models/FocusReaderTheme.h"

// Every colour of the reader that follows its theme is one of these roles; tints are these
// colours at a lower opacity.
namespace ReaderPalette {

QColor backgroundColor(FocusReaderTheme theme);
QColor textColor(FocusReaderTheme theme);
QColor secondaryTextColor(FocusReaderTheme theme);
// The colour of a text selection in the reading column.
QColor selectionAccentColor(FocusReaderTheme theme);

} // namespace ReaderPalette
