/*
 * Keeps one instance per session bus by owning a well-known name, and passes addresses from a
 * later start to the owner in a blocking D-Bus call. An owner that is quitting answers with an
 * error of its own; the caller then waits for the name to come free, claims it and carries on as
 * the new instance. Any other failed call returns at once without waiting.
 */
#include "platform/linux/DBusInstanceHandover.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QEventLoop>

#include "foundation/Scheduler.h"

const QString DBusInstanceHandover::serviceName = QStringLiteral("ai.kelvora.Kelvora");
const QString DBusInstanceHandover::objectPath = QStringLiteral("/ai/kelvora/Kelvora");
const QString DBusInstanceHandover::quittingError = QStringLiteral("ai.kelvora.Kelvora.Error.Quitting");

namespace {
constexpr int handOverTimeoutMs = 5000;
}

DBusInstanceHandover::DBusInstanceHandover(QDBusConnection bus, QObject* parent)
    : InstanceHandover(parent), m_bus(std::move(bus))
{
}

DBusInstanceHandover::~DBusInstanceHandover()
{
    if (m_claimed) {
        m_bus.unregisterObject(objectPath);
        m_bus.unregisterService(serviceName);
    }
}

// True means that this process should run on, not that it owns the name: it is also the answer
// without a bus, or when the object cannot be registered. Only m_claimed tells ownership, and the
// destructor releases nothing without it.
bool DBusInstanceHandover::claim()
{
    if (!m_bus.isConnected())
        return true;
    // Register the object first so that a caller that sees the name can always reach it.
    if (!m_bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots))
        return true;
    // The name is held elsewhere, so the object registered a moment ago is withdrawn again.
    if (!m_bus.registerService(serviceName)) {
        m_bus.unregisterObject(objectPath);
        return false;
    }
    m_claimed = true;
    return true;
}

bool DBusInstanceHandover::handOver(const QStringList& urls)
{
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, QStringLiteral("ai.kelvora.Kelvora"),
                                                       QStringLiteral("OpenURLs"));
    call << urls;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, handOverTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (reply.errorName() == quittingError) {
        // The claim's result is not passed on: should another start take the name first, or the
        // wait run out, this process still runs on, without the name.
        waitUntilNameIsFree();
        claim();
    }
    return false;
}

void DBusInstanceHandover::waitUntilNameIsFree()
{
    // The watcher has to exist before the name is checked below; the other way round, an owner
    // that ended in between would go unnoticed until the time limit.
    QDBusServiceWatcher watcher(serviceName, m_bus, QDBusServiceWatcher::WatchForUnregistration);
    QEventLoop loop;
    connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    Scheduler::shared().schedule(quittingWaitMs, &loop, [&loop] { loop.quit(); });
    // Gone before the watcher started watching: nothing more will tell.
    if (m_bus.interface()->isServiceRegistered(serviceName))
        loop.exec();
}

void DBusInstanceHandover::OpenURLs(const QStringList& urls)
{
    // An error reply is possible only for a call that came over the bus; a direct call still emits
    // the signal, even while quitting.
    if (m_quitting && calledFromDBus()) {
        sendErrorReply(quittingError, QStringLiteral("Kelvora is quitting"));
        return;
    }
    emit urlsReceived(urls);
}
