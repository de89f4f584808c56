/*
 * Tells whether a tray exists now and signals when one turns up, from two independent sources: the
 * session bus and an X connection. isAvailable asks both afresh and keeps no cached answer. The
 * constructor subscribes to both; bus events end in statusNotifierHostRegistered and X events in
 * readXEvents, and either may emit appeared, so it can come more than once. A source that cannot
 * be set up counts as having no tray.
 */
#include "platform/linux/DesktopSystemTray.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdlib>

#include "platform/linux/XcbConnection.h"

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

DesktopSystemTray::DesktopSystemTray(QDBusConnection bus, QObject* parent) : SystemTray(parent), m_bus(std::move(bus))
{
    if (m_bus.isConnected()) {
        m_watcher = new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
        // A watcher may come before its host: the host's arrival is the tray's.
        connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &DesktopSystemTray::statusNotifierHostRegistered);
        m_bus.connect(watcherService, watcherPath, watcherInterface, QStringLiteral("StatusNotifierHostRegistered"), this,
                      SLOT(statusNotifierHostRegistered()));
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        watchTraySelection();
}

DesktopSystemTray::~DesktopSystemTray() = default;

bool DesktopSystemTray::isAvailable() const
{
    return hasTraySelectionOwner() || hasStatusNotifierHost();
}

void DesktopSystemTray::statusNotifierHostRegistered()
{
    // Both the watcher's bus name and the host signal lead here, so the state is asked again
    // instead of being inferred from the call.
    if (hasStatusNotifierHost())
        emit appeared();
}

bool DesktopSystemTray::hasStatusNotifierHost() const
{
    if (!m_bus.isConnected() || !m_bus.interface()->isServiceRegistered(watcherService))
        return false;
    QDBusInterface watcher(watcherService, watcherPath, watcherInterface, m_bus);
    // A failed read gives an invalid QVariant, which converts to false: a watcher that does not
    // answer counts as having no host.
    return watcher.property("IsStatusNotifierHostRegistered").toBool();
}

bool DesktopSystemTray::hasTraySelectionOwner() const
{
    if (!m_x)
        return false;
    xcb_connection_t* c = m_x->get();
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_traySelection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

// A client that takes a manager selection tells every client through a MANAGER message sent to
// the root window for StructureNotify.
void DesktopSystemTray::watchTraySelection()
{
    auto x = std::make_unique<XcbConnection>();
    if (!x->isValid())
        return;
    // Each X screen has its own tray selection; for screen 0 the name is _NET_SYSTEM_TRAY_S0.
    m_traySelection = x->atom(QByteArray("_NET_SYSTEM_TRAY_S" + QByteArray::number(x->screenNumber())).constData());
    m_manager = x->atom("MANAGER");
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x->get(), x->root(), XCB_CW_EVENT_MASK, &mask);
    // Without the flush the event selection could linger in xcb's output buffer, and MANAGER
    // messages sent meanwhile would be missed.
    xcb_flush(x->get());
    m_x = std::move(x);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_x->get()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DesktopSystemTray::readXEvents);
}

void DesktopSystemTray::readXEvents()
{
    bool trayAppeared = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x->get())) {
        // The top bit marks events sent by another client, as MANAGER messages are. Masking it
        // leaves the type: 0xa1 becomes 0x21, which is XCB_CLIENT_MESSAGE.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            trayAppeared |= message->type == m_manager && message->data.data32[1] == m_traySelection;
        }
        std::free(event);
    }
    if (trayAppeared)
        emit appeared();
}
