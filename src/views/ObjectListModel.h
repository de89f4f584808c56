#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>

// A list of row objects for a QML view, changed by the smallest steps (remove, move, insert),
// so that the view keeps the delegate of every row that stays.
class ObjectListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { ObjectRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    const QList<QObject*>& objects() const { return m_objects; }
    void setObjects(const QList<QObject*>& objects);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<QObject*> m_objects;
};
