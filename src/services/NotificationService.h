#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "platform/NotificationPresenter.h"

// Shows desktop notifications for the program's services and brings the program forward when
// the user clicks one. Whether notifications may be shown is read once, at creation.
class NotificationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasPermission READ hasPermission NOTIFY permissionChanged)

public:
    using AuthorizationStatus = NotificationPresenter::Authorization;

    static NotificationService& shared();
    explicit NotificationService(NotificationPresenter& presenter, QObject* parent = nullptr);

    // `shown`, when given, learns whether the desktop took the notification: without a
    // notification server nothing appears, and a caller with something the user must know can
    // say it another way.
    void sendNotification(const QString& title, const QString& body, const QString& identifier,
                          std::function<void(bool shown)> shown = {});
    void logSendResult(const std::optional<QString>& error, const QString& title);

    bool hasPermission() const { return m_hasPermission; }
    AuthorizationStatus permissionStatus() const { return m_permissionStatus; }

signals:
    void permissionChanged();
    // A click on a notification asks for the main window.
    void activationRequested();

private:
    void userTapped(const QString& identifier);

    NotificationPresenter& m_center;
    bool m_hasPermission = false;
    AuthorizationStatus m_permissionStatus = AuthorizationStatus::NotDetermined;
};
