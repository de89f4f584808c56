#include "views/library/LibraryFilter.h"

#include "foundation/Text.h"
#include "views/library/ContentRow.h"

namespace {

// The NUL separates the fields, so a search text without one never matches across two of them;
// a search text with one finds nothing.
bool matchesSearch(const LibraryIndexEntry& entry, const QString& needle)
{
    return !needle.contains(LibraryIndexEntry::fieldSeparator) && entry.folded.contains(needle, Qt::CaseSensitive);
}

} // namespace

LibraryIndexEntry LibraryIndexEntry::make(const ContentItem& item, const QStringList& tags)
{
    const QString title = ContentRow::displayTitle(item);
    qsizetype length = title.size() + 1 + (item.aiSummary ? item.aiSummary->size() : 0);
    for (const QString& tag : tags)
        length += 1 + tag.size();
    QString text;
    text.reserve(length);
    text += title;
    text += fieldSeparator;
    if (item.aiSummary)
        text += *item.aiSummary;
    for (const QString& tag : tags) {
        text += fieldSeparator;
        text += tag;
    }
    return {item.id, tags, LibraryFilter::fold(std::move(text)), Text::preview(title),
            Text::preview(item.aiSummary.value_or(QString()))};
}

QString LibraryFilter::fold(QString text)
{
    // Plain ASCII is already composed and folds to lower case: the common case skips the
    // normalisation, which a new page pays for every listed item.
    if (QtPrivate::isAscii(QStringView(text))) {
        // In place: Qt's general case mapping costs several times more per character.
        QChar* data = text.data();
        for (qsizetype i = 0, size = text.size(); i < size; ++i) {
            const char16_t c = data[i].unicode();
            if (c >= u'A' && c <= u'Z')
                data[i] = QChar(c + (u'a' - u'A'));
        }
        return text;
    }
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
