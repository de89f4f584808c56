/*
 * Hands notifications to the presenter, logs how each send ended, and turns a click on one into
 * activationRequested. The constructor connects the click signal and asks once for permission; the
 * answer arrives in a callback that sets both permission fields before permissionChanged goes out,
 * so a listener reads them in agreement.
 */
#include "services/NotificationService.h"

#include <QPointer>

#include "foundation/Log.h"
#include "foundation/Scheduler.h"

namespace {
const QString tag = QStringLiteral("Notification");
}

NotificationService::NotificationService(NotificationPresenter& presenter, QObject* parent)
    : QObject(parent), m_center(presenter)
{
    connect(&m_center, &NotificationPresenter::activated, this, &NotificationService::userTapped);
    // The answer may come after this service is gone: the QPointer is then null and nothing is
    // touched.
    m_center.requestAuthorization([self = QPointer(this)](AuthorizationStatus status) {
        if (!self)
            return;
        self->m_permissionStatus = status;
        self->m_hasPermission = status == AuthorizationStatus::Authorized;
        emit self->permissionChanged();
    });
}

void NotificationService::sendNotification(const QString& title, const QString& body, const QString& identifier,
                                           std::function<void(bool shown)> shown)
{
    // When the service is destroyed before the presenter answers, `shown` is not called.
    m_center.add(identifier, title, body,
                 [self = QPointer(this), title, shown = std::move(shown)](const std::optional<QString>& error) {
                     if (!self)
                         return;
                     self->logSendResult(error, title);
                     if (shown)
                         shown(!error);
                 });
}

void NotificationService::logSendResult(const std::optional<QString>& error, const QString& title)
{
    if (error)
        Log::line(tag, QStringLiteral("Failed to send: ") + *error);
    else
        Log::line(tag, QStringLiteral("Sent: ") + title);
}

void NotificationService::userTapped(const QString& identifier)
{
    Log::line(tag, QStringLiteral("User tapped notification: ") + identifier);
    // Emitted through the scheduler rather than from inside the presenter's own signal.
    Scheduler::shared().later(this, [this] { emit activationRequested(); });
}
