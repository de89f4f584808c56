#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

#include "Reply.h"
#include "Request.h"

class DevBackendServer;

// The hosted-auth API under "/auth/v1", in memory, after the public conventions of such services:
//   POST /auth/v1/otp      {"email", "create_user"}: e-mails (prints to the console, and keeps in the
//                          journal entry under "otp") a six-digit code, creating the user if asked
//   POST /auth/v1/verify   {"email", "token", "type"}: a session for a valid code; a code expires
//                          and works once
//   POST /auth/v1/token?grant_type=refresh_token  {"refresh_token"}: a new session; a refresh token
//                          works once
//   POST /auth/v1/logout?scope=global|local|others  (bearer): ends sessions; 204
//   GET  /auth/v1/user     (bearer): the user
// Every request needs an "apikey" header. Sessions are {"access_token", "token_type",
// "expires_in", "expires_at", "refresh_token", "user": {"id", "email", ...}}; errors are
// {"code", "error_code", "msg"}.
//
// POST /_control/auth {"accessTokenLifetime": s, "otpLifetime": s} changes the lifetimes (both
// 3600 s at first, and again after a reset); 0 makes tokens or codes expire at once.
class AuthEndpoints {
public:
    explicit AuthEndpoints(DevBackendServer& server);

    // The user id behind a request's "Authorization: Bearer" token, when it is valid and unexpired.
    std::optional<QString> userIdFor(const Request& request) const;

private:
    struct User {
        QString id; // lower-case UUID text, as such services write it
        QString email;
        QString createdAt;
    };
    struct PendingCode {
        QString code;
        qint64 expiresAt;
    };
    struct AccessToken {
        QString userId;
        qint64 sessionId;
        qint64 expiresAt;
    };
    struct RefreshToken {
        QString userId;
        qint64 sessionId;
        bool used;
    };

    void addRoutes();
    void reset();
    Reply sendCode(const Request& request);
    Reply verify(const Request& request);
    Reply refresh(const Request& request);
    Reply logout(const Request& request);
    Reply user(const Request& request) const;
    Reply configure(const Request& request);

    static QJsonObject userJson(const User& user);
    QJsonObject issueSession(const User& user, qint64 sessionId);
    const AccessToken* accessTokenOf(const Request& request) const;
    const User* userWithId(const QString& id) const;
    void endSessions(const QString& userId, const std::function<bool(qint64 sessionId)>& ends);

    DevBackendServer& m_server;
    QHash<QString, User> m_users; // by lower-case e-mail
    QHash<QString, PendingCode> m_codes; // by lower-case e-mail
    QHash<QString, AccessToken> m_accessTokens;
    QHash<QString, RefreshToken> m_refreshTokens;
    qint64 m_nextSessionId = 1;
    qint64 m_accessTokenLifetime = 3600;
    qint64 m_otpLifetime = 3600;
};
