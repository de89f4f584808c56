#include "views/library/LibraryFilter.h"

#include "views/library/ContentRow.h"

namespace {

bool contains(const QString& folded, const QString& needle)
{
    return folded.contains(needle, Qt::CaseSensitive);
}

bool matchesSearch(const LibraryIndexEntry& entry, const QString& needle)
{
    if (contains(entry.title, needle))
        return true;
    if (entry.summary && contains(*entry.summary, needle))
        return true;
    for (const QString& tag : entry.foldedTags) {
        if (contains(tag, needle))
            return true;
    }
    return false;
}

} // namespace

LibraryIndexEntry LibraryIndexEntry::make(const ContentItem& item, const QStringList& tags)
{
    LibraryIndexEntry entry;
    entry.id = item.id;
    entry.tags = tags;
    entry.title = LibraryFilter::fold(ContentRow::displayTitle(item));
    if (item.aiSummary)
        entry.summary = LibraryFilter::fold(*item.aiSummary);
    entry.foldedTags.reserve(tags.size());
    for (const QString& tag : tags)
        entry.foldedTags.append(LibraryFilter::fold(tag));
    return entry;
}

QString LibraryFilter::fold(const QString& text)
{
    // Plain ASCII is already composed and folds to lower case: the common case skips the
    // normalisation, which a new page pays for every listed item.
    if (QtPrivate::isAscii(QStringView(text)))
        return text.toLower();
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

bool LibraryFilter::admitsType(ContentFilter filter, const std::optional<QString>& type)
{
    switch (filter) {
    case ContentFilter::All:
        return true;
    case ContentFilter::Articles:
        return type == QLatin1String("url") || type == QLatin1String("text");
    case ContentFilter::Listened:
        return ContentRow::isListened(type);
    case ContentFilter::Audio:
        return type == QLatin1String("audio");
    }
    return false;
}

QList<qsizetype> LibraryFilter::apply(const QList<ContentItem>& items, const QList<LibraryIndexEntry>& index) const
{
    Q_ASSERT(items.size() == index.size());
    const QString needle = search.isEmpty() ? QString() : fold(search);
    QList<qsizetype> rows;
    rows.reserve(items.size());
    for (qsizetype row = 0; row < items.size(); ++row) {
        if (!admitsType(filter, items[row].type))
            continue;
        const LibraryIndexEntry& entry = index[row];
        if (tag && !entry.tags.contains(*tag))
            continue;
        if (!needle.isEmpty() && !matchesSearch(entry, needle))
            continue;
        rows.append(row);
    }
    return rows;
}
