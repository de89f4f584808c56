#include "views/library/LibraryIndex.h"

void LibraryIndex::apply(const ListChange& change, const QList<ContentItem>& content)
{
    switch (change.kind) {
    case ListChange::Kind::Replaced:
        rebuild(content);
        return;
    case ListChange::Kind::Appended:
        m_entries.append(entriesFor(content, change.first, change.count));
        break;
    case ListChange::Kind::InsertedAtFront: {
        QList<LibraryIndexEntry> front = entriesFor(content, 0, change.count);
        front.append(std::move(m_entries));
        m_entries = std::move(front);
        break;
    }
    case ListChange::Kind::Removed:
        // The store tells a removal of several runs after the list lost all of them: drop every
        // entry the list no longer holds at once, so that the index matches the list at each signal.
        keepListed(content);
        break;
    }
    // A change told out of step with the list (never expected) costs a full index, not a wrong one.
    if (m_entries.size() != content.size())
        rebuild(content);
}

void LibraryIndex::keepListed(const QList<ContentItem>& content)
{
    qsizetype next = 0;
    m_entries.removeIf([&](const LibraryIndexEntry& entry) {
        if (next < content.size() && entry.id == content[next].id) {
            ++next;
            return false;
        }
        return true;
    });
}

void LibraryIndex::rebuild(const QList<ContentItem>& content)
{
    m_entries = entriesFor(content, 0, content.size());
}

QList<LibraryIndexEntry> LibraryIndex::entriesFor(const QList<ContentItem>& content, qsizetype first,
                                                  qsizetype count) const
{
    QList<LibraryIndexEntry> entries;
    const qsizetype end = std::min(content.size(), first + count);
    entries.reserve(std::max<qsizetype>(0, end - first));
    for (qsizetype row = std::max<qsizetype>(0, first); row < end; ++row)
        entries.append(LibraryIndexEntry::make(content[row], m_tagsOf(content[row])));
    return entries;
}
