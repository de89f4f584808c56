#include "platform/linux/XTestKeyboard.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xtest.h>

#include "platform/linux/X11Keymap.h"
#include "platform/linux/XcbConnection.h"

namespace {

void fakeKey(xcb_connection_t* connection, uint8_t type, std::optional<xcb_keycode_t> keycode)
{
    if (keycode)
        xcb_test_fake_input(connection, type, *keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

} // namespace

XTestKeyboard::XTestKeyboard()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_connection = std::make_unique<XcbConnection>();
}

XTestKeyboard::~XTestKeyboard() = default;

void XTestKeyboard::postCommandShortcut(KeyCode key)
{
    if (!m_connection || !m_connection->hasExtension(xcb_test_id))
        return;
    xcb_connection_t* connection = m_connection->get();
    // Events this connection never asked for (keyboard mapping changes) are dropped here; the
    // mapping is read afresh for each shortcut.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
        std::free(event);
    const X11Keymap keymap(connection);

    for (xcb_keycode_t keycode : keymap.keysDown()) {
        const std::optional<KeyCode> held = keymap.keyAt(keycode);
        if (held && isModifier(*held))
            fakeKey(connection, XCB_KEY_RELEASE, keycode);
    }
    const std::optional<xcb_keycode_t> control = keymap.keycodeFor(KeyCode::Control);
    const std::optional<xcb_keycode_t> target = keymap.keycodeFor(key);
    fakeKey(connection, XCB_KEY_PRESS, control);
    fakeKey(connection, XCB_KEY_PRESS, target);
    fakeKey(connection, XCB_KEY_RELEASE, target);
    fakeKey(connection, XCB_KEY_RELEASE, control);
    m_connection->sync();
}
