/*
 * Plays the panel's side of the status notifier protocol. Construction only opens the connection;
 * start() makes the watcher visible, after which items register over D-Bus and activate() can
 * click one.
 */
#include "support/FakeStatusNotifierWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCall>

namespace {
const QString service = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString path = QStringLiteral("/StatusNotifierWatcher");
const QString connectionName = QStringLiteral("fake-status-notifier-watcher");
} // namespace

// Qt shares connections by name, so two instances alive at once would use the same one.
FakeStatusNotifierWatcher::FakeStatusNotifierWatcher()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    m_bus.unregisterService(service);
    m_bus.unregisterObject(path);
    QDBusConnection::disconnectFromBus(connectionName);
}

bool FakeStatusNotifierWatcher::start()
{
    const auto exported = QDBusConnection::ExportAllProperties | QDBusConnection::ExportScriptableSlots |
                          QDBusConnection::ExportScriptableSignals;
    // The object is exported before the name is claimed, so a client that sees the name appear can
    // already call it.
    return m_bus.isConnected() && m_bus.registerObject(path, this, exported) && m_bus.registerService(service);
}

void FakeStatusNotifierWatcher::activate(const QString& item)
{
    QDBusMessage click = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                        QStringLiteral("org.kde.StatusNotifierItem"),
                                                        QStringLiteral("Activate"));
    click << 0 << 0;
    // Does not wait for the reply, so the click may not have been handled on return.
    m_bus.asyncCall(click);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service)
{
    items.append(service);
    emit StatusNotifierItemRegistered(service);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString&)
{
    emit StatusNotifierHostRegistered();
}
