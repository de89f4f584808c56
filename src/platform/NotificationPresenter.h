#pragma once

#include <QObject>
#include <functional>
#include <optional>

// The desktop's notification bubbles: whether they may be shown, showing one, and the user's
// click on one.
class NotificationPresenter : public QObject {
    Q_OBJECT

public:
    enum class Authorization { NotDetermined, Denied, Authorized };
    using QObject::QObject;

    // Answers once, on the main thread.
    virtual void requestAuthorization(std::function<void(Authorization)> done) = 0;
    // Shows a notification at once; `done` gets the failure's description, or nothing.
    virtual void add(const QString& identifier, const QString& title, const QString& body,
                     std::function<void(std::optional<QString> error)> done) = 0;

signals:
    // The user clicked the notification shown under `identifier`.
    void activated(const QString& identifier);
};
