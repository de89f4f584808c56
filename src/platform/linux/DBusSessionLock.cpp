#include "platform/linux/DBusSessionLock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

// The answer is needed while a key is being judged: a desktop service that hangs must not
// hold the keyboard monitor up for long.
constexpr int answerTimeoutMs = 250;

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");

QDBusMessage call(const QDBusConnection& bus, const QDBusMessage& message)
{
    return bus.call(message, QDBus::Block, answerTimeoutMs);
}

bool isTrueReply(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    QVariant value = reply.arguments().constFirst();
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

bool DBusSessionLock::isLocked() const
{
    return isLoginSessionLocked() || isScreenSaverActive();
}

bool DBusSessionLock::isLoginSessionLocked() const
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
    return isTrueReply(call(bus, get));
}

// Only a screen saver that runs is asked: asking for one that does not would start it.
bool DBusSessionLock::isScreenSaverActive() const
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(screenSaverService))
        return false;
    // Desktops publish the screen saver under either path.
    for (const QString& path : {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")}) {
        const QDBusMessage reply =
            call(bus, QDBusMessage::createMethodCall(screenSaverService, path, screenSaverService, QStringLiteral("GetActive")));
        if (reply.type() == QDBusMessage::ReplyMessage)
            return isTrueReply(reply);
    }
    return false;
}
