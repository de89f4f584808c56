/*
 * Runs the accessibility bus launcher as a child process and asks the session bus for the new
 * bus's address until one comes. The constructor blocks while it does so, and any failure shows
 * only as an empty address. Destruction stops the launcher and then the registry.
 */
#include "support/AccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

const QString launcherService = QStringLiteral("org.a11y.Bus");
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");

} // namespace

AccessibilityBus::AccessibilityBus()
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    m_launcher.setProcessEnvironment(environment);
    m_launcher.setStandardOutputFile(QProcess::nullDevice());
    m_launcher.setStandardErrorFile(QProcess::nullDevice());
    m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    if (!m_launcher.waitForStarted(10000))
        return;
    // Each try stores its answer, so the address stays empty if the time runs out.
    QTest::qWaitFor([&] { return !(m_address = askAddress()).isEmpty(); }, 10000);
}

AccessibilityBus& AccessibilityBus::forThisProgram()
{
    // Never deleted, so the destructor does not run for this instance and the bus stays up while
    // the program exits.
    static AccessibilityBus* bus = new AccessibilityBus;
    return *bus;
}

AccessibilityBus::~AccessibilityBus()
{
    // The registry, started by the bus on the first question, stays after its bus has gone.
    qint64 registry = 0;
    if (!m_address.isEmpty()) {
        // The registry's process id has to be asked for now: once the launcher has ended there is
        // no bus left to ask.
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("accessibility-bus-owner"));
        const QDBusReply<uint> pid = bus.interface()->servicePid(registryService);
        registry = pid.isValid() ? pid.value() : 0;
        QDBusConnection::disconnectFromBus(QStringLiteral("accessibility-bus-owner"));
    }
    m_launcher.terminate();
    if (!m_launcher.waitForFinished(10000))
        m_launcher.kill();
    // Zero means the registry was not found. It must not reach kill(), where process 0 stands for
    // this program's whole process group.
    if (registry > 0)
        ::kill(pid_t(registry), SIGTERM);
}

QString AccessibilityBus::askAddress() const
{
    QDBusMessage call = QDBusMessage::createMethodCall(launcherService, QStringLiteral("/org/a11y/bus"),
                                                             launcherService, QStringLiteral("GetAddress"));
    // Never started by the session bus on this call: that launcher would have DISPLAY.
    call.setAutoStartService(false);
    // An error or no answer within two seconds gives an empty string, which the constructor takes
    // as a reason to ask again.
    const QDBusReply<QString> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    return reply.isValid() ? reply.value() : QString();
}
