/*
 * Shows notifications through the session's notification server and turns a click on one into the
 * activated signal. The server knows a notification by a number, the program by its identifier;
 * add records the pair in m_identifiers when the Notify reply arrives, and the entry stays until
 * NotificationClosed. Results come through callbacks after the reply, or at once when there is no
 * bus.
 */
#include "platform/linux/FreedesktopNotificationPresenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");

QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(service, path, interface, method);
}

// Runs `handle` with the finished reply on the main thread, then disposes of the watcher.
template <typename Reply, typename Handler>
void whenFinished(const QDBusPendingCall& pending, QObject* context, Handler handle)
{
    // The context is both the watcher's parent and the receiver: if it is destroyed first, the
    // watcher goes with it and handle is not called.
    auto* watcher = new QDBusPendingCallWatcher(pending, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [handle](QDBusPendingCallWatcher* finished) {
        handle(Reply(*finished));
        finished->deleteLater();
    });
}

} // namespace

FreedesktopNotificationPresenter::FreedesktopNotificationPresenter(QDBusConnection bus, QObject* parent)
    : NotificationPresenter(parent), m_bus(std::move(bus))
{
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
}

void FreedesktopNotificationPresenter::requestAuthorization(std::function<void(Authorization)> done)
{
    if (!m_bus.isConnected()) {
        done(Authorization::Denied);
        return;
    }
    // The interface has no permission to ask for, so a server that answers counts as consent. A
    // reply without the four strings is an error too, and so a denial.
    whenFinished<QDBusPendingReply<QString, QString, QString, QString>>(
        m_bus.asyncCall(call(QStringLiteral("GetServerInformation"))), this, [done](const auto& reply) {
            done(reply.isError() ? Authorization::Denied : Authorization::Authorized);
        });
}

void FreedesktopNotificationPresenter::add(const QString& identifier, const QString& title, const QString& body,
                                           std::function<void(std::optional<QString> error)> done)
{
    if (!m_bus.isConnected()) {
        done(QStringLiteral("No session bus to reach the notification server"));
        return;
    }
    QDBusMessage notify = call(QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QStringLiteral("kelvora")},
        {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")},
    };
    // The 0 replaces no earlier notification and the -1 leaves the display time to the server.
    // Actions are pairs of key and label; the key "default" stands for a click on the notification
    // itself.
    notify << QStringLiteral("Kelvora") << uint(0) << QString() << title << body
           << QStringList{defaultAction, QStringLiteral("Open")} << hints << int(-1);
    whenFinished<QDBusPendingReply<uint>>(m_bus.asyncCall(notify), this, [this, identifier, done](const auto& reply) {
        if (reply.isError()) {
            done(reply.error().message());
            return;
        }
        // If the server answers 7, later signals carry just that 7. The pair is stored before done
        // runs, so it is in place when the caller goes on.
        m_identifiers.insert(reply.value(), identifier);
        done(std::nullopt);
    });
}

void FreedesktopNotificationPresenter::actionInvoked(uint id, const QString& action)
{
    // The server's signals may also concern other programs' notifications; their numbers are not
    // in the map and are ignored.
    if (action == defaultAction && m_identifiers.contains(id))
        emit activated(m_identifiers.value(id));
}

void FreedesktopNotificationPresenter::notificationClosed(uint id, uint)
{
    m_identifiers.remove(id);
}
