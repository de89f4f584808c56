/*
 * Takes and gives back key grabs with one request for each of the four combinations of Caps Lock
 * and Num Lock, as the X server matches a grab's modifiers exactly. Nothing is kept here: the
 * caller first finds the Num Lock bit with numLockMask and passes the same value to grab and
 * ungrab, or ungrab would leave some grabs in place.
 */
#include "platform/linux/XcbKeyGrabs.h"

#include <array>
#include <cstdlib>

#include "platform/linux/XcbConnection.h"

namespace {

std::array<quint16, 4> lockStates(quint16 numLockMask)
{
    // With Num Lock on Mod2 (0x10) the states are 0, 0x02, 0x10 and 0x12.
    return {0, XCB_MOD_MASK_LOCK, numLockMask, quint16(XCB_MOD_MASK_LOCK | numLockMask)};
}

} // namespace

namespace XcbKeyGrabs {

quint16 maskOf(KeyCode modifier)
{
    switch (modifier) {
    case KeyCode::Fn:
    case KeyCode::Control:
        return XCB_MOD_MASK_CONTROL;
    case KeyCode::Option:
        return XCB_MOD_MASK_1;
    case KeyCode::Command:
        return XCB_MOD_MASK_4;
    case KeyCode::Shift:
        return XCB_MOD_MASK_SHIFT;
    default:
        return 0;
    }
}

quint16 numLockMask(xcb_connection_t* connection, std::optional<xcb_keycode_t> numLockKey)
{
    quint16 mask = XCB_MOD_MASK_2;
    if (!numLockKey)
        return mask;
    const ReplyPointer<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping)
        return mask;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            // The reply holds eight rows of perModifier keycodes, and the row number is the bit:
            // with 4 per row, index 17 lies in row 4, which gives 1 << 4 = 0x10. A key found in no
            // row leaves Mod2.
            if (codes[modifier * perModifier + i] == *numLockKey)
                mask = quint16(1 << modifier);
        }
    }
    return mask;
}

bool grab(xcb_connection_t* connection, xcb_window_t root, xcb_keycode_t keycode, quint16 modifiers,
          quint16 numLockMask, uint8_t keyboardMode)
{
    const std::array<quint16, 4> locks = lockStates(numLockMask);
    std::array<xcb_void_cookie_t, 4> cookies{};
    for (size_t i = 0; i < locks.size(); ++i) {
        cookies[i] = xcb_grab_key_checked(connection, 1, root, quint16(modifiers | locks[i]), keycode,
                                          XCB_GRAB_MODE_ASYNC, keyboardMode);
    }
    bool granted = true;
    // Each cookie is checked even after a refusal, so that no error is left unread.
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            granted = false;
            std::free(error);
        }
    }
    if (!granted)
        ungrab(connection, root, keycode, modifiers, numLockMask);
    return granted;
}

void ungrab(xcb_connection_t* connection, xcb_window_t root, xcb_keycode_t keycode, quint16 modifiers,
            quint16 numLockMask)
{
    for (quint16 lock : lockStates(numLockMask))
        xcb_ungrab_key(connection, keycode, root, quint16(modifiers | lock));
    // The ungrab requests are only queued; waiting for this reply sends them, and the server
    // handles a connection's requests in order.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace XcbKeyGrabs
