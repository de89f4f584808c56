#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "models/WireCoding.h"

// The playback data of one audio. The player uses `signedUrl` first, then `storageUrl`, and
// refuses an audio whose `status` is "processing".
struct AudioResponse : WireRecord<AudioResponse> {
    std::optional<QString> id;
    std::optional<QString> signedUrl;
    std::optional<QString> storageUrl;
    std::optional<QString> status;
    std::optional<qint64> durationSeconds;
    std::optional<qint64> playbackPosition;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("id", record.id);
        coder("signedUrl", record.signedUrl);
        coder("storageUrl", record.storageUrl);
        coder("status", record.status);
        coder("durationSeconds", record.durationSeconds);
        coder("playbackPosition", record.playbackPosition);
    }

    bool operator==(const AudioResponse&) const = default;
};
