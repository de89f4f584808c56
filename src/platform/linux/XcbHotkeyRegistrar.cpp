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
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & HotkeyRegistrar::Control)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HotkeyRegistrar::Alt)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & HotkeyRegistrar::Super)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// The modifier bit NumLock is mapped to on this server (Mod2 on most).
quint16 numLockMask(xcb_connection_t* connection, xcb_key_symbols_t* symbols)
{
    xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(symbols, XK_Num_Lock);
    if (!numLock)
        return XCB_MOD_MASK_2;
    quint16 mask = XCB_MOD_MASK_2;
    xcb_get_modifier_mapping_reply_t* mapping =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (mapping) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                if (codes[modifier * perModifier + i] == numLock[0])
                    mask = quint16(1 << modifier);
            }
        }
        std::free(mapping);
    }
    std::free(numLock);
    return mask;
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
    m_numLockMask = numLockMask(m_connection, m_symbols);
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
    return true;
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

// Grabs the combination under every lock-key state; if the server refuses any of them
// (BadAccess: another client holds it), the ones already taken are given back.
bool XcbHotkeyRegistrar::grab(const Grab& wanted)
{
    const quint16 locks[] = {0, XCB_MOD_MASK_LOCK, m_numLockMask, quint16(XCB_MOD_MASK_LOCK | m_numLockMask)};
    xcb_void_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i) {
        cookies[i] = xcb_grab_key_checked(m_connection, 1, m_root, quint16(wanted.modifiers | locks[i]), wanted.keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    bool granted = true;
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            granted = false;
            std::free(error);
        }
    }
    if (!granted)
        ungrab(wanted);
    return granted;
}

// Returns once the server has released the keys, so another program can take them at once.
void XcbHotkeyRegistrar::ungrab(const Grab& existing)
{
    const quint16 locks[] = {0, XCB_MOD_MASK_LOCK, m_numLockMask, quint16(XCB_MOD_MASK_LOCK | m_numLockMask)};
    for (quint16 lock : locks)
        xcb_ungrab_key(m_connection, existing.keycode, m_root, quint16(existing.modifiers | lock));
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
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
