#pragma once

#include <QString>
#include <optional>

#include "platform/linux/KeyChord.h"

// The one table of how the application in front copies and pastes through keys, by the class
// part of its window's WM_CLASS. Most applications take Ctrl+C and Ctrl+V. In a terminal
// emulator Ctrl+C interrupts the running program and Ctrl+V types a control character, so most
// terminals bind Ctrl+Shift+C and Ctrl+Shift+V instead. The xterm family (xterm, uxterm, rxvt,
// rxvt-unicode) binds neither: Ctrl+Shift+C still reaches the program as ^C. There a selection
// is the PRIMARY selection, which the terminal owns as soon as text is selected, so nothing is
// to be copied; and Shift+Insert pastes PRIMARY, not the clipboard.
namespace TerminalEmulators {

struct ClipboardKeys {
    // Nothing where the application has no copy shortcut.
    std::optional<KeyChord> copy;
    KeyChord paste;
    // The paste shortcut inserts the PRIMARY selection, not the clipboard.
    bool pastesPrimary = false;
};

// Letter case does not count: "XTerm" and "xterm" are both xterm.
ClipboardKeys clipboardKeysFor(const QString& windowClass);

} // namespace TerminalEmulators
