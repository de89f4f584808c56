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

// The modifier keys down now: whether a Ctrl key is among them (Right Ctrl is fn), and the others.
struct HeldModifiers {
    bool control = false;
    QList<xcb_keycode_t> others;
};

HeldModifiers heldModifiers(const X11Keymap& keymap)
{
    HeldModifiers held;
    for (xcb_keycode_t keycode : keymap.keysDown()) {
        const std::optional<KeyCode> key = keymap.keyAt(keycode);
        if (!key || !isModifier(*key))
            continue;
        if (*key == KeyCode::Control || *key == KeyCode::Fn)
            held.control = true;
        else
            held.others.append(keycode);
    }
    return held;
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

    // The user is often still on the keys of the shortcut that led here. A Ctrl key they hold
    // already gives the shortcut its Control and stays down, so no dictation binding sees an fn
    // or Control press. Their other modifiers are let go for the shortcut and pressed again
    // after it: the user still holds them, and the application and the key monitor must know.
    const HeldModifiers held = heldModifiers(keymap);
    const std::optional<xcb_keycode_t> control =
        held.control ? std::nullopt : keymap.keycodeFor(KeyCode::Control);
    const std::optional<xcb_keycode_t> target = keymap.keycodeFor(key);
    for (xcb_keycode_t keycode : held.others)
        fakeKey(connection, XCB_KEY_RELEASE, keycode);
    fakeKey(connection, XCB_KEY_PRESS, control);
    fakeKey(connection, XCB_KEY_PRESS, target);
    fakeKey(connection, XCB_KEY_RELEASE, target);
    fakeKey(connection, XCB_KEY_RELEASE, control);
    for (xcb_keycode_t keycode : held.others)
        fakeKey(connection, XCB_KEY_PRESS, keycode);
    m_connection->sync();
}
