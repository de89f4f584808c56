#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "foundation/Scheduler.h"
#include "models/ContentItem.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/ContentStore.h"
#include "views/CalmModeOpener.h"
#include "views/MainView.h"
#include "views/TimeTextRefresh.h"
#include "views/library/ContentPreviewSheet.h"
#include "views/library/LibraryFilter.h"
#include "views/library/LibraryIndex.h"
#include "views/library/LibraryListModel.h"

// The Library page's state and actions: the search field with its 300 ms debounce, the type
// segments and tag chips, the list on screen (fed by diffs of the shared store), the paging rule,
// refresh, delete, the Add URL sheet and the preview sheet. Every item comes from the shared
// content store; the page keeps none of its own. The rows' ages are read again once a minute while
// the page is on screen, and as it comes back: a change of the store redraws only the rows whose
// item changed.
//
// A new search, segment or tag is worked out on a thread of the page's own over a snapshot of the
// store, so typing never waits for a pass over a large library: the list keeps its rows until the
// pass for the latest criteria lands, and a pass that a later one or a change of the store has
// overtaken is dropped. The pass also works out how the rows on screen become its rows, so that
// the list takes them as an edit: the rows that stay keep their delegates.
class LibraryView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LibraryViewModel)
    Q_PROPERTY(AuthService* auth READ auth WRITE setAuth NOTIFY collaboratorsChanged)
    Q_PROPERTY(ContentStore* store READ store WRITE setStore NOTIFY collaboratorsChanged)
    Q_PROPERTY(APIService* api READ api WRITE setApi NOTIFY collaboratorsChanged)
    Q_PROPERTY(MainView* root READ root WRITE setRoot NOTIFY collaboratorsChanged)
    Q_PROPERTY(LibraryListModel* model READ model CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString debouncedSearchText READ debouncedSearchText NOTIFY criteriaChanged)
    Q_PROPERTY(int selectedFilter READ selectedFilterIndex WRITE setSelectedFilterIndex NOTIFY criteriaChanged)
    Q_PROPERTY(QStringList filterLabels READ filterLabels CONSTANT)
    Q_PROPERTY(QString selectedTag READ selectedTagOrEmpty NOTIFY criteriaChanged)
    Q_PROPERTY(bool hasSelectedTag READ hasSelectedTag NOTIFY criteriaChanged)
    Q_PROPERTY(QStringList tagChips READ tagChips NOTIFY tagChipsChanged)
    Q_PROPERTY(int chosenTagChip READ chosenTagChip NOTIFY chosenTagChipChanged)
    Q_PROPERTY(QString selectedContentId READ selectedContentId WRITE setSelectedContentId NOTIFY selectedContentIdChanged)
    Q_PROPERTY(ContentState contentState READ contentState NOTIFY contentStateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentStateChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY contentStateChanged)
    Q_PROPERTY(bool isLoadingContent READ isLoadingContent NOTIFY loadingChanged)
    Q_PROPERTY(bool isLoadingMoreContent READ isLoadingMoreContent NOTIFY loadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageOrEmpty NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showingAddURL READ showingAddURL WRITE setShowingAddURL NOTIFY showingAddURLChanged)
    Q_PROPERTY(QString newURL READ newURL WRITE setNewURL NOTIFY newURLChanged)
    Q_PROPERTY(bool isAddingURL READ isAddingURL NOTIFY isAddingURLChanged)
    Q_PROPERTY(QString addURLError READ addURLError NOTIFY addURLErrorChanged)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY previewChanged)
    Q_PROPERTY(bool onScreen READ isOnScreen WRITE setOnScreen NOTIFY onScreenChanged)

