#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/DigestStyle.h"
#include "models/WireCoding.h"

// A spoken digest of library items: the script that was spoken, the address of its audio and
// what it was made from. One JSON file per digest, named by its id.
struct Digest : WireRecord<Digest> {
    QString id;
    QString name;
    DigestStyle style = DigestStyle::Briefing;
    qint64 itemCount = 0;
    qint64 totalWords = 0;
    QString script;
    std::optional<QString> audioURL;
    QStringList itemIds;
    QStringList itemTitles;
    QStringList tags;
    QDateTime createdAt;
    qint64 durationEstimate = 0;

    // Not stored. The file this digest was read from or last written to: deleting it removes that
    // file, so an id read from a file never becomes a path.
    std::optional<QString> filePath;
    // Not stored. False when the digest could not be written and will be gone after a restart.
    bool isSaved = true;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("id", record.id);
        coder("name", record.name);
        coder("style", record.style);
        coder("itemCount", record.itemCount);
        coder("totalWords", record.totalWords);
        coder("script", record.script);
        coder("audioURL", record.audioURL);
        coder("itemIds", record.itemIds);
        coder("itemTitles", record.itemTitles);
        coder("tags", record.tags);
        coder("createdAt", record.createdAt);
        coder("durationEstimate", record.durationEstimate);
    }

    bool operator==(const Digest& other) const { return id == other.id; }
};
