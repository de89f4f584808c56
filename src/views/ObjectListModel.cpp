/*
 * Brings the held row list to a new one by comparing the two, then serves each object to the view
 * under a single role.
 */
#include "views/ObjectListModel.h"

void ObjectListModel::setObjects(const QList<QObject*>& objects)
{
    // Backwards, so that a removal shifts only rows already checked.
    for (qsizetype i = m_objects.size() - 1; i >= 0; --i) {
        if (objects.contains(m_objects[i]))
            continue;
        beginRemoveRows({}, int(i), int(i));
        m_objects.removeAt(i);
        endRemoveRows();
    }
    // What stays is in `objects`' order once each place holds its object, moved up or new.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // From [A, B, C] to [C, A, D], B has gone above; C then moves from 1 to 0, A is already in
        // place at 1, and D is inserted at 2.
        if (i < m_objects.size() && m_objects[i] == objects[i])
            continue;
        const qsizetype from = m_objects.indexOf(objects[i]);
        if (from >= 0) {
            beginMoveRows({}, int(from), int(from), {}, int(i));
            m_objects.move(from, i);
            endMoveRows();
        } else {
            beginInsertRows({}, int(i), int(i));
            m_objects.insert(i, objects[i]);
            endInsertRows();
        }
    }
}

int ObjectListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_objects.size());
}

QVariant ObjectListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_objects.size() || role != ObjectRole)
        return {};
    return QVariant::fromValue(m_objects.at(index.row()));
}

QHash<int, QByteArray> ObjectListModel::roleNames() const
{
    return {{ObjectRole, "object"}};
}
