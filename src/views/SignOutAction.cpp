/*
 * Passes a view's click on to the auth service, while one exists.
 */
#include "views/SignOutAction.h"

void SignOutAction::setAuth(AuthService* auth)
{
    if (auth == m_auth)
        return;
    m_auth = auth;
    emit authChanged();
}

void SignOutAction::trigger()
{
    if (m_auth)
        m_auth->signOut();
}
