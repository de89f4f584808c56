/*
 * Takes the keyboard grab on Qt's X connection, lends it out and takes it back. The single
 * instance keeps in m_window, under its mutex, the window the grab belongs to, or XCB_NONE. A
 * suspension ungrabs but leaves that record in place, so isHeld() stays true meanwhile and
 * release() can cancel the return by clearing it.
 */
#include "platform/linux/X11KeyboardGrab.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>

namespace {

xcb_connection_t* qtConnection()
{
    // Null before the application object exists or when Qt runs on a platform other than X11;
    // callers then skip their requests.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

X11KeyboardGrab& X11KeyboardGrab::instance()
{
    static X11KeyboardGrab grab;
    return grab;
}

KeyboardGrab::Result X11KeyboardGrab::grab(QWindow& window)
{
    // The server refuses to grab for a window that is not viewable, so the caller is told to try
    // again.
    if (!window.isVisible())
        return Result::notYet;
    const Result result = grabWindow(xcb_window_t(window.winId()));
    std::lock_guard lock(m_mutex);
    m_window = result == Result::grabbed ? xcb_window_t(window.winId()) : XCB_NONE;
    return result;
}

KeyboardGrab::Result X11KeyboardGrab::grabWindow(xcb_window_t window)
{
    xcb_connection_t* connection = qtConnection();
    if (!connection)
        return Result::failed;
    // The keys go to the window as if it had the focus; the pointer stays free.
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    if (!reply)
        return Result::failed;
    const uint8_t status = reply->status;
    std::free(reply);
    // The first three refusals can pass with time, so they ask for another try; the rest are
    // final.
    switch (status) {
    case XCB_GRAB_STATUS_SUCCESS:
        return Result::grabbed;
    case XCB_GRAB_STATUS_ALREADY_GRABBED:
    case XCB_GRAB_STATUS_NOT_VIEWABLE:
    case XCB_GRAB_STATUS_FROZEN:
        return Result::notYet;
    default:
        return Result::failed;
    }
}

void X11KeyboardGrab::release()
{
    std::lock_guard lock(m_mutex);
    if (m_window == XCB_NONE)
        return;
    m_window = XCB_NONE;
    // Ungrabbing has no reply to wait for, so the flush is what sends it out.
    if (xcb_connection_t* connection = qtConnection()) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
}

bool X11KeyboardGrab::isHeld() const
{
    std::lock_guard lock(m_mutex);
    return m_window != XCB_NONE;
}

X11KeyboardGrab::Suspension::Suspension()
{
    X11KeyboardGrab& grab = instance();
    std::lock_guard lock(grab.m_mutex);
    m_window = grab.m_window;
    if (m_window == XCB_NONE)
        return;
    if (xcb_connection_t* connection = qtConnection()) {
        // The server handles one connection's requests in order, so the reply to the focus query
        // proves that the ungrab has been carried out.
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        // Let go before the first synthetic key arrives, which comes on another connection.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
}

X11KeyboardGrab::Suspension::~Suspension()
{
    if (m_window == XCB_NONE)
        return;
    X11KeyboardGrab& grab = instance();
    std::lock_guard lock(grab.m_mutex);
    // Released for good meanwhile (the overlay went): nothing to take back.
    if (grab.m_window != m_window)
        return;
    // If the grab cannot be had again, the record is cleared so that isHeld() tells the truth.
    if (grab.grabWindow(m_window) != Result::grabbed)
        grab.m_window = XCB_NONE;
}
