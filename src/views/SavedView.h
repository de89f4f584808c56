#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QQmlEngine>
#include <optional>
#include <qcorotask.h>

#include "models/ContentItem.h"
#include "models/ListChange.h"
#include "services/APIService.h"
#include "services/ContentStore.h"
#include "views/CalmModeOpener.h"
#include "views/MainView.h"
#include "views/RowPreviews.h"
#include "views/TimeTextRefresh.h"
#include "views/library/ContentPreviewSheet.h"

// The Saved page: every item of the content store, in its order, one row each, built only as
// they scroll into view; the header's count; loading, empty or list; and the preview of the row
// the user clicked. Listening goes through the root view, the calm reader through the one opener
// the library uses, and a delete through the backend before the store lets the item go. The rows'
// times are read again at each change of the store and once a minute while the page is on screen.
class SavedView : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(SavedViewModel)
    Q_PROPERTY(ContentStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(APIService* api READ api WRITE setApi NOTIFY apiChanged)
    Q_PROPERTY(MainView* root READ root WRITE setRoot NOTIFY rootChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY contentChanged)
    Q_PROPERTY(Content shown READ shown NOTIFY contentChanged)
    Q_PROPERTY(bool showsLoadingMore READ showsLoadingMore NOTIFY contentChanged)
    Q_PROPERTY(bool showsPreview READ showsPreview NOTIFY selectedItemChanged)
    Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY selectedItemChanged)
    Q_PROPERTY(bool onScreen READ isOnScreen WRITE setOnScreen NOTIFY onScreenChanged)

public:
    enum class Content { Loading, Empty, List };
    Q_ENUM(Content)
    enum Role {
        TitleRole = Qt::UserRole + 1,
        TypeSymbolRole,
        TypeColorRole,
        WordCountRole,
        TimeRole,
        ShowsHeadphonesRole,
    };

    explicit SavedView(QObject* parent = nullptr);

    // The Saved page's own type table: symbol and colour by the item's type.
    static QString typeSymbol(const std::optional<QString>& type);
    static QColor typeColor(const std::optional<QString>& type);
    // Listened text and e-mails carry a headphones badge.
    static bool showsHeadphones(const std::optional<QString>& type);

    ContentStore* store() const { return m_store; }
    void setStore(ContentStore* store);
    APIService* api() const { return m_api; }
    void setApi(APIService* api);
    MainView* root() const { return m_root; }
    void setRoot(MainView* root);
    void setCalmModeOpener(CalmModeOpener opener) { m_calmMode = std::move(opener); }

    // "<n> items", the same words for one.
    QString countText() const;
    Content shown() const;
    bool showsLoadingMore() const;
    bool showsPreview() const { return m_selectedItem.has_value(); }
    QString previewTitle() const;
    bool isOnScreen() const { return m_timeRefresh.isOnScreen(); }
    void setOnScreen(bool onScreen);

    Q_INVOKABLE void select(int row);
    Q_INVOKABLE void closePreview();
    // The preview sheet's own model for the clicked item; null when nothing is previewed.
    Q_INVOKABLE ContentPreviewSheet* makePreviewSheet() const;
    Q_INVOKABLE void playSelected();
    Q_INVOKABLE void readSelectedInCalmMode();
    // The row's context menu.
    Q_INVOKABLE void listen(int row);
    Q_INVOKABLE void openInCalmMode(int row);
    // Asks the backend to delete the item and returns at once; the row goes once it has.
    Q_INVOKABLE void deleteItem(int row);
    QCoro::Task<> deleteItem(ContentItem item);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void storeChanged();
    void apiChanged();
    void rootChanged();
    void contentChanged();
    void selectedItemChanged();
    void onScreenChanged();

private:
    // What a row shows as its item's title: the start of it.
    static QString titleOf(const ContentItem& item);
    std::optional<ContentItem> itemAt(int row) const;
    void applyChange(const ListChange& change);
    // Has the shown rows read their times again.
    void refreshTimeTexts();
    void read(const ContentItem& item);

    QPointer<ContentStore> m_store;
    QPointer<APIService> m_api;
    QPointer<MainView> m_root;
    CalmModeOpener m_calmMode;
    // One per item of the store, in its order, kept in step with the store's changes.
    RowPreviews m_titles;
    std::optional<ContentItem> m_selectedItem;
    TimeTextRefresh m_timeRefresh;
};
