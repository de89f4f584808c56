/*
 * Turns the store's current page into a list model with one entry per day. A change reported by
 * the store runs rebuild, which first asks sectionsOfPage for the wanted days, then merges them
 * into m_sections with fine-grained model signals, and finally discards the row models and rows
 * that no day uses. Row objects are cached by item id and row models by the group's date, so both
 * outlive a rebuild while still shown. The hovered id is kept apart from the rows, and copy,
 * reveal and open services are handed on to each new row.
 */
#include "views/DictationHistoryView.h"

#include <QLocale>
#include <QSet>
#include <algorithm>

#include "foundation/Scheduler.h"
#include "platform/FileRevealer.h"
#include "platform/Pasteboard.h"
#include "platform/UrlOpener.h"

DictationHistoryView::DictationHistoryView(QObject* parent)
    : DictationHistoryView(nullptr, Pasteboard::general(), FileRevealer::shared(), UrlOpener::shared(), parent)
{
}

DictationHistoryView::DictationHistoryView(DictationStore& store, Pasteboard& pasteboard, FileRevealer& revealer,
                                           UrlOpener& urlOpener, QObject* parent)
    : DictationHistoryView(&store, pasteboard, revealer, urlOpener, parent)
{
}

DictationHistoryView::DictationHistoryView(DictationStore* store, Pasteboard& pasteboard, FileRevealer& revealer,
                                           UrlOpener& urlOpener, QObject* parent)
    : QAbstractListModel(parent), m_pasteboard(pasteboard), m_revealer(revealer), m_urlOpener(urlOpener)
{
    // With a null store this returns at once, since m_store starts out null: the model stays empty
    // and emits nothing. With a store it connects and fills the first page.
    setStore(store);
}

QString DictationHistoryView::sectionTitle(const QDateTime& date)
{
    // Both moments are brought to local time before the date is taken, so the comparison is
    // between calendar days and not 24-hour spans: 23:50 is already "Yesterday" at 00:10.
    const QDate day = date.toLocalTime().date();
    const QDate today = Scheduler::shared().now().toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return QLocale().toString(day, QStringLiteral("dddd, MMM d"));
}

void DictationHistoryView::setStore(DictationStore* store)
{
    if (store == m_store)
        return;
    // Cuts every connection from the old store to this view, destroyed included, so its later
    // signals can't rebuild a page that belongs to another store.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        connect(m_store, &DictationStore::itemsChanged, this, &DictationHistoryView::rebuild);
        connect(m_store, &DictationStore::hasMoreChanged, this, &DictationHistoryView::pageChanged);
        // The rows act on the store: they go with it.
        connect(m_store, &QObject::destroyed, this, &DictationHistoryView::rebuild);
    }
    emit storeChanged();
    rebuild();
}

bool DictationHistoryView::isEmpty() const
{
    return !m_store || m_store->items().isEmpty();
}

bool DictationHistoryView::showsLoadMore() const
{
    // The store may have more while the page itself is empty; the load-more row is held back then.
    return m_store && m_store->hasMore() && !m_store->items().isEmpty();
}

void DictationHistoryView::setHovered(DictationHistoryRow* row, bool hovering)
{
    m_hoveredItemId = hovering && row ? std::optional(row->item().id) : std::nullopt;
    // Comparing an empty optional with an id is false, so clearing the hover turns it off on every
    // row in this same loop.
    for (DictationHistoryRow* candidate : std::as_const(m_rows))
        candidate->setHovered(m_hoveredItemId == candidate->item().id);
}

void DictationHistoryView::loadMore()
{
    if (!m_store || !m_store->hasMore())
        return;
    // The limit goes up before the store is asked to refresh. No row is made here: the longer page
    // arrives through itemsChanged, which runs rebuild.
    m_store->setDisplayLimit(m_store->displayLimit() + pageSize);
    m_store->updateDisplayedItems();
}

QString DictationHistoryView::neighbourOf(DictationHistoryRow* row) const
{
    // The days are joined into one list so that the neighbour can lie in another day. With days
    // [A, B] and [C], B gives C, and C, being last, gives B.
    QList<QObject*> shown;
    for (const Section& section : m_sections)
        shown.append(section.rows);
    const qsizetype at = shown.indexOf(row);
    // A null row, or one that is no longer shown, isn't found and gives an empty id.
    if (at < 0)
        return {};
    QObject* neighbour = at + 1 < shown.size() ? shown.at(at + 1) : at > 0 ? shown.at(at - 1) : nullptr;
    return neighbour ? static_cast<DictationHistoryRow*>(neighbour)->itemId() : QString();
}

int DictationHistoryView::sectionOf(const QString& itemId) const
{
    // The position in m_sections is also the model row, so a view can use the result directly as
    // an index.
    for (qsizetype at = 0; at < m_sections.size(); ++at) {
        for (QObject* row : m_sections.at(at).rows) {
            if (static_cast<DictationHistoryRow*>(row)->itemId() == itemId)
                return int(at);
        }
    }
    return -1;
}

int DictationHistoryView::rowCount(const QModelIndex& parent) const
{
    // The model is flat: a day has no child rows here, its dictations come through the roles
    // instead.
    return parent.isValid() ? 0 : int(m_sections.size());
}

