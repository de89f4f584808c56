#pragma once

#include <optional>
#include <xcb/xcb.h>

#include "models/KeyCode.h"

// The one table of how the keys of an X keyboard take part in dictation shortcuts, by keysym
// (the symbol of the key's first level, so Shift, Caps Lock and Num Lock change nothing).
// The modifiers: fn is Right Ctrl, control is Left Ctrl, option is Alt, command is Super.
namespace X11KeyTable {

// The key a keysym stands for, or nothing for keys shortcuts cannot use.
std::optional<KeyCode> keyFor(xcb_keysym_t keysym);
// The keysym that types `key` (Left Ctrl for control).
xcb_keysym_t keysymFor(KeyCode key);

} // namespace X11KeyTable
