#pragma once

#include <optional>
#include <xcb/xcb.h>

#include "models/KeyCode.h"

// The one table of how the keys of an X keyboard take part in dictation shortcuts and hotkeys.
// The modifiers go by the symbol of their key's first level (fn is Right Ctrl, control is Left
// Ctrl, option is Alt, command is Super), so a modifier moved elsewhere still counts. Every
// other key goes by its place on the keyboard: the keycode that carries it in the US layout,
// whatever the active layout or group types there (Russian, Greek, AZERTY digits).
namespace X11KeyTable {

// The modifier a keysym stands for, or nothing.
std::optional<KeyCode> modifierFor(xcb_keysym_t keysym);
// The keysym that types a modifier (Left Ctrl for control); no symbol for other keys.
xcb_keysym_t keysymFor(KeyCode modifier);
// The key at a place on the keyboard, or nothing for places shortcuts cannot use; never a modifier.
std::optional<KeyCode> keyAtPosition(xcb_keycode_t keycode);
// The place of a key that is not a modifier.
std::optional<xcb_keycode_t> positionOf(KeyCode key);

} // namespace X11KeyTable