QVariant DictationHistoryView::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_sections.size())
        return {};
    const Section& section = m_sections.at(index.row());
    switch (role) {
    case DateRole:
        return section.date;
    case TitleRole:
        return section.title;
    case RowsRole:
        return QVariant::fromValue(section.rows);
    case RowModelRole:
        return QVariant::fromValue(m_rowModels.value(section.date));
    default:
        return {};
    }
}

QHash<int, QByteArray> DictationHistoryView::roleNames() const
{
    return {{DateRole, "date"}, {TitleRole, "title"}, {RowsRole, "rows"}, {RowModelRole, "rowModel"}};
}

// Both lists run newest day first, so one pass pairs the days they share.
void DictationHistoryView::rebuild()
{
    // Example: with Wed, Tue, Mon shown and Thu, Tue wanted, Thu is inserted at 0, Wed is removed
    // as newer than Tue, Tue is kept, and Mon goes with the tail. The merge relies on both lists
    // being in descending order.
    const QList<Section> next = sectionsOfPage();
    qsizetype at = 0;
    for (const Section& section : next) {
        // Done before the day is inserted, because a view may ask for RowModelRole as soon as
        // endInsertRows is emitted and must find a filled model.
        rowModelFor(section)->setObjects(section.rows);
        // Shown days newer than the wanted one can't come up later in the descending list, so they
        // are gone from the page.
        while (at < m_sections.size() && m_sections.at(at).date > section.date) {
            beginRemoveRows({}, int(at), int(at));
            m_sections.removeAt(at);
            endRemoveRows();
        }
        if (at < m_sections.size() && m_sections.at(at).date == section.date) {
            // The title takes part in the comparison, so a day that turned from "Today" to
            // "Yesterday" is announced even when its rows are the same. Rows compare by pointer; a
            // changed item inside a kept row was already passed on by rowFor.
            if (m_sections.at(at) != section) {
                m_sections[at] = section;
                emit dataChanged(index(int(at)), index(int(at)));
            }
        } else {
            beginInsertRows({}, int(at), int(at));
            m_sections.insert(at, section);
            endInsertRows();
        }
        ++at;
    }
    // What is left is older than the last wanted day. The check matters because a removal range
    // whose end lies before its start is invalid; with no wanted days, at is 0 and everything
    // goes.
    if (at < m_sections.size()) {
        beginRemoveRows({}, int(at), int(m_sections.size() - 1));
        m_sections.remove(at, m_sections.size() - at);
        endRemoveRows();
    }
    // Discarding comes last, when m_sections no longer refers to the rows and models being let go.
    dropRowModelsNotIn(next);
    dropRowsNotIn(next);
    emit pageChanged();
}

ObjectListModel* DictationHistoryView::rowModelFor(const Section& section)
{
    // A reference to the hash slot: a missing date gets a null pointer, which is then filled in
    // place, so one lookup serves both cases.
    ObjectListModel*& model = m_rowModels[section.date];
    if (!model)
        model = new ObjectListModel(this);
    return model;
}

void DictationHistoryView::dropRowModelsNotIn(const QList<Section>& sections)
{
    for (auto it = m_rowModels.begin(); it != m_rowModels.end();) {
        const bool shown = std::any_of(sections.cbegin(), sections.cend(),
                                       [&](const Section& section) { return section.date == it.key(); });
        if (shown) {
            ++it;
            continue;
        }
        // The day's view may still be going.
        it.value()->deleteLater();
        // erase returns the next entry, so the iterator is advanced only on the branch that keeps
        // one.
        it = m_rowModels.erase(it);
    }
}

QList<DictationHistoryView::Section> DictationHistoryView::sectionsOfPage()
{
    QList<Section> sections;
    // No store means no days, which makes rebuild clear the list. The check also guards rowFor,
    // which dereferences m_store.
    if (!m_store)
        return sections;
    for (const DictationDateGroup& group : m_store->groupedByDate()) {
        Section section{group.date, sectionTitle(group.date), {}};
        for (const DictationHistoryItem& item : group.items)
            section.rows.append(rowFor(item));
        sections.append(section);
    }
    return sections;
}

DictationHistoryRow* DictationHistoryView::rowFor(const DictationHistoryItem& item)
{
    // The id finds the existing row even if its item moved to another day, so the row object and
    // its state survive.
    DictationHistoryRow*& row = m_rows[item.id];
    if (row) {
        row->setItem(item);
    } else {
        row = new DictationHistoryRow(item, *m_store, m_pasteboard, m_revealer, m_urlOpener, this);
        // The hovered id isn't cleared when its row is dropped, so a row made anew for that item
        // starts out hovered.
        row->setHovered(m_hoveredItemId == item.id);
    }
    return row;
}

void DictationHistoryView::dropRowsNotIn(const QList<Section>& sections)
{
    // Gathered into a set once, so that each cached row is checked without searching all the days
    // again.
    QSet<QObject*> shown;
    for (const Section& section : sections)
        shown.unite(QSet<QObject*>(section.rows.cbegin(), section.rows.cend()));
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (shown.contains(it.value())) {
            ++it;
            continue;
        }
        it.value()->drop();
        // Once out of the cache, the same item id gets a new row if it returns to the page.
        it = m_rows.erase(it);
    }
}
