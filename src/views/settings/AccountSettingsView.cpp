/*
 * Turns the session's user into the texts of the account page. The service is swapped in by
 * setAuth, which also moves the signal connection; the texts are worked out anew from it on each
 * read.
 */
#include "views/settings/AccountSettingsView.h"

#include "foundation/Text.h"

void AccountSettingsView::setAuth(AuthService* auth)
{
    if (auth == m_auth)
        return;
    // Without this a replaced service would keep raising userChanged on this page.
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    if (m_auth)
        connect(m_auth, &AuthService::userChanged, this, &AccountSettingsView::userChanged);
    emit authChanged();
    // The new service may hold another user, so the texts must be read again too.
    emit userChanged();
}

std::optional<QString> AccountSettingsView::email() const
{
    // No service, no user and a user without an address all end as the same empty optional.
    const std::optional<AuthUser> user = m_auth ? m_auth->user() : std::nullopt;
    return user ? user->email : std::nullopt;
}

QString AccountSettingsView::initial() const
{
    return initial(email());
}

QString AccountSettingsView::emailLine() const
{
    return emailLine(email());
}

QString AccountSettingsView::initial(const std::optional<QString>& email)
{
    return email ? Text::prefix(*email, 1).toUpper() : QStringLiteral("?");
}

QString AccountSettingsView::emailLine(const std::optional<QString>& email)
{
    return email.value_or(QStringLiteral("Not logged in"));
}
