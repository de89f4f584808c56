#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <utility>

#include "models/ContentItem.h"
#include "models/RawValue.h"

// The Library page's type filter; the raw value is the segment's label.
enum class ContentFilter { All, Articles, Listened, Audio };

template <>
struct RawValues<ContentFilter> {
    static constexpr std::array table{
        std::pair{ContentFilter::All, "All"},
        std::pair{ContentFilter::Articles, "Articles"},
        std::pair{ContentFilter::Listened, "Listened"},
        std::pair{ContentFilter::Audio, "Audio"},
    };
};

// What the list needs of one item, made once when the item is listed rather than on every
// keystroke or redraw. The search looks at the title (or "Untitled"), the summary and the tags,
// folded in one text with a NUL between fields, so that listing an item costs one folded text;
// the tags are also kept as they are, for the tag filter's exact match. The row shows only the
// start of the title and the summary, which a server may send at any length.
struct LibraryIndexEntry {
    static constexpr QChar fieldSeparator = QChar(0);

    QString id;
    QStringList tags;
    QString folded;
    QString titlePreview;
    QString summaryPreview;

    static LibraryIndexEntry make(const ContentItem& item, const QStringList& tags);
};

// The Library page's list: the store's items that pass the type filter, then the tag, then the
// search, in the store's order. A pure function of its inputs.
struct LibraryFilter {
    ContentFilter filter = ContentFilter::All;
    std::optional<QString> tag;
    // As typed: not trimmed, every character literal.
    QString search;

    bool operator==(const LibraryFilter&) const = default;

    // Canonical composition, then case folding: the same on both sides of the search, so that
    // "É" finds "é" while "e" still does not find "é".
    static QString fold(QString text);
    static bool admitsType(ContentFilter filter, const std::optional<QString>& type);

    // True when the list on screen is the store's list unchanged.
    bool showsEverything() const { return filter == ContentFilter::All && !tag && search.isEmpty(); }
    // The rows of `items` (with `index` alongside, one entry per item) that pass.
    QList<qsizetype> apply(const QList<ContentItem>& items, const QList<LibraryIndexEntry>& index) const;
};
