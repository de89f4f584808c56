#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "models/WireCoding.h"

// The reply that starts a podcast generation: the podcast to poll, and its audio.
struct GeneratePodcastResponse : WireRecord<GeneratePodcastResponse> {
    QString podcastId;
    QString audioId;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("podcastId", record.podcastId);
        coder("audioId", record.audioId);
    }

    bool operator==(const GeneratePodcastResponse&) const = default;
};
