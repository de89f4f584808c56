#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

// A panel's StatusNotifierWatcher, with its host, on the test session's bus and a connection of
// its own: it records the status items that register with it. Started when the test says, as a
// panel that comes up after the program.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    FakeStatusNotifierWatcher();
    ~FakeStatusNotifierWatcher() override;
    bool start();

    bool isStatusNotifierHostRegistered() const { return true; }
    QStringList registeredStatusNotifierItems() const { return items; }
    int protocolVersion() const { return 0; }

    // Sends a left click to an item, as the panel does.
    void activate(const QString& item);

    QStringList items;

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString& service);

signals:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

private:
    QDBusConnection m_bus;
};
