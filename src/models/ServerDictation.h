#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "models/WireCoding.h"

// One dictation of the user's history as the backend stores it. `clientId` is the id the client
// gave the dictation when it uploaded or synced it, absent when the backend has none.
struct ServerDictation : WireRecord<ServerDictation> {
    QString id;
    QString userId;
    QString rawTranscript;
    QString polishedText;
    std::optional<qint64> durationMs;
    std::optional<QString> clientId;
    QString createdAt;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("id", record.id);
        coder("userId", record.userId);
        coder("rawTranscript", record.rawTranscript);
        coder("polishedText", record.polishedText);
        coder("durationMs", record.durationMs);
        coder("clientId", record.clientId);
        coder("createdAt", record.createdAt);
    }


    // `createdAt` as a date (ISO 8601 with or without fractional seconds); nothing when it is not one.
    std::optional<QDateTime> createdDate() const;

    bool operator==(const ServerDictation&) const = default;
};
