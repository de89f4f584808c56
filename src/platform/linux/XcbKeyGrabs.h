#pragma once

#include <QtGlobal>
#include <optional>
#include <xcb/xcb.h>

#include "models/KeyCode.h"

// Passive grabs of a key with modifiers on the root window, as hotkeys and reserved chords take
// them: once under every state of the lock keys (Caps Lock, Num Lock), so that they work
// whichever is on.
namespace XcbKeyGrabs {

// The bit of a key event's state that a modifier key sets. Right Ctrl (fn) and Left Ctrl
// (control) both set Control.
quint16 maskOf(KeyCode modifier);
// The modifier bit Num Lock is mapped to on this server (Mod2 on most); `numLockKey` is the
// keycode that types Num Lock, if any.
quint16 numLockMask(xcb_connection_t* connection, std::optional<xcb_keycode_t> numLockKey);
// Grabs the combination under every lock-key state; if the server refuses any of them
// (BadAccess: another client holds it), the ones already taken are given back and the result is
// false. `keyboardMode` is XCB_GRAB_MODE_ASYNC, or XCB_GRAB_MODE_SYNC to hold the keyboard still
// at each press until the grabbing client allows events again.
bool grab(xcb_connection_t* connection, xcb_window_t root, xcb_keycode_t keycode, quint16 modifiers,
          quint16 numLockMask, uint8_t keyboardMode);
// Returns once the server has released the keys, so another program can take them at once.
void ungrab(xcb_connection_t* connection, xcb_window_t root, xcb_keycode_t keycode, quint16 modifiers,
            quint16 numLockMask);

} // namespace XcbKeyGrabs
