#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QQmlEngine>
#include <QString>

#include "views/library/ContentRow.h"
#include "views/library/ListEdit.h"

// The rows of the Library page's list. The page hands it each new list; the model tells the view
// only what changed (rows gone, rows added, rows whose item changed), so that the scroll position
// and the delegates of the rows that stay are kept.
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
    // Moves to `rows` by `edit`, from the last row back: the rows in front, where the list is
    // looked at, are renumbered only by the steps before them, and a long list's tail changes
    // without a delegate noticing. Starts over when the edit does not fit the two lists.
    void apply(QList<ContentRow> rows, const ListEdit& edit);

    // The window's selected item, highlighted; empty for none.
    void setSelectedId(const QString& id);
    // Has every row read its age again as of `now` ("5 minutes ago" grows older while nothing
    // else changes).
    void refreshDates(const QDateTime& now);

private:
    // The row at `row` as the view sees it, also while an edit is under way.
    const ContentRow& rowAt(qsizetype row) const;
    void announceChanges(qsizetype first, qsizetype count);

    QString m_selectedId;
    // The clock reading the rows' ages are told against.
    QDateTime m_now;
    QList<ContentRow> m_rows;
    // While an edit is under way, the list is the first `m_edited` rows of `m_rows` (not yet
    // reached) followed by the rows of `m_next` from `m_nextFrom` on (done).
    bool m_editing = false;
    QList<ContentRow> m_next;
    qsizetype m_edited = 0;
    qsizetype m_nextFrom = 0;
};
