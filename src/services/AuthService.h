#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <type_traits>
#include <qcoro/qcorotask.h>

#include "models/AuthUser.h"
#include "services/AuthClient.h"

class AnalyticsService;
class NotificationCenter;

// The application's one sign-in session: a one-time code e-mailed by the hosted authentication
// service, the session restored at start, the service's events followed, token refresh for the
// backend client, and sign-out. Every change of signed-in user is posted as "userDidChange".
//
// Everything runs on the main thread. Before each change of its published state the object
// announces aboutToChange(); then the property's own signal follows.
class AuthService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    static AuthService& shared();

    // Posted with {"userId": id} when a session names a user other than the current one, and with
    // no user info on sign-out.
    static const QString userDidChange;

    // Starts following the client's events, then restores the session it keeps.
    AuthService(AuthClient& client, AnalyticsService& analytics, NotificationCenter& notifications,
                QObject* parent = nullptr);

    bool isLoggedIn() const { return m_isLoggedIn; }
    // Set once the start-up restore has ended, whether or not it found a session.
    bool isReady() const { return m_isReady; }
    std::optional<AuthUser> user() const { return m_user; }
    // A code is being sent or verified.
    bool isLoading() const { return m_isLoading; }
    bool isAuthenticated() const { return m_isLoggedIn && m_user.has_value(); }

    // Throws AuthError (NetworkError) when the code cannot be sent.
    QCoro::Task<> sendOTP(QString email);
    // Tries the code as each kind of e-mail code in turn, all within one request's deadline;
    // throws AuthError (InvalidOTP) when none opens a session, or NetworkError ("The request
    // timed out.") when the deadline passed first. The user is set by the service's signed-in
    // event.
    QCoro::Task<> verifyOTP(QString email, QString code);
    // Ends the session: the user is signed out locally at once, without waiting for a refresh under
    // way or for the service, which is then asked to end all of the user's sessions.
    QCoro::Task<> signOut();
    // force: a new access token from the refresh token; otherwise the current session is only
    // read. Throws the client's AuthClientError unchanged.
    QCoro::Task<> refreshSession(bool force);
    // The current session's access token (refreshed when about to expire), or nothing when there
    // is no session; for the backend client's "Authorization" header.
    QCoro::Task<std::optional<QString>> accessToken();
    // The same token, or the client's AuthClientError when there is no session, for a caller that
    // says why it goes without one.
    QCoro::Task<QString> currentAccessToken();

signals:
    void aboutToChange();
    void isLoggedInChanged();
    void isReadyChanged();
    void userChanged();
    void isLoadingChanged();
    // Sent at sign-out once the user is cleared, before "logged_out" is captured and
    // "userDidChange" is posted: whatever holds the user's data in memory (the dictation
    // history) empties it here. The stored data stays.
    void clearingLocalData();

private:
    QCoro::Task<> observeAuthStateChanges();
    QCoro::Task<> checkExistingSession();
    void handle(AuthClient::Event event, const std::optional<AuthSession>& session);
    void updateUser(const std::optional<AuthSession>& session);
    void clearUser();

    template <typename T>
    void assign(T AuthService::*field, std::type_identity_t<T> value, void (AuthService::*changed)());

    AuthClient& m_client;
    AnalyticsService& m_analytics;
    NotificationCenter& m_notifications;

    bool m_isLoggedIn = false;
    bool m_isReady = false;
    std::optional<AuthUser> m_user;
    bool m_isLoading = false;
};
