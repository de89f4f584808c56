#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include "models/ContentItem.h"
#include "models/EpisodeItem.h"
#include "models/PodcastItem.h"
#include "models/WireCoding.h"

// One episode with the content items it was made from and the podcasts generated from it; the
// two lists are required (an empty array when there are none).
struct EpisodeDetailResponse : WireRecord<EpisodeDetailResponse> {
    EpisodeItem episode;
    QList<ContentItem> sources;
    QList<PodcastItem> podcasts;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("episode", record.episode);
        coder("sources", record.sources);
        coder("podcasts", record.podcasts);
    }

    bool operator==(const EpisodeDetailResponse&) const = default;
};
