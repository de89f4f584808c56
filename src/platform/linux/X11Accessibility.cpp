#include "platform/linux/X11Accessibility.h"

#include <QClipboard>
#include <QGuiApplication>
#include <cstdlib>
#include <xcb/res.h>
#include <xcb/xtest.h>

#include "foundation/Log.h"
#include "platform/linux/AtSpiBrowserDocument.h"
#include "platform/linux/ContextApplications.h"
#include "platform/linux/XcbConnection.h"

namespace {

constexpr int minimumXinputVersion = 200;

} // namespace

bool X11Accessibility::isWaylandSession(const QProcessEnvironment& environment)
{
    const QString sessionType = environment.value(QStringLiteral("XDG_SESSION_TYPE"));
    if (!sessionType.isEmpty())
        return sessionType == QLatin1String("wayland");
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

X11Accessibility::X11Accessibility() : m_documents(std::make_unique<AtSpiBrowserDocument>())
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    m_connection = std::make_unique<XcbConnection>();
    if (isWaylandSession(QProcessEnvironment::systemEnvironment())) {
        Log::line(QStringLiteral("Accessibility"),
                  QStringLiteral("Wayland session: dictation and the global hotkeys need an X11 session"));
        m_problem = TrustProblem::WaylandSession;
        return;
    }
    if (!m_connection->hasExtension(xcb_test_id))
        m_problem = TrustProblem::NoXTest;
    else if (m_connection->xinputVersion() < minimumXinputVersion)
        m_problem = TrustProblem::NoXInput2;
    else
        m_problem = TrustProblem::None;
}

X11Accessibility::~X11Accessibility() = default;

std::optional<FocusedApplication> X11Accessibility::focusedApplication() const
{
    const std::optional<xcb_window_t> window = frontWindow();
    if (!window)
        return std::nullopt;
    const QByteArray pid = m_connection->property(*window, m_connection->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    FocusedApplication application;
    application.name = m_connection->windowClass(*window).second;
    if (pid.size() >= 4)
        application.processId = *reinterpret_cast<const uint32_t*>(pid.constData());
    return application;
}

std::optional<xcb_window_t> X11Accessibility::frontWindow() const
{
    if (!m_connection || !m_connection->isValid())
        return std::nullopt;
    return m_connection->activeWindow();
}

bool X11Accessibility::hasFocusedElement() const
{
    return m_connection && m_connection->isValid() && m_connection->focusWindow().has_value();
}

std::optional<QString> X11Accessibility::selectedText() const
{
    if (!isSelectionInFront())
        return std::nullopt;
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// A browser's highlight is its own, apart from PRIMARY, which another window may have taken since.
// Without assistive technology on the bus the browser puts nothing there, and nothing is waited for.
std::optional<QString> X11Accessibility::highlightedText() const
{
    const std::optional<xcb_window_t> front = frontWindow();
    if (!front)
        return std::nullopt;
    const auto [instance, windowClass] = m_connection->windowClass(*front);
    const std::optional<qint64> process = processOf(*front);
    if (!ContextApplications::isBrowser(instance, windowClass) || !process || !m_connection->isOfThisMachine(*front))
        return std::nullopt;
    const QDeadlineTimer deadline(highlightReadMs);
    if (!m_documents->isInUse(deadline))
        return std::nullopt;
    const std::optional<QString> highlighted =
        m_documents->highlightedText(*process, deadline, m_connection->windowTitle(*front));
    if (!highlighted) {
        Log::line(QStringLiteral("Accessibility"),
                  QStringLiteral("The highlighted text could not be read on the accessibility bus"));
        return std::nullopt;
    }
    if (highlighted->isEmpty())
        return std::nullopt;
    return highlighted;
}

// PRIMARY stays with the window where text was last selected, even after the user has moved on
// to another one: only a selection owned by the window in front, through the same connection to
// the server or from the same process, is what the user has selected now.
bool X11Accessibility::isSelectionInFront() const
{
    const std::optional<xcb_window_t> front = frontWindow();
    if (!front)
        return false;
    const std::optional<xcb_window_t> owner = m_connection->selectionOwner(XCB_ATOM_PRIMARY);
    if (!owner)
        return false;
    if (m_connection->sameClient(*owner, *front))
        return true;
    const std::optional<qint64> ownerProcess = processOf(*owner);
    return ownerProcess && ownerProcess == processOf(*front);
}

// A selection's owner is most often a hidden window without _NET_WM_PID; the X-Resource
// extension knows the process of every local client.
std::optional<qint64> X11Accessibility::processOf(xcb_window_t window) const
{
    const QByteArray pid = m_connection->property(window, m_connection->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (pid.size() >= 4)
        return *reinterpret_cast<const uint32_t*>(pid.constData());
    if (!m_connection->hasExtension(xcb_res_id))
        return std::nullopt;
    xcb_connection_t* connection = m_connection->get();
    const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const ReplyPointer<xcb_res_query_client_ids_reply_t> ids(
        xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr));
    if (!ids)
        return std::nullopt;
    for (xcb_res_client_id_value_iterator_t id = xcb_res_query_client_ids_ids_iterator(ids.get()); id.rem > 0;
         xcb_res_client_id_value_next(&id)) {
        if ((id.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(id.data) > 0)
            return *xcb_res_client_id_value_value(id.data);
    }
    return std::nullopt;
}

// XInput2 still reports every key while a screen locker holds the keyboard. Only another
// client's active grab makes the server refuse ours; when ours succeeds it is let go at once.
bool X11Accessibility::isKeyboardGrabbed() const
{
    if (!m_connection || !m_connection->isValid())
        return false;
    xcb_connection_t* connection = m_connection->get();
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, m_connection->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                          XCB_GRAB_MODE_ASYNC),
        nullptr);
    if (!reply)
        return false;
    const uint8_t status = reply->status;
    std::free(reply);
    if (status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        m_connection->sync();
        return false;
    }
    return status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_GRAB_STATUS_FROZEN;
}
