#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "models/WireCoding.h"

// One saved piece of content in the user's library (an article, a PDF, a YouTube transcript, a
// text read aloud, an e-mail). An item is identified by `id` alone: two items with the same id
// are equal and hash alike, whatever their other fields.
struct ContentItem : WireRecord<ContentItem> {
    QString id;
    std::optional<QString> title;
    std::optional<QString> type;
    std::optional<QString> rawText;
    std::optional<QString> cleanText;
    std::optional<QString> aiSummary;
    std::optional<QStringList> aiTags;
    std::optional<qint64> wordCount;
    std::optional<qint64> readingTimeSeconds;
    std::optional<QString> createdAt;
    std::optional<QString> sourceUrl;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("id", record.id);
        coder("title", record.title);
        coder("type", record.type);
        coder("rawText", record.rawText);
        coder("cleanText", record.cleanText);
        coder("aiSummary", record.aiSummary);
        coder("aiTags", record.aiTags);
        coder("wordCount", record.wordCount);
        coder("readingTimeSeconds", record.readingTimeSeconds);
        coder("createdAt", record.createdAt);
        coder("sourceUrl", record.sourceUrl);
    }

    // The text the item reads, compressed, in place of its clean and raw texts once packText() has
    // run; shared by the item's copies. Not part of the wire form.
    std::shared_ptr<const QByteArray> packedText;

    // What the item reads: its clean text, or the raw text where cleaning left nothing.
    std::optional<QString> text() const;
    // Keeps only the text the item reads, compressed: a library of thousands of items holds
    // megabytes of texts that only the reader, the preview and reading aloud open, one at a time,
    // while its rows and its search need none of them.
    void packText();
    // Whether the item still holds an unpacked text.
    bool hasLooseText() const { return !packedText && (cleanText || rawText); }
    // One of a list read from the backend (a library page) packs its text as it is read.
    void settleInList() { packText(); }

    bool operator==(const ContentItem& other) const { return id == other.id; }
};

inline size_t qHash(const ContentItem& item, size_t seed = 0)
{
    return qHash(item.id, seed);
}
