#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "models/AuthUser.h"
#include "models/WireCoding.h"

// A session of the hosted authentication service, as its token replies carry it and as it is
// kept in the Secret Service. The user's id is the service's UUID text, in whatever case the
// service writes it.
//
// `expiresAt` (seconds since 1970) is counted on this computer's clock from `expiresIn` when the
// session arrives, so that a skewed clock does not make a fresh token look expired.
struct AuthSession : WireRecord<AuthSession> {
    QString accessToken;
    QString refreshToken;
    qint64 expiresIn = 0;
    std::optional<qint64> expiresAt;
    AuthUser user;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("access_token", record.accessToken);
        coder("refresh_token", record.refreshToken);
        coder("expires_in", record.expiresIn);
        coder("expires_at", record.expiresAt);
        coder("user", record.user);
    }

    // Also refuses a session whose user id is not a UUID.
    static Decoded<AuthSession> fromJson(const QJsonValue& json);

    bool operator==(const AuthSession&) const = default;
};
