#include "views/AppLayout.h"

#include "foundation/Text.h"

AppLayout::AppLayout(QObject* parent)
    : AppLayout(Scheduler::shared(), parent)
{
}

AppLayout::AppLayout(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_confetti(new ConfettiView(scheduler, this))
{
    connect(m_confetti, &ConfettiView::isActiveChanged, this, &AppLayout::showConfettiChanged);
}

void AppLayout::setAuth(AuthService* auth)
{
    if (m_auth == auth)
        return;
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    if (m_auth)
        connect(m_auth, &AuthService::userChanged, this, &AppLayout::profileChanged);
    emit authChanged();
    emit profileChanged();
}

void AppLayout::setShowNotifications(bool show)
{
    if (m_showNotifications == show)
        return;
    m_showNotifications = show;
    emit showNotificationsChanged();
}

QString AppLayout::profileLetter(const QString& email)
{
    return Text::prefix(email, 1).toUpper();
}

QString AppLayout::profileLetter() const
{
    return hasProfileLetter() ? profileLetter(*m_auth->user()->email) : QString();
}

bool AppLayout::hasProfileLetter() const
{
    return m_auth && m_auth->user() && m_auth->user()->email;
}

QString AppLayout::sidebarToggleHelp(bool showLibrary)
{
    return showLibrary ? QStringLiteral("Collapse Sidebar") : QStringLiteral("Expand Sidebar");
}

void AppLayout::celebrate()
{
    closeNotifications();
    m_scheduler.schedule(celebrateDelayMs, this, [this] { setShowConfetti(true); });
}
