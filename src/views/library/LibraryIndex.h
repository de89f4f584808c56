#pragma once

#include <QList>
#include <functional>

#include "models/ContentItem.h"
#include "models/ListChange.h"
#include "views/library/LibraryFilter.h"

// The search entries of the store's items, one per item in the store's order, kept in step with
// the store's changes: a new page indexes only its own items, an insert or removal touches only
// its rows, and only a replaced list is indexed anew.
class LibraryIndex {
public:
    using TagsOf = std::function<QStringList(const ContentItem&)>;

    explicit LibraryIndex(TagsOf tagsOf)
        : m_tagsOf(std::move(tagsOf))
    {
    }

    const QList<LibraryIndexEntry>& entries() const { return m_entries; }

    // `content` is the store's list after `change`.
    void apply(const ListChange& change, const QList<ContentItem>& content);
    void rebuild(const QList<ContentItem>& content);

private:
    // Drops the entries of the items the list lost; the remaining ones keep their order.
    void keepListed(const QList<ContentItem>& content);
    QList<LibraryIndexEntry> entriesFor(const QList<ContentItem>& content, qsizetype first, qsizetype count) const;

    TagsOf m_tagsOf;
    QList<LibraryIndexEntry> m_entries;
};
