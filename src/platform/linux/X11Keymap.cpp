/*
 * Translates between keycodes and shortcut keys through a cached copy of the server's keyboard
 * mapping. The copy follows a changed layout only if the connection's events are passed to
 * handleMappingNotify().
 */
#include "platform/linux/X11Keymap.h"

#include <cstdlib>
#include <xcb/xcb_keysyms.h>

#include "platform/linux/X11KeyTable.h"

X11Keymap::X11Keymap(xcb_connection_t* connection)
    : m_connection(connection), m_symbols(xcb_key_symbols_alloc(connection))
{
}

X11Keymap::~X11Keymap()
{
    xcb_key_symbols_free(m_symbols);
}

std::optional<KeyCode> X11Keymap::keyAt(xcb_keycode_t keycode) const
{
    // The modifier is looked up first and wins over the place: keycode 38 gives A, but Control if
    // its first level now carries Control_L.
    if (const std::optional<KeyCode> modifier = X11KeyTable::modifierFor(xcb_key_symbols_get_keysym(m_symbols, keycode, 0)))
        return modifier;
    return X11KeyTable::keyAtPosition(keycode);
}

std::optional<xcb_keycode_t> X11Keymap::keycodeFor(KeyCode key) const
{
    if (!isModifier(key))
        return X11KeyTable::positionOf(key);
    return keycodeForKeysym(X11KeyTable::keysymFor(key));
}

std::optional<xcb_keycode_t> X11Keymap::keycodeForKeysym(xcb_keysym_t keysym) const
{
    xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(m_symbols, keysym);
    if (!keycodes)
        return std::nullopt;
    // The list is allocated for the caller and ends with XCB_NO_SYMBOL.
    const xcb_keycode_t first = keycodes[0];
    std::free(keycodes);
    if (first == XCB_NO_SYMBOL)
        return std::nullopt;
    return first;
}

QList<xcb_keycode_t> X11Keymap::keysDown() const
{
    QList<xcb_keycode_t> down;
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr);
    if (!reply)
        return down;
    for (int keycode = 0; keycode < 256; ++keycode) {
        // The reply is a bitmap of 32 bytes, one bit per keycode: 38 is bit 6 of byte 4.
        if (reply->keys[keycode / 8] & (1 << (keycode % 8)))
            down.append(xcb_keycode_t(keycode));
    }
    std::free(reply);
    return down;
}

bool X11Keymap::handleMappingNotify(xcb_generic_event_t* event)
{
    // The top bit only marks events sent by another client, so it is masked off.
    if ((event->response_type & ~0x80) != XCB_MAPPING_NOTIFY)
        return false;
    xcb_refresh_keyboard_mapping(m_symbols, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
    return true;
}
