#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/WireCoding.h"

// A reading note written in the focus reader about a piece of library content; one JSON file per
// note. A note is identified by `id` alone: two notes with the same id are equal, whatever their
// other fields.
struct Note : WireRecord<Note> {
    QString id;
    QString content;
    std::optional<QString> title;
    std::optional<QString> contentId;
    std::optional<QString> contentTitle;
    std::optional<QString> sourceURL;
    QStringList tags;
    QDateTime createdAt;
    QDateTime updatedAt;

    // The name of the file in the notes folder this note was read from, when it was read from
    // one; not part of the stored note. Deleting a loaded note removes that file, whatever its id.
    std::optional<QString> loadedFrom;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("id", record.id);
        coder("content", record.content);
        coder("title", record.title);
        coder("contentId", record.contentId);
        coder("contentTitle", record.contentTitle);
        coder("sourceURL", record.sourceURL);
        coder("tags", record.tags);
        coder("createdAt", record.createdAt);
        coder("updatedAt", record.updatedAt);
    }

    bool operator==(const Note& other) const { return id == other.id; }
};
