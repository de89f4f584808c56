#pragma once

#include <QHash>
#include <optional>
#include <xcb/xcb.h>

#include "platform/KeyEvent.h"

class X11Keymap;

// Turns the presses and releases of X keys into key events, from the keys' own transitions:
// a press of a key already down is a repeat, a release of a key not down is no event, and a
// modifier key changes the modifier flags. Keys that no shortcut can use give no event.
class HeldKeyTracker {
public:
    explicit HeldKeyTracker(const X11Keymap& keymap) : m_keymap(keymap) {}

    // Starts over from the keys the server holds down now, whose presses were never seen.
    void seedFromServer();
    std::optional<KeyEvent> keyPressed(xcb_keycode_t keycode);
    std::optional<KeyEvent> keyReleased(xcb_keycode_t keycode);

private:
    ModifierFlags modifierFlags() const;

    const X11Keymap& m_keymap;
    // The keys held now, each with the shortcut key it was pressed as.
    QHash<xcb_keycode_t, KeyCode> m_held;
};