public:
    enum class ContentState { Loading, Error, Empty, List };
    Q_ENUM(ContentState)

    static constexpr qint64 searchDebounceMs = 300;
    static constexpr qsizetype pagingThreshold = 5;
    static constexpr qsizetype tagChipCount = 8;

    explicit LibraryView(QObject* parent = nullptr);
    explicit LibraryView(Scheduler& scheduler, QObject* parent = nullptr);
    ~LibraryView() override;

    // The paging rule: a row this close to the end of the list on screen asks for the next page
    // while the store has more, none is loading and the list is the store's whole list.
    static bool shouldLoadMore(qsizetype index, qsizetype count, bool hasMore, bool isLoadingMore,
                               const LibraryFilter& criteria);
    // What the content area shows: loading while the first page of an empty store loads, the
    // error while an empty store has one to show, the empty state, or the list.
    static ContentState decideState(bool isLoading, bool storeIsEmpty, bool hasError, bool listIsEmpty);

    AuthService* auth() const { return m_auth; }
    void setAuth(AuthService* auth);
    ContentStore* store() const { return m_store; }
    void setStore(ContentStore* store);
    APIService* api() const { return m_api; }
    void setApi(APIService* api);
    MainView* root() const { return m_root; }
    // The window's listen and nothing else; setOnReadContent replaces it.
    void setRoot(MainView* root);
    void setOnReadContent(std::function<void(const ContentItem&)> onReadContent);
    // The calm reader; the shared one when none is set.
    void setCalmModeOpener(CalmModeOpener opener) { m_calmMode = std::move(opener); }

    LibraryListModel* model() { return &m_model; }
    const LibraryFilter& criteria() const { return m_criteria; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    QString debouncedSearchText() const { return m_criteria.search; }
    ContentFilter selectedFilter() const { return m_criteria.filter; }
    void setSelectedFilter(ContentFilter filter);
    int selectedFilterIndex() const { return static_cast<int>(m_criteria.filter); }
    void setSelectedFilterIndex(int index);
    static QStringList filterLabels();
    const std::optional<QString>& selectedTag() const { return m_criteria.tag; }
    QString selectedTagOrEmpty() const { return m_criteria.tag.value_or(QString()); }
    bool hasSelectedTag() const { return m_criteria.tag.has_value(); }
    QStringList tagChips() const;
    // The chips are one radio group: "All" is chip 0, the tags' chips follow. The chip that
    // stands for the filter is the group's one Tab stop: the selected tag's, or "All" where no
    // tag is selected or the selected tag has no chip any more.
    int chosenTagChip() const;
    QString selectedContentId() const { return m_selectedContentId; }
    void setSelectedContentId(const QString& id);

    ContentState contentState() const;
    // The error state's text: the page's own error, else the store's.
    QString errorText() const;
    QString emptyText() const;
    bool isLoadingContent() const;
    bool isLoadingMoreContent() const;
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    QString errorMessageOrEmpty() const { return m_errorMessage.value_or(QString()); }

    bool showingAddURL() const { return m_showingAddURL; }
    void setShowingAddURL(bool showing);
    QString newURL() const { return m_newURL; }
    void setNewURL(const QString& url);
    bool isAddingURL() const { return m_isAddingURL; }
    QString addURLError() const { return m_addURLError; }
    bool hasPreview() const { return m_selectedPreviewItem.has_value(); }
    const std::optional<ContentItem>& selectedPreviewItem() const { return m_selectedPreviewItem; }
    // The rows' ages grow older while the page is on screen, and catch up when it shows again.
    bool isOnScreen() const { return m_timeRefresh.isOnScreen(); }
    void setOnScreen(bool onScreen);

    // Builds the search pipeline the first time the page shows.
    Q_INVOKABLE void setupSearchDebounce();
    Q_INVOKABLE void clearSearch() { setSearchText(QString()); }
    // A chip: the selected tag again clears the filter, another tag replaces it.
    Q_INVOKABLE void toggleTag(const QString& tag);
    Q_INVOKABLE void clearTag();
    // An arrow key: the chip `step` chips on from `chip`, round from the last to "All" and back.
    Q_INVOKABLE int tagChipAfter(int chip, int step) const;
    // An arrow key lands on chip `chip` and chooses it: "All" clears the tag, a tag's chip selects
    // its tag (where a click on the selected chip would clear it).
    Q_INVOKABLE void chooseTagChip(int chip);
    // A row of the list on screen came into view.
    Q_INVOKABLE void rowAppeared(int row);
    Q_INVOKABLE void refresh() { refreshContent(); }
    Q_INVOKABLE void signOut();
    // The header's "+" (the empty state's "Add URL" sets showingAddURL alone).
    Q_INVOKABLE void showAddURLFromHeader();
    // The sheet's close button; the text goes too.
    Q_INVOKABLE void closeAddURL();
    Q_INVOKABLE void addURL();

    // Row actions, by row of the list on screen.
    Q_INVOKABLE void previewRow(int row);
    Q_INVOKABLE void listenRow(int row);
    Q_INVOKABLE void readRowInCalmMode(int row);
    Q_INVOKABLE void deleteRow(int row);

    // The preview sheet: its model, and its three ways out.
    Q_INVOKABLE ContentPreviewSheet* makePreviewSheet();
    Q_INVOKABLE void previewPlay();
    Q_INVOKABLE void previewReadInCalmMode();
    Q_INVOKABLE void dismissPreview();

    // A pass for new criteria is under way; the list still shows the rows of the last one.
    bool isFiltering() const { return m_filtering; }

    QCoro::Task<> refreshContent();
    QCoro::Task<> deleteContent(ContentItem item);
    void openInCalmMode(const ContentItem& item);
    void preview(const ContentItem& item);

signals:
    void collaboratorsChanged();
    void searchTextChanged();
    void criteriaChanged();
    void tagChipsChanged();
    void chosenTagChipChanged();
    void selectedContentIdChanged();
    void contentStateChanged();
    void loadingChanged();
    void errorMessageChanged();
    void showingAddURLChanged();
    void newURLChanged();
    void isAddingURLChanged();
    void addURLErrorChanged();
    void previewChanged();
    void onScreenChanged();
    void filteringChanged();
    // A refresh or new criteria brought the list anew: it is shown from its first row.
    void listStartedOver();

private:
    const ContentItem* itemAt(int row) const;
    QStringList tagsOf(const ContentItem& item) const;
    // The rows of `content` (with its index entries) at the rows `shown`; safe on any thread.
    static QList<ContentRow> rowsAt(const QList<ContentItem>& content, const QList<LibraryIndexEntry>& entries,
                                    const QList<qsizetype>& shown);
    // The rows of the list for the current criteria, now.
    QList<ContentRow> filteredRows() const;
    void setCriteria(const LibraryFilter& criteria);
    void startFilterPass();
    // Any pass under way is out of date: the list was just given its rows.
    void dropFilterPass();
    void setFiltering(bool filtering);
    void handleContentChange(const ListChange& change);
    void setErrorMessage(std::optional<QString> message);
    void setIsAddingURL(bool adding);
    void setAddURLError(const QString& text);
    void setSelectedPreviewItem(std::optional<ContentItem> item);
    QCoro::Task<> fetchURL(QString url);

    Scheduler& m_scheduler;
    QPointer<AuthService> m_auth;
    QPointer<ContentStore> m_store;
    QPointer<APIService> m_api;
    QPointer<MainView> m_root;
    CalmModeOpener m_calmMode;
    std::function<void(const ContentItem&)> m_onReadContent;
    QMetaObject::Connection m_storeConnections[3];

    LibraryIndex m_index;
    LibraryListModel m_model;
    LibraryFilter m_criteria;
    QThreadPool m_filterThread;
    quint64 m_filterPass = 0;
    bool m_filtering = false;
    QString m_searchText;
    bool m_debounceBuilt = false;
    Scheduler::TimerId m_debounceTimer = 0;
    QString m_selectedContentId;
    std::optional<QString> m_errorMessage;
    bool m_showingAddURL = false;
    QString m_newURL;
    bool m_isAddingURL = false;
    QString m_addURLError;
    std::optional<ContentItem> m_selectedPreviewItem;
    TimeTextRefresh m_timeRefresh;
};
