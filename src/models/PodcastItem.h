/*
 * Describes a generated podcast as records nested inside each other: the item holds metadata and
 * audio, and the metadata holds hosts and generation parameters. Each record names its JSON keys
 * once in a coding() template, and an outer record hands its inner ones to the same coder as
 * ordinary fields. The item's status and its audio's status are separate texts, and isPlayable()
 * needs both. The aliases at the end let other code name the nested types without the full path.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "models/WireCoding.h"

// One podcast the backend generates from an episode: "processing" while it is made, then "ready"
// or "failed". Lists identify it by `id`.
struct PodcastItem : WireRecord<PodcastItem> {
    // How and from what the podcast was generated.
    struct PodcastMetadata : WireRecord<PodcastMetadata> {
        // Up to two speakers. Either may be absent, and so may the name or voice of one that is
        // present, so test each level before reading it.
        struct PodcastHosts : WireRecord<PodcastHosts> {
            struct HostInfo : WireRecord<HostInfo> {
                std::optional<QString> name;
                std::optional<QString> voiceId;

                template <typename Coder, typename Self>
                static void coding(Coder& coder, Self& record)
                {
                    coder("name", record.name);
                    coder("voiceId", record.voiceId);
                }

                bool operator==(const HostInfo&) const = default;
            };

            std::optional<HostInfo> primary;
            std::optional<HostInfo> secondary;

            template <typename Coder, typename Self>
            static void coding(Coder& coder, Self& record)
            {
                coder("primary", record.primary);
                coder("secondary", record.secondary);
            }

            bool operator==(const PodcastHosts&) const = default;
        };

        struct GenerationParams : WireRecord<GenerationParams> {
            std::optional<QString> style;
            // A word such as "medium", not a number of seconds.
            std::optional<QString> targetDuration;

            template <typename Coder, typename Self>
            static void coding(Coder& coder, Self& record)
            {
                coder("style", record.style);
                coder("targetDuration", record.targetDuration);
            }

            bool operator==(const GenerationParams&) const = default;
        };

        // The episode whose podcast list shows it.
        std::optional<QString> episodeId;
        std::optional<PodcastHosts> hosts;
        std::optional<GenerationParams> generationParams;

        template <typename Coder, typename Self>
        static void coding(Coder& coder, Self& record)
        {
            coder("episodeId", record.episodeId);
            coder("hosts", record.hosts);
            coder("generationParams", record.generationParams);
        }

        bool operator==(const PodcastMetadata&) const = default;
    };

    struct PodcastAudio : WireRecord<PodcastAudio> {
        QString id;
        // Where the backend keeps the file: a path, not an address.
        std::optional<QString> storagePath;
        // Whole seconds: the integer read() refuses a value such as 12.5.
        std::optional<qint64> durationSeconds;
        // "completed" once it can be played.
        std::optional<QString> status;

        template <typename Coder, typename Self>
        static void coding(Coder& coder, Self& record)
        {
            coder("id", record.id);
            coder("storagePath", record.storagePath);
            coder("durationSeconds", record.durationSeconds);
            coder("status", record.status);
        }

        bool operator==(const PodcastAudio&) const = default;
    };

    QString id;
    std::optional<QString> title;
    // Kept as free text rather than an enumeration, so a word this code does not know is still
    // held; it simply does not count as playable.
    std::optional<QString> status;
    std::optional<PodcastMetadata> metadata;
    std::optional<PodcastAudio> audio;
    // Held as text, with no date parsing here.
    std::optional<QString> createdAt;

    // Self is deduced, so this one list of keys accepts a const record as well as a mutable one. A
    // new field has to be added here too, or it is never passed to the coder.
    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("id", record.id);
        coder("title", record.title);
        coder("status", record.status);
        coder("metadata", record.metadata);
        coder("audio", record.audio);
        coder("createdAt", record.createdAt);
    }

    // Ready, with audio that has completed (both compared exactly, case included).
    bool isPlayable() const
    {
        // An empty optional never equals a text, so an absent status gives false. The audio is
        // tested before it is dereferenced. For example, "ready" with audio still "processing" is
        // not playable.
        return status == QStringLiteral("ready") && audio && audio->status == QStringLiteral("completed");
    }

    // Compares every field, not just the id: the same podcast before and after its status changes
    // compares unequal.
    bool operator==(const PodcastItem&) const = default;
};

using PodcastMetadata = PodcastItem::PodcastMetadata;
using PodcastHosts = PodcastItem::PodcastMetadata::PodcastHosts;
using HostInfo = PodcastItem::PodcastMetadata::PodcastHosts::HostInfo;
using GenerationParams = PodcastItem::PodcastMetadata::GenerationParams;
using PodcastAudio = PodcastItem::PodcastAudio;
