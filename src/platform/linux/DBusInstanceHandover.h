#pragma once

#include <QDBusConnection>

#include "platform/InstanceHandover.h"

// The running instance owns a well-known name on the session bus and takes addresses through
// its OpenURLs method. Without a session bus every process runs on its own.
class DBusInstanceHandover final : public InstanceHandover {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.kelvora.Kelvora")

public:
    static const QString serviceName;
    static const QString objectPath;

    explicit DBusInstanceHandover(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DBusInstanceHandover() override;

    bool claim() override;
    bool handOver(const QStringList& urls) override;

public slots:
    Q_SCRIPTABLE void OpenURLs(const QStringList& urls);

private:
    QDBusConnection m_bus;
    bool m_claimed = false;
};
