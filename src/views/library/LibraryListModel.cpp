#include "views/library/LibraryListModel.h"

int LibraryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant LibraryListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ContentRow& row = m_rows[index.row()];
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
    while (head < oldCount && head < newCount && m_rows[head].item.id == rows[head].item.id)
        ++head;
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && m_rows[oldCount - 1 - tail].item.id == rows[newCount - 1 - tail].item.id)
        ++tail;

    const qsizetype removed = oldCount - head - tail;
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_rows.remove(head, removed);
        endRemoveRows();
    }
    const qsizetype added = newCount - head - tail;
    if (added > 0) {
        beginInsertRows({}, int(head), int(head + added - 1));
        m_rows.insert(head, added, ContentRow{});
        for (qsizetype row = head; row < head + added; ++row)
            m_rows[row] = rows[row];
        endInsertRows();
    }
    // The kept rows take their new values; only those that draw differently are announced.
    for (qsizetype row = 0; row < newCount; ++row) {
        if (row >= head && row < head + added)
            continue;
        const bool changed = !(m_rows[row] == rows[row]);
        m_rows[row] = std::move(rows[row]);
        if (changed)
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
