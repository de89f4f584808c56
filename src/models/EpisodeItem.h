#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/WireCoding.h"

// One episode: library items the user chose as the sources of AI podcasts. Lists identify it by
// `id`.
struct EpisodeItem : WireRecord<EpisodeItem> {
    struct EpisodeMetadata : WireRecord<EpisodeMetadata> {
        // The content items the episode was made from, as sent when it was created.
        std::optional<QStringList> sourceIds;

        template <typename Coder, typename Self>
        static void coding(Coder& coder, Self& record)
        {
            coder("sourceIds", record.sourceIds);
        }

        bool operator==(const EpisodeMetadata&) const = default;
    };

    QString id;
    std::optional<QString> title;
    std::optional<QString> status;
    std::optional<qint64> wordCount;
    std::optional<EpisodeMetadata> metadata;
    std::optional<QString> createdAt;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("id", record.id);
        coder("title", record.title);
        coder("status", record.status);
        coder("wordCount", record.wordCount);
        coder("metadata", record.metadata);
        coder("createdAt", record.createdAt);
    }

    bool operator==(const EpisodeItem&) const = default;
};

using EpisodeMetadata = EpisodeItem::EpisodeMetadata;
