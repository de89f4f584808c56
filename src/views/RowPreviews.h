#pragma once

#include <QList>
#include <QStringList>
#include <algorithm>

#include "models/ListChange.h"

// What each row of a list shows of its item's text, made once when the item arrives and kept
// in step with the store's changes to the list: a redraw reads a short text already made rather
// than the item's own, which a server may send at any length.
class RowPreviews {
public:
    // `previewOf` gives what a row shows of one item.
    template <typename Item, typename PreviewOf>
    void reset(const QList<Item>& items, PreviewOf previewOf)
    {
        m_previews = previewsOf(items, 0, items.size(), previewOf);
    }

    // Applies `change` of the list, whose new state is `items`.
    template <typename Item, typename PreviewOf>
    void apply(const ListChange& change, const QList<Item>& items, PreviewOf previewOf)
    {
        switch (change.kind) {
        case ListChange::Kind::Replaced:
            reset(items, previewOf);
            break;
        case ListChange::Kind::Appended:
        case ListChange::Kind::InsertedAtFront: {
            const QStringList added = previewsOf(items, change.first, change.count, previewOf);
            m_previews.insert(change.first, added.size(), QString());
            std::copy(added.cbegin(), added.cend(), m_previews.begin() + change.first);
            break;
        }
        case ListChange::Kind::Removed:
            m_previews.remove(change.first, change.count);
            break;
        }
    }

    void clear() { m_previews.clear(); }
    qsizetype size() const { return m_previews.size(); }
    QString at(qsizetype row) const { return m_previews.value(row); }

private:
    template <typename Item, typename PreviewOf>
    static QStringList previewsOf(const QList<Item>& items, qsizetype first, qsizetype count, PreviewOf previewOf)
    {
        QStringList previews;
        const qsizetype end = std::min(items.size(), first + count);
        for (qsizetype row = first; row < end; ++row)
            previews.append(previewOf(items[row]));
        return previews;
    }

    QStringList m_previews;
};
