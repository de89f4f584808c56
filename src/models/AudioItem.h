/*
 * Holds one audio record and names its wire keys in a single list, coding(), which a coder walks
 * field by field. Only the id is mandatory by type; the other fields are optional, so code that
 * uses them must handle their absence.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "models/WireCoding.h"

// One generated audio rendering of a content item; "completed" in `status` marks one that
// can be played.
struct AudioItem : WireRecord<AudioItem> {
    QString id;
    std::optional<QString> contentId;
    std::optional<QString> voiceId;
    std::optional<QString> voiceName;
    std::optional<QString> status;
    std::optional<qint64> durationSeconds;
    std::optional<qint64> playbackPosition;
    std::optional<QString> signedUrl;
    std::optional<QString> storageUrl;
    std::optional<QString> createdAt;
    std::optional<QString> contentTitle;
    std::optional<QString> contentType;

    // Self may be deduced as const or not, so the same list can serve writing from a const record
    // and reading into a mutable one.
    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("id", record.id);
        coder("contentId", record.contentId);
        coder("voiceId", record.voiceId);
        coder("voiceName", record.voiceName);
        coder("status", record.status);
        coder("durationSeconds", record.durationSeconds);
        coder("playbackPosition", record.playbackPosition);
        coder("signedUrl", record.signedUrl);
        coder("storageUrl", record.storageUrl);
        coder("createdAt", record.createdAt);
        coder("contentTitle", record.contentTitle);
        coder("contentType", record.contentType);
    }

    // Compares every field, so two copies that differ only in playback position are unequal.
    bool operator==(const AudioItem&) const = default;
};
