// A desktop panel with a tray of the StatusNotifierItem kind, run by tests as a process of its
// own that starts after the program, as panels often do at login. It owns the session bus's
// StatusNotifierWatcher (with its host), prints "ready" once it does, then "registered NAME" for
// each status item that registers with it (NAME is the item's bus name); a line "activate NAME"
// on its input left-clicks that item, as the panel does.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    bool isStatusNotifierHostRegistered() const { return true; }
    QStringList registeredStatusNotifierItems() const { return m_items; }
    int protocolVersion() const { return 0; }

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service)
    {
        m_items.append(service);
        say(QStringLiteral("registered ") + service);
        emit StatusNotifierItemRegistered(service);
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) { emit StatusNotifierHostRegistered(); }

signals:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    StatusNotifierWatcher watcher;
    const auto exported = QDBusConnection::ExportAllProperties | QDBusConnection::ExportScriptableSlots |
                          QDBusConnection::ExportScriptableSignals;
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher, exported) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))
        return 1;

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            QCoreApplication::quit();
            return;
        }
        const QString command = QString::fromStdString(line);
        if (!command.startsWith(QStringLiteral("activate ")))
            return;
        QDBusMessage click = QDBusMessage::createMethodCall(command.mid(9), QStringLiteral("/StatusNotifierItem"),
                                                            QStringLiteral("org.kde.StatusNotifierItem"),
                                                            QStringLiteral("Activate"));
        click << 0 << 0;
        bus.send(click);
    });
    say(QStringLiteral("ready"));
    return application.exec();
}

#include "FakePanel.moc"
