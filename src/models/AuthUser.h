#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "models/WireCoding.h"

// The signed-in user. `id` is the hosted-auth user's UUID in its 36-character upper-case form
// with hyphens: the user id of every per-user key and folder and of "userDidChange".
struct AuthUser : WireRecord<AuthUser> {
    // The notification of a change of signed-in user: {"userId": id} for a new user, no user info
    // at sign-out. Named here, beside the user, so that the settings below the services can follow it.
    static inline const QString didChangeNotification = QStringLiteral("userDidChange");

    QString id;
    std::optional<QString> email;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("id", record.id);
        coder("email", record.email);
    }

    bool operator==(const AuthUser&) const = default;
};
