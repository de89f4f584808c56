#pragma once

#include <QList>
#include <variant>
#include <xcb/xcb.h>

#include "models/KeyCode.h"

// A key with the modifiers held around it. The key is a shortcut key, found by its place on the
// keyboard whatever the layout, or a keysym for a key shortcuts never use (Insert).
struct KeyChord {
    QList<KeyCode> modifiers;
    std::variant<KeyCode, xcb_keysym_t> key;
};
