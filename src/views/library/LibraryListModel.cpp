/*
 * Serves the rows to the view and turns each new list into the signals Qt's model protocol asks
 * for. A new list comes in by one of three ways: reset starts over, update changes one run between
 * a kept head and tail, and apply replays a computed edit from the back. While apply runs, the
 * list is spread over two row lists, which rowCount and rowAt join, so a view that asks between
 * two steps gets answers matching what it has been told.
 */
#include "views/library/LibraryListModel.h"

int LibraryListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // With 3 rows not yet reached and m_next holding 10 rows, done from row 6 on, the view sees 3
    // + 10 - 6 = 7 rows.
    return static_cast<int>(m_editing ? m_edited + m_next.size() - m_nextFrom : m_rows.size());
}

const ContentRow& LibraryListModel::rowAt(qsizetype row) const
{
    if (!m_editing || row < m_edited)
        return m_rows[row];
    // In that same state row 4 is the second finished one: m_next[6 + 4 - 3], which is m_next[7].
    return m_next[m_nextFrom + row - m_edited];
}

QVariant LibraryListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ContentRow& row = rowAt(index.row());
    const ContentItem& item = row.item;
    switch (role) {
    case ItemIdRole:
        return item.id;
    case Qt::DisplayRole:
    case TitleRole:
        return row.titlePreview;
    case SummaryRole:
        return row.summaryPreview;
    case HasSummaryRole:
        return item.aiSummary.has_value();
    case TagsRole:
        return ContentRow::shownTags(row.tags);
    case MoreTagsRole:
        return ContentRow::moreTagsText(row.tags.size());
    case IsListenedRole:
        return ContentRow::isListened(item.type);
    case TypeLabelRole:
        return row.typeLabel();
    case TypeSymbolRole:
        return row.typeSymbol();
    case WordCountRole:
        return item.wordCount ? ContentRow::wordCountText(*item.wordCount) : QString();
    case DateRole:
        return ContentRow::dateText(item.createdAt, m_now).value_or(QString());
    case IsSelectedRole:
        // The empty check keeps "no selection" from matching an item whose id is empty.
        return !m_selectedId.isEmpty() && item.id == m_selectedId;
    }
    return {};
}

QHash<int, QByteArray> LibraryListModel::roleNames() const
{
    return {
        {ItemIdRole, "itemId"},
        {TitleRole, "title"},
        {SummaryRole, "summary"},
        {HasSummaryRole, "hasSummary"},
        {TagsRole, "tags"},
        {MoreTagsRole, "moreTags"},
        {IsListenedRole, "isListened"},
        {TypeLabelRole, "typeLabel"},
        {TypeSymbolRole, "typeSymbol"},
        {WordCountRole, "wordCount"},
        {DateRole, "date"},
        {IsSelectedRole, "isSelected"},
    };
}

void LibraryListModel::reset(QList<ContentRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void LibraryListModel::update(QList<ContentRow> rows)
{
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    qsizetype head = 0;
    // Only ids are compared, so an item with new content still counts as kept.
    while (head < oldCount && head < newCount && m_rows[head].item.id == rows[head].item.id)
        ++head;
    qsizetype tail = 0;
    // The tail stops short of the head, so no row is counted twice: from A A to A the head is 1,
    // the tail 0, and one row goes.
    while (tail < oldCount - head && tail < newCount - head
           && m_rows[oldCount - 1 - tail].item.id == rows[newCount - 1 - tail].item.id)
        ++tail;

    // From A B C D to A X D, head and tail are 1 each: rows 1 to 2 are removed, then one is
    // inserted at row 1.
    const qsizetype removed = oldCount - head - tail;
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_rows.remove(head, removed);
        endRemoveRows();
    }
    const qsizetype added = newCount - head - tail;
    if (added > 0) {
        beginInsertRows({}, int(head), int(head + added - 1));
        // The gap is filled before endInsertRows, because the view may read the new rows from then
        // on.
        m_rows.insert(head, added, ContentRow{});
        for (qsizetype row = head; row < head + added; ++row)
            m_rows[row] = rows[row];
        endInsertRows();
    }
    // The kept rows take their new values; only those that draw differently are announced.
    for (qsizetype row = 0; row < newCount; ++row) {
        if (row >= head && row < head + added)
            continue;
        // Compared before the move below, which overwrites the old row and empties the new one.
        const bool changed = !(m_rows[row] == rows[row]);
        m_rows[row] = std::move(rows[row]);
        if (changed)
            emit dataChanged(index(int(row)), index(int(row)));
    }
}

void LibraryListModel::apply(QList<ContentRow> rows, const ListEdit& edit)
{
    if (edit.countBefore() != m_rows.size() || edit.countAfter() != rows.size())
        return reset(std::move(rows));
    m_next = std::move(rows);
    // At the start every old row is still to be reached and no new one is done, so rowCount gives
    // the old count.
    m_edited = m_rows.size();
    m_nextFrom = m_next.size();
    m_editing = true;
    for (auto step = edit.steps.crbegin(); step != edit.steps.crend(); ++step) {
        const qsizetype count = step->count;
        switch (step->kind) {
        case ListEdit::Kind::Keep:
            // Both counters move before the announcement, so a view that reads at once gets the
            // new values.
            m_edited -= count;
            m_nextFrom -= count;
            announceChanges(m_edited, count);
            break;
        case ListEdit::Kind::Remove:
            beginRemoveRows({}, int(m_edited - count), int(m_edited - 1));
            // The count changes only between the begin and end calls, as Qt requires.
            m_edited -= count;
            endRemoveRows();
            break;
        case ListEdit::Kind::Insert:
            beginInsertRows({}, int(m_edited), int(m_edited + count - 1));
            m_nextFrom -= count;
            endInsertRows();
            break;
        }
    }
    // Once the steps have used up both lists, the view already sees m_next alone, and this move
    // changes nothing for it.
    m_rows = std::move(m_next);
    m_next = {};
    m_editing = false;
}

void LibraryListModel::announceChanges(qsizetype first, qsizetype count)
{
    // The kept rows at `first` have just taken their new values from `m_next`.
    for (qsizetype row = first; row < first + count; ++row) {
        if (!(m_rows[row] == m_next[m_nextFrom + row - first]))
            emit dataChanged(index(int(row)), index(int(row)));
    }
}

void LibraryListModel::setSelectedId(const QString& id)
{
    if (id == m_selectedId)
        return;
    const QString previous = m_selectedId;
    m_selectedId = id;
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const QString& rowId = m_rows[row].item.id;
        // Two rows can be affected: the one that loses the highlight and the one that gains it.
        if (rowId == previous || rowId == id)
            emit dataChanged(index(int(row)), index(int(row)), {IsSelectedRole});
    }
}

void LibraryListModel::refreshDates(const QDateTime& now)
{
    m_now = now;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {DateRole});
}
