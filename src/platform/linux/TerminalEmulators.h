#pragma once

#include <QString>

// The one table of terminal emulators, by the class part of their window's WM_CLASS. In a
// terminal Ctrl+C interrupts the running program and Ctrl+V types a control character, so
// copying and pasting there take Ctrl+Shift+C and Ctrl+Shift+V.
namespace TerminalEmulators {

// Letter case does not count: "XTerm" and "xterm" are both xterm.
bool isTerminalEmulator(const QString& windowClass);

} // namespace TerminalEmulators
