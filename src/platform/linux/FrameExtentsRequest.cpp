/*
 * Puts one question to the window manager as an object that deletes itself. The constructor checks
 * that an answer can be expected, selects property events, sends the request and starts a timer.
 * Then readEvents or the timer, whichever comes first, calls finish, which lets one outcome
 * through to the callback. The static helpers use just the connection they are given, so they also
 * work without a request object.
 */
#include "platform/linux/FrameExtentsRequest.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

std::optional<xcb_window_t> windowIn(const QByteArray& value)
{
    if (value.size() < int(sizeof(uint32_t)))
        return std::nullopt;
    uint32_t window = XCB_NONE;
    std::memcpy(&window, value.constData(), sizeof window);
    return window == XCB_NONE ? std::nullopt : std::optional<xcb_window_t>(window);
}

} // namespace

FrameExtentsRequest::FrameExtentsRequest(xcb_window_t window, Scheduler& scheduler,
                                         std::function<void(std::optional<QMargins>)> answered, QObject* parent)
    : QObject(parent), m_window(window), m_answered(std::move(answered)), m_scheduler(scheduler)
{
    if (!m_connection.isValid() || !windowManagerAnswers(m_connection)) {
        // Here the callback runs inside the constructor, before the caller has the new object's
        // address.
        finish(QMargins());
        return;
    }
    xcb_connection_t* c = m_connection.get();
    m_extentsAtom = m_connection.atom("_NET_FRAME_EXTENTS");
    // Selected before asking, so that the answer cannot come unseen.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, m_window, XCB_CW_EVENT_MASK, &events);
    send(m_connection, m_window);
    xcb_flush(c);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FrameExtentsRequest::readEvents);
    m_timeout = m_scheduler.schedule(answerTimeoutMs, this, [this] {
        m_timeout.reset();
        finish(std::nullopt);
    });
}

FrameExtentsRequest::~FrameExtentsRequest()
{
    // finish resets m_timeout, so a timer is left to cancel here just when the request is deleted
    // before it has answered.
    if (m_timeout)
        m_scheduler.cancel(*m_timeout);
}

bool FrameExtentsRequest::windowManagerAnswers(const XcbConnection& connection)
{
    const xcb_atom_t check = connection.atom("_NET_SUPPORTING_WM_CHECK");
    const std::optional<xcb_window_t> wm = windowIn(connection.property(connection.root(), check, XCB_ATOM_WINDOW));
    // The check window names itself while its window manager runs; afterwards it is gone.
    if (!wm || windowIn(connection.property(*wm, check, XCB_ATOM_WINDOW)) != wm)
        return false;
    const QByteArray supported = connection.property(connection.root(), connection.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    const xcb_atom_t wanted = connection.atom("_NET_REQUEST_FRAME_EXTENTS");
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(supported.constData());
    // Counts whole atoms of 4 bytes: 12 bytes give 3. An empty value gives 0, and the search then
    // reports the request as unsupported.
    const qsizetype count = supported.size() / qsizetype(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

void FrameExtentsRequest::send(const XcbConnection& connection, xcb_window_t window)
{
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = connection.atom("_NET_REQUEST_FRAME_EXTENTS");
    // Sent to the root window with the substructure masks because that is where a window manager
    // listens; the event itself names the window meant. Nothing is flushed here, so the caller
    // must do it, as the constructor does.
    xcb_send_event(connection.get(), false, connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
}

std::optional<QMargins> FrameExtentsRequest::frameExtents(const XcbConnection& connection, xcb_window_t window)
{
    const QByteArray value = connection.property(window, connection.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (value.size() < 4 * int(sizeof(uint32_t)))
        return std::nullopt;
    uint32_t sides[4];
    std::memcpy(sides, value.constData(), sizeof sides);
    // The property's order is left, right, top, bottom, but QMargins takes left, top, right,
    // bottom: 1, 2, 30, 4 becomes QMargins(1, 30, 2, 4).
    return QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3]));
}

void FrameExtentsRequest::readEvents()
{
    bool answered = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.get())) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            answered = answered || (change->window == m_window && change->atom == m_extentsAtom);
        }
        std::free(event);
    }
    if (answered)
        finish(frameExtents(m_connection, m_window));
}

void FrameExtentsRequest::finish(std::optional<QMargins> margins)
{
    if (m_finished)
        return;
    m_finished = true;
    // The object lives on until the event loop deletes it; further X events must not wake it
    // meanwhile.
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_timeout)
        m_scheduler.cancel(*m_timeout);
    m_timeout.reset();
    // This just schedules the deletion, so m_answered still exists for the call below. That call
    // comes last so that nothing here touches the object after the caller's code has run.
    deleteLater();
    m_answered(margins);
}
