#pragma once

#include <QList>
#include <optional>
#include <xcb/xcb.h>

#include "models/KeyCode.h"

typedef struct _XCBKeySymbols xcb_key_symbols_t;

// The keyboard mapping of one connection and the shortcut key (X11KeyTable) each keycode
// makes: modifiers by the symbol they carry now, every other key by its place.
class X11Keymap {
public:
    explicit X11Keymap(xcb_connection_t* connection);
    ~X11Keymap();
    X11Keymap(const X11Keymap&) = delete;
    X11Keymap& operator=(const X11Keymap&) = delete;

    std::optional<KeyCode> keyAt(xcb_keycode_t keycode) const;
    std::optional<xcb_keycode_t> keycodeFor(KeyCode key) const;
    // The first keycode that types `keysym` in the keyboard's mapping now.
    std::optional<xcb_keycode_t> keycodeForKeysym(xcb_keysym_t keysym) const;
    // The keys the server holds down now.
    QList<xcb_keycode_t> keysDown() const;
    // Takes a MappingNotify event into account; false for any other event.
    bool handleMappingNotify(xcb_generic_event_t* event);

private:
    xcb_connection_t* m_connection;
    xcb_key_symbols_t* m_symbols;
};
