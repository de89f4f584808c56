#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QQmlEngine>
#include <QUuid>
#include <optional>

#include "services/DictationStore.h"
#include "views/DictationHistoryRow.h"
#include "views/ObjectListModel.h"

class FileRevealer;
class Pasteboard;
class UrlOpener;

// The history pane: the shown page of the history as one entry per day, newest day first,
// each with its title ("Today", "Yesterday", else the weekday and date) and its rows; the
// load-more row; and which row the pointer is over.
//
// Each change of the store's page moves, inserts or removes only the days that changed, so
// the list keeps its scroll position when more of the history is shown; inside a day, only the
// rows that came or went (`rowModel`), so that a new dictation makes one row, not the day's all
// again, and assistive tools hear of that row alone.
class DictationHistoryView : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(DictationHistoryViewModel)
    Q_PROPERTY(DictationStore* store READ store WRITE setStore NOTIFY storeChanged REQUIRED)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY pageChanged)
    Q_PROPERTY(bool showsLoadMore READ showsLoadMore NOTIFY pageChanged)

public:
    enum Role { DateRole = Qt::UserRole + 1, TitleRole, RowsRole, RowModelRole };
    static constexpr int pageSize = DictationStore::pageSize;

    // For the QML pane: the store comes through `store`; copy, reveal and open use the desktop's.
    explicit DictationHistoryView(QObject* parent = nullptr);
    DictationHistoryView(DictationStore& store, Pasteboard& pasteboard, FileRevealer& revealer,
                         UrlOpener& urlOpener, QObject* parent = nullptr);

    // "Today" or "Yesterday" by the local calendar, else the weekday and date ("Monday, Jan 5")
    // in the user's locale.
    static QString sectionTitle(const QDateTime& date);

    DictationStore* store() const { return m_store; }
    void setStore(DictationStore* store);
    bool isEmpty() const;
    bool showsLoadMore() const;
    std::optional<QUuid> hoveredItemId() const { return m_hoveredItemId; }

    // The pointer entered (`hovering`) or left a row; leaving any row clears the hovered row.
    Q_INVOKABLE void setHovered(DictationHistoryRow* row, bool hovering);
    // Shows 20 more dictations when the store has more.
    Q_INVOKABLE void loadMore();
    // The id of the row that takes the place of `row` once it is deleted: the one after it, else
    // the one before; empty when it is the only one shown.
    Q_INVOKABLE QString neighbourOf(DictationHistoryRow* row) const;
    // The day that shows the row of item `itemId`, or -1.
    Q_INVOKABLE int sectionOf(const QString& itemId) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void storeChanged();
    void pageChanged();

private:
    struct Section {
        QDateTime date;
        QString title;
        QList<QObject*> rows;
        bool operator==(const Section&) const = default;
    };

    DictationHistoryView(DictationStore* store, Pasteboard& pasteboard, FileRevealer& revealer,
                         UrlOpener& urlOpener, QObject* parent);
    void rebuild();
    QList<Section> sectionsOfPage();
    DictationHistoryRow* rowFor(const DictationHistoryItem& item);
    void dropRowsNotIn(const QList<Section>& sections);
    // The day's rows for its view, kept while the day is shown.
    ObjectListModel* rowModelFor(const Section& section);
    void dropRowModelsNotIn(const QList<Section>& sections);

    QPointer<DictationStore> m_store;
    Pasteboard& m_pasteboard;
    FileRevealer& m_revealer;
    UrlOpener& m_urlOpener;
    QList<Section> m_sections;
    QHash<QUuid, DictationHistoryRow*> m_rows;
    QHash<QDateTime, ObjectListModel*> m_rowModels;
    std::optional<QUuid> m_hoveredItemId;
};
