#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "models/WireCoding.h"

// One message of a chat conversation: the user's ("user") or the assistant's reply
// ("assistant"). `id` is an upper-case UUID text; `createdAt` is when it was filed.
struct ChatMessage : WireRecord<ChatMessage> {
    QString id;
    QString role;
    QString content;
    QDateTime createdAt;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("id", record.id);
        coder("role", record.role);
        coder("content", record.content);
        coder("createdAt", record.createdAt);
    }

    bool operator==(const ChatMessage&) const = default;
};
