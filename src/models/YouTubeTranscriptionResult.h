/*
 * Holds one transcription reply and its optional cost as plain records whose coding() tables drive
 * both reading and writing. WireRecord supplies fromJson() and toJson(), which walk the table with
 * a Decoder or an Encoder. A key must be spelled as the service sends it, since a required key
 * that does not match fails the whole reply.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/WireCoding.h"

// The reply of the YouTube transcription request. `savedContentId` is set when the transcript
// was saved to the library.
struct YouTubeTranscriptionResult : WireRecord<YouTubeTranscriptionResult> {
    // What the request cost; the program does not interpret it.
    struct YouTubeTranscriptionCost : WireRecord<YouTubeTranscriptionCost> {
        // Both amounts are required once a cost is present: {"total": 1} alone fails the reply,
        // while leaving out "cost" does not.
        double transcription = 0;
        double total = 0;

        // Self is the mutable record when a Decoder calls and the const one when an Encoder does.
        template <typename Coder, typename Self>
        static void coding(Coder& coder, Self& record)
        {
            coder("transcription", record.transcription);
            coder("total", record.total);
        }

        bool operator==(const YouTubeTranscriptionCost&) const = default;
    };

    QString videoId;
    QString title;
    QString author;
    QString duration;
    qint64 durationSeconds = 0;
    std::optional<QString> thumbnailUrl;
    QString transcript;
    std::optional<QString> transcriptLanguage;
    qint64 processingTimeMs = 0;
    std::optional<QString> savedContentId;
    std::optional<QString> aiSummary;
    // Absent and empty stay distinct: nullopt leaves the key out when written, an empty list
    // writes [].
    std::optional<QStringList> aiTags;
    std::optional<YouTubeTranscriptionCost> cost;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("videoId", record.videoId);
        coder("title", record.title);
        coder("author", record.author);
        coder("duration", record.duration);
        coder("durationSeconds", record.durationSeconds);
        coder("thumbnailUrl", record.thumbnailUrl);
        coder("transcript", record.transcript);
        coder("transcriptLanguage", record.transcriptLanguage);
        coder("processingTimeMs", record.processingTimeMs);
        coder("savedContentId", record.savedContentId);
        coder("aiSummary", record.aiSummary);
        coder("aiTags", record.aiTags);
        coder("cost", record.cost);
    }

    bool operator==(const YouTubeTranscriptionResult&) const = default;
};

using YouTubeTranscriptionCost = YouTubeTranscriptionResult::YouTubeTranscriptionCost;
