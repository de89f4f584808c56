/*
 * A window that is never shown receives XFixes notices of each new clipboard owner, and the
 * methods read them from the connection's event queue. begin() empties the queue, the waits then
 * look for an owner outside this program and remember it, and newOwnerIsInFront() compares it with
 * the active window. ownersAnswer() reads the same queue and drops the notices it meets, so it
 * belongs before begin(), not between begin() and a wait. m_connection is set only once the whole
 * setup is done; without it no new owner is reported.
 */
#include "platform/linux/X11ClipboardWatch.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <poll.h>
#include <xcb/xfixes.h>

#include "platform/linux/XcbConnection.h"

namespace {

constexpr int longestPollMs = 50;

} // namespace

X11ClipboardWatch::X11ClipboardWatch()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto connection = std::make_unique<XcbConnection>();
    if (!connection->isValid())
        return;
    xcb_connection_t* c = connection->get();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return;
    // XFixes expects a client to state its version before any other request; the reply itself is
    // not needed.
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    m_xfixesFirstEvent = xfixes->first_event;
    // Qt's connection is a different client from this one, so this program's clipboard is
    // recognised by the id base of Qt's. If it stays zero, no owner is taken for this program's
    // own.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->connection())
        m_ownWindows = xcb_get_setup(x11->connection())->resource_id_base;
    m_clipboard = connection->atom("CLIPBOARD");
    m_window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, connection->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_xfixes_select_selection_input(c, m_window, m_clipboard, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    connection->sync();
    m_connection = std::move(connection);
}

X11ClipboardWatch::~X11ClipboardWatch() = default;

void X11ClipboardWatch::begin()
{
    m_newOwner = XCB_NONE;
    if (!m_connection)
        return;
    // Every event the server sent before this point has arrived once the round trip is over.
    m_connection->sync();
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection->get()))
        std::free(event);
}

bool X11ClipboardWatch::waitForNewOwner(QDeadlineTimer deadline)
{
    if (!m_connection)
        return false;
    while (xcb_generic_event_t* event = nextEvent(deadline)) {
        bool taken = false;
        if ((event->response_type & 0x7f) == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
            // An owner of XCB_NONE means the clipboard was given up, which is no copy.
            taken = notify->selection == m_clipboard && notify->owner != XCB_NONE &&
                    !(m_ownWindows && m_connection->sameClient(notify->owner, m_ownWindows));
            if (taken)
                m_newOwner = notify->owner;
        }
        std::free(event);
        if (taken)
            return true;
    }
    return false;
}

bool X11ClipboardWatch::hasNewOwner()
{
    if (!m_connection)
        return false;
    // The server's notices of changes made before this point have arrived once the round trip is over.
    m_connection->sync();
    // An expired deadline still lets nextEvent() hand out what is queued, so this looks without
    // waiting.
    return waitForNewOwner(QDeadlineTimer(0));
}

bool X11ClipboardWatch::newOwnerIsInFront()
{
    if (!m_connection || m_newOwner == XCB_NONE)
        return false;
    const std::optional<xcb_window_t> front = m_connection->activeWindow();
    return front && m_connection->sameClient(m_newOwner, *front);
}

bool X11ClipboardWatch::ownersAnswer(QDeadlineTimer deadline)
{
    if (!m_connection)
        return true;
    // Both selections share the one deadline: time spent on the clipboard's owner is gone for
    // PRIMARY's.
    return ownerAnswers(m_clipboard, deadline) && ownerAnswers(XCB_ATOM_PRIMARY, deadline);
}

bool X11ClipboardWatch::ownerAnswers(xcb_atom_t selection, QDeadlineTimer deadline)
{
    // This program's own content is at hand without asking, and its main thread, which would
    // answer, may be the one waiting here.
    const std::optional<xcb_window_t> owner = m_connection->selectionOwner(selection);
    if (!owner || (m_ownWindows && m_connection->sameClient(*owner, m_ownWindows)))
        return true;
    xcb_connection_t* c = m_connection->get();
    const xcb_atom_t property = m_connection->atom("_KELVORA_OWNER_CHECK");
    // TARGETS asks only for the list of formats, not the content. A refusal counts as an answer
    // too, since just the selection's name is compared below.
    xcb_convert_selection(c, m_window, selection, m_connection->atom("TARGETS"), property, XCB_CURRENT_TIME);
    xcb_flush(c);
    while (xcb_generic_event_t* event = nextEvent(deadline)) {
        bool answered = false;
        // Owners send this event through SendEvent, which sets the top bit: 0x9f masked with 0x7f
        // gives 31, XCB_SELECTION_NOTIFY.
        if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY)
            answered = reinterpret_cast<xcb_selection_notify_event_t*>(event)->selection == selection;
        std::free(event);
        if (answered) {
            xcb_delete_property(c, m_window, property);
            xcb_flush(c);
            return true;
        }
    }
    return false;
}

// The caller frees the event. The queue is looked at before the deadline, and a broken connection
// ends the wait as a passed deadline does.
xcb_generic_event_t* X11ClipboardWatch::nextEvent(QDeadlineTimer deadline)
{
    xcb_connection_t* c = m_connection->get();
    while (true) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c))
            return event;
        if (deadline.hasExpired() || xcb_connection_has_error(c))
            return nullptr;
        // With 200 ms left this sleeps for at most 50, with 20 ms left for at most 20, then the
        // queue, the deadline and the connection are checked again.
        pollfd descriptor{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&descriptor, 1, int(std::min<qint64>(deadline.remainingTime(), longestPollMs)));
    }
}
