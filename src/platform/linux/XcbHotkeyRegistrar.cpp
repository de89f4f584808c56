#include "platform/linux/XcbHotkeyRegistrar.h"

#include <QSocketNotifier>
#include <X11/keysym.h>
#include <cstdlib>
#include <optional>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include "platform/linux/X11KeyTable.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbKeyGrabs.h"

namespace {

// The keys a hotkey may use, by their place on the keyboard, so that a hotkey works in every layout.
std::optional<KeyCode> keyFor(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return KeyCode(int(KeyCode::A) + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return KeyCode(int(KeyCode::Zero) + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_Space:
        return KeyCode::Space;
    case Qt::Key_Return:
        return KeyCode::Return;
    case Qt::Key_Tab:
        return KeyCode::Tab;
    case Qt::Key_Escape:
        return KeyCode::Escape;
    default:
        return std::nullopt;
    }
}

// The bits of a key event's state that name the active XKB group (the second layout).
constexpr quint16 groupMask = 0x6000;

quint16 maskFor(HotkeyRegistrar::Modifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers & HotkeyRegistrar::Shift)
        mask |= XcbKeyGrabs::maskOf(KeyCode::Shift);
    if (modifiers & HotkeyRegistrar::Control)
        mask |= XcbKeyGrabs::maskOf(KeyCode::Control);
    if (modifiers & HotkeyRegistrar::Alt)
        mask |= XcbKeyGrabs::maskOf(KeyCode::Option);
    if (modifiers & HotkeyRegistrar::Super)
        mask |= XcbKeyGrabs::maskOf(KeyCode::Command);
    return mask;
}

// The keycode that types Num Lock, if any.
std::optional<xcb_keycode_t> numLockKey(xcb_key_symbols_t* symbols)
{
    xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(symbols, XK_Num_Lock);
    if (!numLock)
        return std::nullopt;
    const xcb_keycode_t first = numLock[0];
    std::free(numLock);
    return first == XCB_NO_SYMBOL ? std::nullopt : std::optional(first);
}

// XInput 2.1 and later report raw key events to every client that asks, whoever holds the
// keyboard; the opcode of XInput, or 0 when the server has no such XInput.
uint8_t selectRawKeyReleases(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection, &xcb_input_id);
    if (!xinput || !xinput->present)
        return 0;
    const ReplyPointer<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    if (!version || (version->major_version == 2 && version->minor_version < 1))
        return 0;
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    xcb_input_xi_select_events(connection, root, 1, &selection.head);
    return xinput->major_opcode;
}

bool isRawKeyRelease(const xcb_generic_event_t* event, uint8_t xinputOpcode)
{
    if (!xinputOpcode || (event->response_type & 0x7f) != XCB_GE_GENERIC)
        return false;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    return generic->extension == xinputOpcode && generic->event_type == XCB_INPUT_RAW_KEY_RELEASE;
}

} // namespace

XcbHotkeyRegistrar::XcbHotkeyRegistrar(QObject* parent) : HotkeyRegistrar(parent) {}

XcbHotkeyRegistrar::~XcbHotkeyRegistrar()
{
    uninstall();
}

bool XcbHotkeyRegistrar::install()
{
    if (m_connection)
        return true;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    m_connection = connection;
    // A held key then arrives as press, press, press, with no release between the repeats.
    turnOnDetectableAutoRepeat(m_connection);
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_xinputOpcode = selectRawKeyReleases(m_connection, m_root);
    m_symbols = xcb_key_symbols_alloc(m_connection);
    m_numLockMask = XcbKeyGrabs::numLockMask(m_connection, numLockKey(m_symbols));
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XcbHotkeyRegistrar::readEvents);
    return true;
}

bool XcbHotkeyRegistrar::registerHotkey(quint32 id, int key, Modifiers modifiers)
{
    if (!m_connection)
        return false;
    const std::optional<KeyCode> wantedKey = keyFor(key);
    const std::optional<xcb_keycode_t> keycode = wantedKey ? X11KeyTable::positionOf(*wantedKey) : std::nullopt;
    if (!keycode)
        return false;
    const Grab wanted{*keycode, maskFor(modifiers)};
    if (!grab(wanted))
        return false;
    m_grabs.insert(id, wanted);
    // A key already down when its grab is taken (held for another window, which had it until
    // now) reaches us next by its auto-repeat, not by a press: it counts once it is let go.
    // Only the raw events tell when it is, as its release goes to the window that had its press.
    if (m_xinputOpcode && isKeyDown(wanted.keycode))
        m_held.insert(wanted.keycode);
    return true;
}

bool XcbHotkeyRegistrar::isKeyDown(quint8 keycode) const
{
    const ReplyPointer<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr));
    return keymap && (keymap->keys[keycode / 8] & (1 << (keycode % 8)));
}

void XcbHotkeyRegistrar::unregisterHotkey(quint32 id)
{
    if (m_grabs.contains(id))
        ungrab(m_grabs.take(id));
}

void XcbHotkeyRegistrar::uninstall()
{
    if (!m_connection)
        return;
    for (const Grab& existing : std::as_const(m_grabs))
        ungrab(existing);
    m_grabs.clear();
    m_held.clear();
    delete m_notifier;
    xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_connection);
    m_symbols = nullptr;
    m_connection = nullptr;
}

bool XcbHotkeyRegistrar::grab(const Grab& wanted)
{
    return XcbKeyGrabs::grab(m_connection, m_root, wanted.keycode, wanted.modifiers, m_numLockMask, XCB_GRAB_MODE_ASYNC);
}

void XcbHotkeyRegistrar::ungrab(const Grab& existing)
{
    XcbKeyGrabs::ungrab(m_connection, m_root, existing.keycode, existing.modifiers, m_numLockMask);
}

// The server matches a grab whatever the layout group, but may report the group in the state.
bool XcbHotkeyRegistrar::stateMatches(quint16 grabModifiers, quint16 state, quint16 numLockMask)
{
    const quint16 ignored = quint16(XCB_MOD_MASK_LOCK | numLockMask | groupMask);
    return quint16(state & ~ignored) == grabModifiers;
}

// The grab a hotkey's press started would last until its key is up. Let go early, the key's
// release goes to the window in front instead; the raw release still tells that it is up.
void XcbHotkeyRegistrar::releaseActiveGrab()
{
    if (!m_connection)
        return;
    xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XcbHotkeyRegistrar::readEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (!m_held.contains(press->detail)) {
                for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
                    if (it->keycode == press->detail && stateMatches(it->modifiers, press->state, m_numLockMask)) {
                        m_held.insert(press->detail);
                        emit pressed(it.key());
                    }
                }
            }
        } else if (type == XCB_KEY_RELEASE) {
            m_held.remove(reinterpret_cast<xcb_key_release_event_t*>(event)->detail);
        } else if (isRawKeyRelease(event, m_xinputOpcode)) {
            m_held.remove(quint8(reinterpret_cast<xcb_input_raw_key_release_event_t*>(event)->detail));
        }
        std::free(event);
    }
}
