#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

#include "models/WireCoding.h"

// One local history item as uploaded by the dictation sync request.
struct DictationSyncItem : WireRecord<DictationSyncItem> {
    QString clientId;
    QString rawTranscript;
    QString polishedText;
    std::optional<qint64> durationMs;
    QString createdAt;

    // The item for a local dictation: the id in its canonical upper-case form
    // ("0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F") and the time in UTC with milliseconds
    // ("2026-01-01T12:00:00.000Z").
    static DictationSyncItem make(const QUuid& clientId, const QString& rawTranscript, const QString& polishedText,
                                  std::optional<qint64> durationMs, const QDateTime& createdAt);

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("clientId", record.clientId);
        coder("rawTranscript", record.rawTranscript);
        coder("polishedText", record.polishedText);
        coder("durationMs", record.durationMs);
        coder("createdAt", record.createdAt);
    }

    bool operator==(const DictationSyncItem&) const = default;
};
