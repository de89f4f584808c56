/*
 * Turns the raw key events of the desktop into KeyEvents for the handler given at construction.
 * The notifier wakes readEvents(), which passes each queued event to handle(); there the keymap
 * sees it first, then the held-key tracker decides whether a press or release is worth a KeyEvent.
 * Connection, keymap and tracker last as long as the object, so start() and stop() can alternate
 * on it.
 */
#include "platform/linux/XInputKeyListener.h"

#include <QSocketNotifier>
#include <cstdlib>
#include <xcb/xinput.h>

namespace {
constexpr int minimumXinputVersion = 200;
} // namespace

XInputKeyListener::XInputKeyListener(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    // Leaving here keeps keymap, tracker and notifier null; the m_valid checks in start() and
    // stop() keep them from being used.
    if (m_connection.xinputVersion() < minimumXinputVersion)
        return;
    xcb_connection_t* connection = m_connection.get();
    m_xinputOpcode = xcb_get_extension_data(connection, &xcb_input_id)->major_opcode;
    // A held key then reads as repeated presses, not as release-press pairs that would end
    // push-to-talk.
    turnOnDetectableAutoRepeat(connection);
    // The tracker is built on the keymap, so the keymap comes first, in the class too, where the
    // reverse order of destruction lets it outlive the tracker.
    m_keymap = std::make_unique<X11Keymap>(connection);
    m_tracker = std::make_unique<HeldKeyTracker>(*m_keymap);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XInputKeyListener::readEvents);
    m_valid = true;
}

XInputKeyListener::~XInputKeyListener() = default;

void XInputKeyListener::start()
{
    if (!m_valid || m_listening)
        return;
    // Selected before the held keys are read, so a key that changes in between still brings an
    // event.
    selectRawKeyEvents(true);
    m_tracker->seedFromServer();
    m_listening = true;
    // Replies read while seeding may have brought events along.
    readEvents();
}

void XInputKeyListener::stop()
{
    if (!m_valid || !m_listening)
        return;
    // Cleared before the drain, so handle() drops leftover key events but still lets mapping
    // changes through to the keymap.
    m_listening = false;
    selectRawKeyEvents(false);
    m_connection.sync();
    readEvents();
}

void XInputKeyListener::selectRawKeyEvents(bool on)
{
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE) : 0u};
    xcb_input_xi_select_events(m_connection.get(), m_connection.root(), 1, &selection.head);
    xcb_flush(m_connection.get());
}

void XInputKeyListener::readEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.get())) {
        handle(event);
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection.get()))
        m_notifier->setEnabled(false);
}

void XInputKeyListener::handle(xcb_generic_event_t* event)
{
    // Comes before the m_listening check, so that the keymap follows layout changes while stopped
    // as well.
    if (m_keymap->handleMappingNotify(event))
        return;
    if ((event->response_type & ~0x80) != XCB_GE_GENERIC || !m_listening)
        return;
    const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
    if (generic->extension != m_xinputOpcode)
        return;
    // Raw releases have the same layout as raw presses, so one cast serves both.
    const auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
    std::optional<KeyEvent> keyEvent;
    if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS)
        keyEvent = m_tracker->keyPressed(xcb_keycode_t(raw->detail));
    else if (generic->event_type == XCB_INPUT_RAW_KEY_RELEASE)
        keyEvent = m_tracker->keyReleased(xcb_keycode_t(raw->detail));
    if (keyEvent) {
        keyEvent->serverTime = raw->time;
        m_handler(*keyEvent);
    }
}
