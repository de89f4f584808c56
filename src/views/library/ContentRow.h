#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "models/ContentItem.h"

// What a library row shows of one item, and the texts its title row, tag row and facts line
// derive from it. Rows compare equal on the five fields that can change what a row draws from
// the backend's side (id, title, summary, AI tags, word count), so that the list redraws only
// the rows whose item really changed; the generated tags and the shown starts of the title and
// the summary ride along with the item.
struct ContentRow {
    ContentItem item;
    QStringList tags;
    QString titlePreview;
    QString summaryPreview;

    static constexpr qsizetype shownTagCount = 3;
    // A capsule holds one short line.
    static constexpr qsizetype tagPreviewLength = 40;

    bool operator==(const ContentRow& other) const;

    // The title, or "Untitled" when there is none (an empty title stays empty).
    static QString displayTitle(const ContentItem& item);
    // Listened content: a text read aloud or an e-mail; exact types only.
    static bool isListened(const std::optional<QString>& type);
    // "12 words": one wording for every count.
    static QString wordCountText(qint64 count);
    // The age of an internet date-time as of `now`, with or without a fraction of a second;
    // nothing for anything else, a bare calendar date included.
    static std::optional<QString> dateText(const std::optional<QString>& createdAt, const QDateTime& now);
    // The capsules' texts: the first three tags, each cut to what a capsule can show.
    static QStringList shownTags(const QStringList& tags);
    // "+2" for five tags, of which three show; empty when all show.
    static QString moreTagsText(qsizetype tagCount);

    // The facts line's type entry: "Listened" or "Email" with its symbol, empty for other types.
    QString typeLabel() const;
    QString typeSymbol() const;
};
