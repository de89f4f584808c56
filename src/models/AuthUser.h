#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "models/WireCoding.h"

// The signed-in user. `id` is the hosted-auth user's UUID in its 36-character upper-case form
// with hyphens: the user id of every per-user key and folder and of "userDidChange".
struct AuthUser : WireRecord<AuthUser> {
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
