/*
 * Reports presses of the left and right buttons anywhere on the desktop to one handler, with the
 * pointer's position and whether it lies over a window of this program. The constructor opens the
 * way for events but selects none; start() asks the server for raw presses, the socket notifier
 * then drives readEvents(), and stop() withdraws the request and drains what is left. When the
 * XInput check fails, m_valid stays false and start() and stop() return at once.
 */
#include "platform/linux/XInputButtonListener.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSet>
#include <QSocketNotifier>
#include <QWindow>
#include <cstdlib>
#include <xcb/xinput.h>

namespace {
// Compared with major * 100 + minor, so 200 admits 2.0 and later, while the 0 of a missing
// extension fails.
constexpr int minimumXinputVersion = 200;
} // namespace

XInputButtonListener::XInputButtonListener(QObject* parent) : QObject(parent)
{
    if (m_connection.xinputVersion() < minimumXinputVersion)
        return;
    xcb_connection_t* connection = m_connection.get();
    m_xinputOpcode = xcb_get_extension_data(connection, &xcb_input_id)->major_opcode;
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XInputButtonListener::readEvents);
    m_valid = true;
}

XInputButtonListener::~XInputButtonListener()
{
    stop();
}

void XInputButtonListener::start(Handler handler)
{
    if (!m_valid)
        return;
    // A start() while already listening only swaps the handler; the selection on the server
    // stands.
    const bool listening = bool(m_handler);
    m_handler = std::move(handler);
    if (!listening)
        selectRawButtonEvents(true);
}

void XInputButtonListener::stop()
{
    if (!m_valid || !m_handler)
        return;
    // Emptied before the drain below, so presses still queued are read and dropped, not reported.
    m_handler = {};
    selectRawButtonEvents(false);
    m_connection.sync();
    readEvents();
}

void XInputButtonListener::selectRawButtonEvents(bool on)
{
    // The mask has to follow the head directly in memory: the 1 in the head counts the 32-bit mask
    // words after it. A zero mask ends the selection.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) : 0u};
    xcb_input_xi_select_events(m_connection.get(), m_connection.root(), 1, &selection.head);
    xcb_flush(m_connection.get());
}

void XInputButtonListener::readEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.get())) {
        const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        // The top bit only marks events sent by another client, so it is masked off before the
        // comparison.
        const bool press = (event->response_type & ~0x80) == XCB_GE_GENERIC && generic->extension == m_xinputOpcode &&
                           generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
        // Copied out before the event is freed; 0 is no button's number and so stands for every
        // other event.
        const uint32_t button = press ? reinterpret_cast<xcb_input_raw_button_press_event_t*>(event)->detail : 0;
        std::free(event);
        // The left and the right button; the wheel's steps are buttons too.
        if (m_handler && (button == 1 || button == 3)) {
            // The handler may stop the listening, and so drop itself.
            const Handler handler = m_handler;
            ++m_clicksReported;
            handler({QCursor::pos(), pointerOnOwnWindow()});
        }
    }
    // The descriptor of a broken connection stays readable, so the notifier would keep firing.
    if (xcb_connection_has_error(m_connection.get()))
        m_notifier->setEnabled(false);
}

// Down from the root through the windows under the pointer: a window manager's frame holds the
// application's window, which may be ours.
bool XInputButtonListener::pointerOnOwnWindow() const
{
    // Windows without a platform handle are left out, as winId() would create one for them.
    QSet<xcb_window_t> own;
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle())
            own.insert(xcb_window_t(window->winId()));
    }
    xcb_connection_t* connection = m_connection.get();
    xcb_window_t window = m_connection.root();
    while (window != XCB_NONE) {
        if (own.contains(window))
            return true;
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, window), nullptr);
        // A window closed between two steps gives no reply and counts as not ours.
        if (!reply)
            return false;
        window = reply->child;
        std::free(reply);
    }
    return false;
}
