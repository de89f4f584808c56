#pragma once

#include <QDBusConnection>
#include <QHash>

#include "platform/NotificationPresenter.h"

// org.freedesktop.Notifications on the session bus. Notifications may be shown when a
// notification server answers; a click on one is its "default" action.
class FreedesktopNotificationPresenter final : public NotificationPresenter {
    Q_OBJECT

public:
    explicit FreedesktopNotificationPresenter(QDBusConnection bus = QDBusConnection::sessionBus(),
                                              QObject* parent = nullptr);

    void requestAuthorization(std::function<void(Authorization)> done) override;
    void add(const QString& identifier, const QString& title, const QString& body,
             std::function<void(std::optional<QString> error)> done) override;

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    // The server's numbers for the notifications still on screen, to our identifiers.
    QHash<uint, QString> m_identifiers;
};
