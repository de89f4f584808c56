#pragma once

#include <QDBusConnection>
#include <QDBusContext>

#include "platform/InstanceHandover.h"

// The running instance owns a well-known name on the session bus and takes addresses through
// its OpenURLs method. Without a session bus every process runs on its own.
//
// A running instance that quits keeps the name until its process ends, but takes no addresses:
// a start meanwhile waits for it to end and then runs as the new instance, so that it finds what
// the quitting one kept (the session it was still renewing).
class DBusInstanceHandover final : public InstanceHandover, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.kelvora.Kelvora")

public:
    static const QString serviceName;
    static const QString objectPath;

    explicit DBusInstanceHandover(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DBusInstanceHandover() override;

    // The answer of a running instance that quits to a handover.
    static const QString quittingError;
    // How long a start waits for a quitting instance to end: it may wait a minute for the
    // sign-in service.
    static constexpr int quittingWaitMs = 70000;

    bool claim() override;
    // When the running instance quits: waits until it has ended (up to `quittingWaitMs`), claims
    // the name, and returns false: this process runs on.
    bool handOver(const QStringList& urls) override;
    // At a quit: later starts wait for this process to end rather than hand it their addresses.
    void stepDown() { m_quitting = true; }

public slots:
    Q_SCRIPTABLE void OpenURLs(const QStringList& urls);

private:
    void waitUntilNameIsFree();

    QDBusConnection m_bus;
    bool m_claimed = false;
    bool m_quitting = false;
};
