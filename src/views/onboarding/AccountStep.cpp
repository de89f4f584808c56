/*
 * Follows one AuthService and emits signedIn when a signed-in user meets the page being current.
 * Three events lead to that check: a service being set, the page becoming current, and a change
 * from signed out to signed in. The magic link request runs beside this as a coroutine that
 * reports only through the loading, sent and error state.
 */
#include "views/onboarding/AccountStep.h"

#include "foundation/Scheduler.h"
#include "services/AuthError.h"

AccountStep::AccountStep(QObject* parent) : QObject(parent)
{
}

void AccountStep::setAuth(AuthService* auth)
{
    if (auth == m_auth)
        return;
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    // Taken before connecting, so a service that is already signed in is no later change; the
    // direct check at the end handles it.
    m_isAuthenticated = m_auth && m_auth->isAuthenticated();
    if (m_auth) {
        // Both signals come with a sign-in; the page passes once, when the second completes it.
        connect(m_auth, &AuthService::isLoggedInChanged, this, &AccountStep::authenticationChanged);
        connect(m_auth, &AuthService::userChanged, this, &AccountStep::authenticationChanged);
    }
    emit authChanged();
    passIfSignedIn();
}

void AccountStep::setIsCurrent(bool current)
{
    if (current == m_isCurrent)
        return;
    m_isCurrent = current;
    emit isCurrentChanged();
    // On the main queue, so that the flow does not move on inside the page change that made
    // this page current.
    if (m_isCurrent)
        Scheduler::shared().later(this, [this] { passIfSignedIn(); });
}

void AccountStep::setEmail(const QString& email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit emailChanged();
}

// A turn to signed out passes nothing.
void AccountStep::authenticationChanged()
{
    const bool authenticated = m_auth && m_auth->isAuthenticated();
    // The stored value is replaced on each signal, so a second signal with the same answer passes
    // nothing.
    if (std::exchange(m_isAuthenticated, authenticated) != authenticated && authenticated)
        passIfSignedIn();
}

void AccountStep::passIfSignedIn()
{
    if (m_isCurrent && m_auth && m_auth->isAuthenticated())
        emit signedIn();
}

void AccountStep::sendMagicLink()
{
    if (m_email.isEmpty() || !m_auth)
        return;
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    // The address is copied into the coroutine, so editing the field meanwhile does not alter the
    // request.
    send(m_email);
}

QCoro::Task<> AccountStep::send(QString email)
{
    QPointer<AccountStep> self(this);
    const std::optional<QString> failure = co_await failureOf(m_auth->sendOTP(email));
    // The page may have been destroyed during the wait, so no member is touched before this check.
    if (!self)
        co_return;
    setIsLoading(false);
    if (failure) {
        setErrorMessage(failure);
    } else if (!m_showMagicLinkSent) {
        // Stays true once set, even when a later request fails.
        m_showMagicLinkSent = true;
        emit showMagicLinkSentChanged();
    }
}

void AccountStep::setIsLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void AccountStep::setErrorMessage(std::optional<QString> message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}
