#pragma once

#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

#include "models/AuthSession.h"
#include "models/RawValue.h"
#include "services/AuthClientError.h"

class QNetworkAccessManager;
class SecretStore;

// The client of the hosted authentication service ("/auth/v1"): e-mail one-time codes, the
// session with its refresh, global sign-out, and the events of the session's life. Every
// request carries the service's public key as the "apikey" header.
//
// The session lives in memory and in the SecretStore under the key "session"; where the store
// does not answer, it lives for this run only and one "[Auth]" line says so. A session whose
// access token has expired (or expires within half a minute) is refreshed when it is asked
// for; a refresh token the service refuses ends the session.
//
// Every request ends within `deadlineMs`, however slowly its reply comes, and is aborted once its
// reply passes `replyCap`; a transfer that breaks off is a failure whatever status it brought.
// One refresh runs at a time: whoever asks for the session while it runs waits for it and shares
// its outcome, its failure included, so no refresh holds a reader longer than its own deadline.
//
// Failures are thrown as AuthClientError.
class AuthClient : public QObject {
    Q_OBJECT

public:
    enum class Event { InitialSession, SignedIn, SignedOut, TokenRefreshed };
    // The kinds of e-mail code the service verifies.
    enum class OtpType { Email, Signup, Recovery };

    static const QString sessionKey;
    static constexpr qint64 deadlineMs = 60000;
    // A session reply, the biggest the service sends, is a few kilobytes: two tokens and the
    // user's record.
    static constexpr qint64 replyCap = 1024 * 1024;

    // `url` is the service's API address, ending in "/auth/v1".
    AuthClient(QNetworkAccessManager& network, SecretStore& store, QUrl url, QString apiKey,
               QObject* parent = nullptr);

    // The session kept from an earlier run, as it was kept (also when expired), or the one set since.
    QCoro::Task<std::optional<AuthSession>> initialSession();
    // The current session, refreshed first when it is about to expire.
    QCoro::Task<AuthSession> session();
    // Asks the service to e-mail a one-time code, creating the user when the address is new.
    QCoro::Task<> signInWithOTP(const QString& email, bool shouldCreateUser);
    // The session the code opened, or nothing when the service answered with a user only. The
    // request ends after `timeoutMs`.
    QCoro::Task<std::optional<AuthSession>> verifyOTP(const QString& email, const QString& code, OtpType type,
                                                      qint64 timeoutMs = deadlineMs);
    // A new session from the kept refresh token, whether or not the current one has expired.
    QCoro::Task<AuthSession> refreshSession();
    // Ends the local session at once (the SignedOut event, the keychain emptied), without waiting
    // for a refresh under way, whose answer is then dropped; then asks the service to end all of
    // the user's sessions, before any code is verified again. Throws when the service cannot be
    // reached or fails.
    QCoro::Task<> signOut();
    // At a quit: waits for a refresh under way as long as its answer can still come (its
    // request's own deadline), then up to `keychainWaitMs` for the keychain to take the session.
    // A refresh spends the kept refresh token at the service, so a quit before its new session
    // is kept would leave the next start a spent token, and the user signed out. An answer that
    // never comes leaves the kept session as it was, for the next start to try.
    void keepSessionBeforeQuit();

    // How long a quit waits for the keychain to take the session.
    static constexpr qint64 keychainWaitMs = 2000;

signals:
    // The events of the session, on the main thread.
    void authStateChanged(AuthClient::Event event, const std::optional<AuthSession>& session);
    // Internal: a load of the kept session, a refresh, or a sign-out's request to the service has
    // ended.
    void sessionLoaded();
    void refreshEnded();
    void signOutReachedService();
    void writeEnded();

private:
    enum class Refresh { Always, IfExpiring };
    // The refresh under way and, once it has ended, its outcome.
    struct RunningRefresh {
        std::optional<AuthSession> session;
        std::optional<AuthClientError> failure;
        bool ended = false;
        // When its request's deadline passes, on the Scheduler's monotonic clock.
        qint64 deadline = 0;
    };
    using RefreshPtr = std::shared_ptr<RunningRefresh>;

    QCoro::Task<std::optional<AuthSession>> storedSession();
    QCoro::Task<AuthSession> refresh(Refresh when);
    // A new session for `refreshToken`, kept nowhere.
    QCoro::Task<AuthSession> exchange(QString refreshToken);
    // Ends all of the sessions of `ending`'s user at the service.
    QCoro::Task<> endAtService(AuthSession ending, bool refreshTokenSpent);
    // Waits for `running` to end; its session, or its failure thrown.
    QCoro::Task<AuthSession> outcomeOf(RefreshPtr running);
    void endRefresh(RunningRefresh& running);
    bool isExpiring(const AuthSession& session) const;

    void setSession(std::optional<AuthSession> session);
    QCoro::Task<> persist();
    // Runs the event loop while `busy` holds, until `end` on the Scheduler's monotonic clock.
    void waitWhile(const std::function<bool()>& busy, qint64 end);
    void reportStorageProblem(const QString& error);

    // POST to `path` under the service's address, ended after `timeoutMs`; the reply body as JSON
    // (an empty body is an empty object). An error status or a failed transfer is thrown.
    QCoro::Task<QJsonObject> post(const QString& path, const QUrlQuery& query, const QJsonObject& body,
                                  const QString& bearerToken = {}, qint64 timeoutMs = deadlineMs);
    AuthSession sessionFrom(const QJsonObject& reply) const;

    QNetworkAccessManager& m_network;
    SecretStore& m_store;
    QUrl m_url;
    QByteArray m_apiKey;

    std::optional<AuthSession> m_session;
    bool m_loaded = false;
    bool m_loading = false;
    RefreshPtr m_refresh;
    // Counts every replacement of the session, so that a refresh that was overtaken by a sign-out
    // or a new sign-in does not bring its old session back.
    quint64 m_generation = 0;
    // Sign-outs whose request to the service has not ended: a code is verified only after them.
    int m_signOutsAtService = 0;
    bool m_storageProblemReported = false;
    // Writes and removals of the kept session the keychain has not answered.
    int m_writes = 0;
};

template <>
struct RawValues<AuthClient::OtpType> {
    static constexpr std::array table{
        std::pair{AuthClient::OtpType::Email, "email"},
        std::pair{AuthClient::OtpType::Signup, "signup"},
        std::pair{AuthClient::OtpType::Recovery, "recovery"},
    };
};
