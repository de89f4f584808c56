/*
 * Keeps the signed-in user's state in step with AuthClient and announces changes through signals,
 * notifications and analytics. Construction connects to the client's events, then loads the stored
 * session as it was kept and asks for one that is refreshed if needed. Sign-ins and sign-outs
 * reach the user state through handle(), not through the methods that request them. Sending and
 * verifying codes drive the loading flag and turn AuthClientError into AuthError, while the token
 * methods leave both alone.
 */
#include "services/AuthService.h"

#include <QPointer>
#include <QUuid>
#include <array>

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Scheduler.h"
#include "services/AnalyticsService.h"
#include "services/AuthClientError.h"
#include "services/AuthError.h"
#include "services/TransportError.h"

namespace {

const QString tag = QStringLiteral("Auth");

// The kinds a typed code is tried as, in this order.
constexpr std::array verificationKinds{AuthClient::OtpType::Email, AuthClient::OtpType::Signup,
                                       AuthClient::OtpType::Recovery};

// The hosted-auth service's UUID in the form the program uses everywhere.
QString canonicalUserId(const QString& serviceId)
{
    // Parsing first gives one uppercase spelling whatever case or braces the service used; text
    // that is no UUID becomes the null UUID, not an empty string.
    return QUuid::fromString(serviceId).toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

const QString AuthService::userDidChange = AuthUser::didChangeNotification;

AuthService::AuthService(AuthClient& client, AnalyticsService& analytics, NotificationCenter& notifications,
                         QObject* parent)
    : QObject(parent), m_client(client), m_analytics(analytics), m_notifications(notifications)
{
    // A QCoro task starts running at once, so the signal is connected before
    // checkExistingSession() can cause a refresh and its events.
    observeAuthStateChanges();
    checkExistingSession();
}

// type_identity_t keeps `value` out of deduction: T comes from the field alone, which lets callers
// pass std::nullopt for an optional. Both signals are emitted even when the value stays the same.
template <typename T>
void AuthService::assign(T AuthService::*field, std::type_identity_t<T> value, void (AuthService::*changed)())
{
    emit aboutToChange();
    this->*field = std::move(value);
    emit(this->*changed)();
}

QCoro::Task<> AuthService::observeAuthStateChanges()
{
    connect(&m_client, &AuthClient::authStateChanged, this, &AuthService::handle);
    QPointer<AuthService> self(this);
    const std::optional<AuthSession> initial = co_await m_client.initialSession();
    // The client returns the stored session without emitting an event for it, so the event is
    // supplied here.
    if (self)
        handle(AuthClient::Event::InitialSession, initial);
}

QCoro::Task<> AuthService::checkExistingSession()
{
    QPointer<AuthService> self(this);
    std::optional<AuthSession> found;
    QString failure;
    try {
        // Having no session also arrives as an exception, so `found` stays empty for that and for
        // a failed refresh alike.
        found = co_await m_client.session();
    } catch (const AuthClientError& error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    if (found) {
        Log::line(tag,
            QStringLiteral("Existing session found for: ") + found->user.email.value_or(QStringLiteral("unknown")));
        updateUser(found);
    } else {
        // Any user already set from the stored session stays: a service that cannot be reached
        // signs nobody out here.
        Log::line(tag, QStringLiteral("No existing session: ") + failure);
    }
    // Set whether or not a session was found, and after updateUser(), so that listeners to
    // isReadyChanged find the user in place.
    assign(&AuthService::m_isReady, true, &AuthService::isReadyChanged);
}

void AuthService::handle(AuthClient::Event event, const std::optional<AuthSession>& session)
{
    switch (event) {
    case AuthClient::Event::InitialSession:
        Log::line(tag, QStringLiteral("Initial session loaded"));
        updateUser(session);
        break;
    case AuthClient::Event::SignedIn:
        Log::line(tag, QStringLiteral("User signed in"));
        updateUser(session);
        break;
    case AuthClient::Event::SignedOut:
        Log::line(tag, QStringLiteral("User signed out"));
        clearUser();
        break;
    case AuthClient::Event::TokenRefreshed:
        Log::line(tag, QStringLiteral("Token refreshed automatically"));
        break;
    }
}

void AuthService::updateUser(const std::optional<AuthSession>& session)
{
    // Unlike clearUser(), this neither asks for local data to be cleared nor posts a notification.
    if (!session) {
        assign(&AuthService::m_isLoggedIn, false, &AuthService::isLoggedInChanged);
        assign(&AuthService::m_user, std::nullopt, &AuthService::userChanged);
        return;
    }
    const QString id = canonicalUserId(session->user.id);
    // Read before m_user is replaced below. At a start with a kept session this method can run
    // twice for the same id; the second run finds it equal and posts nothing.
    const std::optional<QString> previousId = m_user ? std::optional(m_user->id) : std::nullopt;
    assign(&AuthService::m_isLoggedIn, true, &AuthService::isLoggedInChanged);
    assign(&AuthService::m_user, AuthUser{.id = id, .email = session->user.email}, &AuthService::userChanged);
    m_analytics.identify(id, session->user.email);
    if (previousId != id)
        m_notifications.post(userDidChange, {{QStringLiteral("userId"), id}});
}

void AuthService::clearUser()
{
    assign(&AuthService::m_isLoggedIn, false, &AuthService::isLoggedInChanged);
    assign(&AuthService::m_user, std::nullopt, &AuthService::userChanged);
    emit clearingLocalData();
    // The event is captured before reset() so that it precedes the end of the user's analytics
    // state.
    m_analytics.capture(QStringLiteral("logged_out"));
    m_analytics.reset();
    m_notifications.post(userDidChange);
}

// `email` is taken by value so that the coroutine owns it while suspended.
QCoro::Task<> AuthService::sendOTP(QString email)
{
    QPointer<AuthService> self(this);
    assign(&AuthService::m_isLoading, true, &AuthService::isLoadingChanged);
    std::optional<QString> failure;
    try {
        co_await m_client.signInWithOTP(email, true);
    } catch (const AuthClientError& error) {
        // Only noted here: `self` must be checked before a member is touched, and the loading flag
        // falls before the error is thrown.
        failure = error.description();
    }
    if (!self)
        co_return;
    if (failure)
        Log::line(tag, QStringLiteral("Failed to send OTP: ") + *failure);
    else
        Log::line(tag, QStringLiteral("OTP sent to ") + email);
    assign(&AuthService::m_isLoading, false, &AuthService::isLoadingChanged);
    if (failure)
        throw AuthError(AuthError::Kind::NetworkError, *failure);
}

QCoro::Task<> AuthService::verifyOTP(QString email, QString code)
{
    QPointer<AuthService> self(this);
    assign(&AuthService::m_isLoading, true, &AuthService::isLoadingChanged);
    // The kinds share the one deadline of a sign-in request: a service too slow to answer one
    // kind in time would keep the screen waiting a minute for each.
    Scheduler& scheduler = Scheduler::shared();
    // If the first kind takes 45000 of the 60000 ms, the second is given the remaining 15000.
    const qint64 deadline = scheduler.monotonicMs() + AuthClient::deadlineMs;
    for (const AuthClient::OtpType kind : verificationKinds) {
        std::optional<AuthSession> session;
        std::optional<AuthClientError> failure;
        try {
            session = co_await m_client.verifyOTP(email, code, kind, deadline - scheduler.monotonicMs());
        } catch (const AuthClientError& error) {
            failure = error;
        }
        if (!self)
            co_return;
        // The client emitted SignedIn before returning, so handle() has already set the user. With
        // neither a session nor a failure, the service answered with a user only, and the next
        // kind is tried.
        if (session) {
            Log::line(tag, QStringLiteral("OTP verified successfully with type: ") + rawValue(kind));
            m_analytics.capture(QStringLiteral("login_completed"));
            assign(&AuthService::m_isLoading, false, &AuthService::isLoadingChanged);
            co_return;
        }
        if (failure) {
            Log::line(tag, QStringLiteral("OTP verification failed with type %1: %2")
                               .arg(rawValue(kind), failure->description()));
            // The service took the code, so the other kinds would only be refused: the code was
            // right, its answer was not.
            if (failure->kind() == AuthClientError::Kind::Decoding) {
                assign(&AuthService::m_isLoading, false, &AuthService::isLoadingChanged);
                throw AuthError(AuthError::Kind::UnusableReply);
            }
        }
        // Without this check, the next request would get no time and fail at once in the client.
        if (scheduler.monotonicMs() >= deadline)
            break;
    }
    assign(&AuthService::m_isLoading, false, &AuthService::isLoadingChanged);
    // Out of time, the code was not refused: it was not answered.
    if (scheduler.monotonicMs() >= deadline)
        throw AuthError(AuthError::Kind::NetworkError, TransportError::timedOut().description());
    throw AuthError(AuthError::Kind::InvalidOTP);
}

QCoro::Task<> AuthService::signOut()
{
    QPointer<AuthService> self(this);
    std::optional<QString> failure;
    try {
        // The client's SignedOut event runs clearUser() during this call; with no session there is
        // no event and nothing is cleared.
        co_await m_client.signOut();
    } catch (const AuthClientError& error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    // The user was cleared when the client ended the local session, before it asked the service:
    // a failure there changes nothing here, and must not clear someone who has signed in since.
    if (failure)
        Log::line(tag, QStringLiteral("Logout error: ") + *failure);
    else
        Log::line(tag, QStringLiteral("Logged out successfully"));
}

// An AuthClientError passes to the caller unchanged, and the loading flag is not touched.
QCoro::Task<> AuthService::refreshSession(bool force)
{
    if (!force) {
        co_await m_client.session();
        co_return;
    }
    co_await m_client.refreshSession();
    // No member is used after the wait, so no QPointer check is needed here.
    Log::line(tag, QStringLiteral("Token force-refreshed"));
}

QCoro::Task<QString> AuthService::currentAccessToken()
{
    // A token with 30 seconds or less left is refreshed first; callers during a running refresh
    // share its result.
    co_return (co_await m_client.session()).accessToken;
}

QCoro::Task<std::optional<QString>> AuthService::accessToken()
{
    std::optional<QString> token;
    try {
        // Each AuthClientError ends as an empty result, a refresh that timed out included; callers
        // that need the reason use currentAccessToken().
        token = co_await currentAccessToken();
    } catch (const AuthClientError&) {
        // No session: the request goes without a token.
    }
    co_return token;
}
