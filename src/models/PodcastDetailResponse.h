/*
 * Pairs a podcast with its audio and segment count as decoded from one polled reply.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <optional>

#include "models/PodcastItem.h"
#include "models/WireCoding.h"

// The state of one podcast, polled while it is generated.
struct PodcastDetailResponse : WireRecord<PodcastDetailResponse> {
    PodcastItem podcast;
    // Separate from podcast.audio: PodcastItem::isPlayable() looks only at the item's own audio,
    // not at this one.
    std::optional<PodcastAudio> audio;
    std::optional<qint64> segmentCount;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("podcast", record.podcast);
        coder("audio", record.audio);
        coder("segmentCount", record.segmentCount);
    }

    bool operator==(const PodcastDetailResponse&) const = default;
};
