#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "models/ContentSegment.h"
#include "models/WireCoding.h"

// The document the word-by-word engine plays: text and image segments in reading order. Only
// the segments drive the engine; the other fields travel with the document.
struct ReadingContent : WireRecord<ReadingContent> {
    QString id;
    std::optional<QString> title;
    std::optional<QString> source;
    QList<ContentSegment> segments;
    qint64 wordCount = 0;
    std::optional<QDateTime> createdAt;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("id", record.id);
        coder("title", record.title);
        coder("source", record.source);
        coder("segments", record.segments);
        coder("wordCount", record.wordCount);
        coder("createdAt", record.createdAt);
    }

    bool operator==(const ReadingContent&) const = default;
};
