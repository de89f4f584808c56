#include "platform/linux/X11Accessibility.h"

#include <QClipboard>
#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xtest.h>

#include "foundation/Log.h"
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

X11Accessibility::X11Accessibility()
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
    if (!m_connection || !m_connection->isValid())
        return std::nullopt;
    const std::optional<xcb_window_t> active = m_connection->activeWindow();
    if (!active)
        return std::nullopt;
    const xcb_window_t window = *active;
    // WM_CLASS holds the instance name and then the class name, each ending in a zero byte.
    const QList<QByteArray> names = m_connection->property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    const QByteArray pid = m_connection->property(window, m_connection->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    FocusedApplication application;
    application.name = names.size() > 1 ? QString::fromLocal8Bit(names.at(1)) : QString();
    if (pid.size() >= 4)
        application.processId = *reinterpret_cast<const uint32_t*>(pid.constData());
    return application;
}

bool X11Accessibility::hasFocusedElement() const
{
    return m_connection && m_connection->isValid() && m_connection->focusWindow().has_value();
}

std::optional<QString> X11Accessibility::selectedText() const
{
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
    if (text.isEmpty())
        return std::nullopt;
    return text;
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
