#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QQmlEngine>
#include <QString>

#include "views/library/ContentRow.h"

// The rows of the Library page's list. The page hands it each new list; the model tells the view
// only what changed (rows gone, rows added, rows whose item changed), so that the scroll position
// and the unchanged delegates stay. Only a new filter or search starts the list over.
class LibraryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Library page's own list")

public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        TitleRole,
        SummaryRole,
        HasSummaryRole,
        TagsRole,
        MoreTagsRole,
        IsListenedRole,
        TypeLabelRole,
        TypeSymbolRole,
        WordCountRole,
        DateRole,
        IsSelectedRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ContentRow>& rows() const { return m_rows; }
    // Starts the list over with `rows`.
    void reset(QList<ContentRow> rows);
    // Moves to `rows` by the smallest change at one place (kept rows before and after it).
    void update(QList<ContentRow> rows);

    // The window's selected item, highlighted; empty for none.
    void setSelectedId(const QString& id);
    // Has every row read its age again as of `now` ("5 minutes ago" grows older while nothing
    // else changes).
    void refreshDates(const QDateTime& now);

private:
    QString m_selectedId;
    // The clock reading the rows' ages are told against.
    QDateTime m_now;
    QList<ContentRow> m_rows;
};
