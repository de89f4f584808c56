/*
 * Owns the notification service's name on the session bus through a separate connection. Notify
 * records each notification with the id it hands back, and click uses such an id to send the
 * signal that tells the sender its notification was activated.
 */
#include "support/FakeNotificationServer.h"

#include <QDBusMessage>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notification-server")))
{
    // The name comes last, so the object already answers once callers can find it. Any failing
    // step leaves this false.
    m_running = m_bus.isConnected() && m_bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots) &&
                m_bus.registerService(service);
}

FakeNotificationServer::~FakeNotificationServer()
{
    m_bus.unregisterService(service);
    m_bus.unregisterObject(path);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-server"));
}

void FakeNotificationServer::click(uint id)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("ActionInvoked"));
    // The id is sent as given, without checking that it was shown.
    signal << id << QStringLiteral("default");
    m_bus.send(signal);
}

uint FakeNotificationServer::Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                                    const QStringList& actions, const QVariantMap&, int)
{
    // The recorded id is the one returned below. The replaced id is ignored, so an update appears
    // as a further entry.
    shown.append({m_nextId, summary, body, actions});
    return m_nextId++;
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    // Qt D-Bus sends reference parameters as extra reply values after the returned name.
    vendor = QStringLiteral("Kelvora tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
}

void FakeNotificationServer::CloseNotification(uint) {}
