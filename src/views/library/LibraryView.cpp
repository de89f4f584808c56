/*
 * Joins the store, the search index, the criteria and the list model of the Library page. A store
 * change updates the index and filters at once in handleContentChange, while a change of search,
 * type or tag goes through setCriteria to a pass on a one-thread pool. Both raise the pass number,
 * so a result lands only if nothing newer has happened. The network actions are coroutines holding
 * guarded pointers, since the page or the store may be gone when they resume.
 */
#include "views/library/LibraryView.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "foundation/Log.h"
#include "services/APIError.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/ContentStore.h"
#include "views/MainView.h"
#include "views/library/ContentPreviewSheet.h"

namespace {

const QString tag = QStringLiteral("Library");

} // namespace

LibraryView::LibraryView(QObject* parent)
    : LibraryView(Scheduler::shared(), parent)
{
}

LibraryView::LibraryView(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_index([this](const ContentItem& item) { return tagsOf(item); })
{
    connect(&m_timeRefresh, &TimeTextRefresh::due, &m_model, [this] { m_model.refreshDates(m_timeRefresh.reading()); });
    // A first reading, so that ages can be told before the first due signal.
    m_model.refreshDates(m_timeRefresh.reading());
    // One pass at a time, in the order asked; the thread goes when the page has been idle a while.
    m_filterThread.setMaxThreadCount(1);
    m_filterThread.setObjectName(QStringLiteral("library-filter"));
    // The chosen chip is worked out from the criteria and the chips, so a change of either can
    // move it.
    connect(this, &LibraryView::criteriaChanged, this, &LibraryView::chosenTagChipChanged);
    connect(this, &LibraryView::tagChipsChanged, this, &LibraryView::chosenTagChipChanged);
}

LibraryView::~LibraryView()
{
    // The scheduler is only referenced and may outlive the page, so a pending wait is withdrawn
    // here.
    m_scheduler.cancel(m_debounceTimer);
}

bool LibraryView::shouldLoadMore(qsizetype index, qsizetype count, bool hasMore, bool isLoadingMore,
                                 const LibraryFilter& criteria)
{
    // The row counts as near the end when at most pagingThreshold rows are left, itself included.
    // A filtered list asks for no further pages.
    return index >= count - pagingThreshold && hasMore && !isLoadingMore && criteria.showsEverything();
}

LibraryView::ContentState LibraryView::decideState(bool isLoading, bool storeIsEmpty, bool hasError, bool listIsEmpty)
{
    // Loading and error count only while the store is empty, so a failed refresh leaves listed
    // items on screen. Loading comes first, so a retry after an error shows as loading. A store
    // with 20 items of which none pass the filter ends up as Empty.
    if (isLoading && storeIsEmpty)
        return ContentState::Loading;
    if (hasError && storeIsEmpty)
        return ContentState::Error;
    if (listIsEmpty)
        return ContentState::Empty;
    return ContentState::List;
}

void LibraryView::setAuth(AuthService* auth)
{
    if (auth == m_auth)
        return;
    m_auth = auth;
    emit collaboratorsChanged();
}

void LibraryView::setStore(ContentStore* store)
{
    if (store == m_store)
        return;
    // The old store must fall silent first, or a late change of its list would be applied to the
    // new store's index. Disconnecting a connection that was never made does nothing.
    for (QMetaObject::Connection& connection : m_storeConnections)
        disconnect(connection);
    // Set before the index is rebuilt, because the index takes each item's tags through tagsOf,
    // which reads m_store.
    m_store = store;
    if (store) {
        m_storeConnections[0] = connect(store, &ContentStore::contentChanged, this, &LibraryView::handleContentChange);
        m_storeConnections[1] = connect(store, &ContentStore::loadingChanged, this, [this] {
            emit loadingChanged();
            emit contentStateChanged();
        });
        m_storeConnections[2] = connect(store, &ContentStore::errorChanged, this, &LibraryView::contentStateChanged);
        m_index.rebuild(store->content());
    } else {
        m_index.rebuild({});
    }
    // A pass still running on the old store's items must not land on the rows set next.
    dropFilterPass();
    m_model.reset(filteredRows());
    emit collaboratorsChanged();
    emit tagChipsChanged();
    emit loadingChanged();
    emit contentStateChanged();
}

void LibraryView::setApi(APIService* api)
{
    if (api == m_api)
        return;
    m_api = api;
    emit collaboratorsChanged();
}

void LibraryView::setRoot(MainView* root)
{
    if (root == m_root)
        return;
    m_root = root;
    // The guarded pointer makes the callback do nothing once the main view is gone. This replaces
    // a callback given through setOnReadContent, and the other way round: the last call counts.
    m_onReadContent = [root = QPointer<MainView>(root)](const ContentItem& item) {
        if (root)
            root->readContent(item);
    };
    emit collaboratorsChanged();
}

void LibraryView::setOnReadContent(std::function<void(const ContentItem&)> onReadContent)
{
    m_onReadContent = std::move(onReadContent);
}

void LibraryView::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
    emit contentStateChanged();
    // Until setupSearchDebounce has run, a text is kept and announced but schedules no filtering.
    if (!m_debounceBuilt)
        return;
    // Each change restarts the wait: a burst of keystrokes filters once, by its last text.
    m_scheduler.cancel(m_debounceTimer);
    m_debounceTimer = m_scheduler.schedule(searchDebounceMs, this, [this, text] {
        m_debounceTimer = 0;
        // Starts from the criteria as they are when the wait ends, so a type or tag chosen during
        // it is not undone.
        LibraryFilter next = m_criteria;
        next.search = text;
        setCriteria(next);
    });
}

void LibraryView::setSelectedFilter(ContentFilter filter)
{
    LibraryFilter next = m_criteria;
    next.filter = filter;
    setCriteria(next);
}

void LibraryView::setSelectedFilterIndex(int index)
{
    // The index counts in the same order as filterLabels. One outside the range, such as -1, is
    // ignored.
    const QList<ContentFilter> cases = allCases<ContentFilter>();
    if (index >= 0 && index < cases.size())
        setSelectedFilter(cases[index]);
}

QStringList LibraryView::filterLabels()
{
    QStringList labels;
    for (ContentFilter filter : allCases<ContentFilter>())
        labels.append(rawValue(filter));
    return labels;
}

QStringList LibraryView::tagChips() const
{
    // With fewer tags than tagChipCount, mid gives just those there are.
    return m_store ? m_store->allTags().mid(0, tagChipCount) : QStringList();
}

int LibraryView::chosenTagChip() const
{
    // Chip 0 means no tag, and chip n the tag at n - 1. A chosen tag that is not among the chips
    // is found at -1 and so also gives 0.
    return m_criteria.tag ? int(tagChips().indexOf(*m_criteria.tag)) + 1 : 0;
}

int LibraryView::tagChipAfter(int chip, int step) const
{
    const int chips = int(tagChips().size()) + 1;
    // The remainder of a negative number is negative in C++, hence the second round. With 4 chips,
    // one step back from chip 0 gives -1, then 3, the last chip; one step on from chip 3 gives 0.
    // Chip 0 is always counted, so the divisor is never zero.
    return ((chip + step) % chips + chips) % chips;
}

void LibraryView::chooseTagChip(int chip)
{
    const QStringList tags = tagChips();
    // A chip equal to the number of tags is still valid, since the tags start at chip 1.
    if (chip < 0 || chip > tags.size())
        return;
    LibraryFilter next = m_criteria;
    next.tag = chip == 0 ? std::nullopt : std::optional<QString>(tags.at(chip - 1));
    setCriteria(next);
}

void LibraryView::setSelectedContentId(const QString& id)
{
    if (id == m_selectedContentId)
        return;
    m_selectedContentId = id;
    // The model moves the highlight before the page announces the new selection.
    m_model.setSelectedId(id);
    emit selectedContentIdChanged();
}

LibraryView::ContentState LibraryView::contentState() const
{
    // No store counts as an empty one.
    const bool storeIsEmpty = !m_store || m_store->content().isEmpty();
    return decideState(isLoadingContent(), storeIsEmpty, !errorText().isEmpty(), m_model.rowCount() == 0);
}

QString LibraryView::errorText() const
{
    // The page's own message takes precedence over the store's.
    if (m_errorMessage)
        return *m_errorMessage;
    // A first load that failed before the page did anything shows the store's error too.
    return m_store && m_store->error() ? m_store->errorMessage() : QString();
}

QString LibraryView::emptyText() const
{
    // Goes by the text as typed, not by the criteria, so the wording changes before the delayed
    // filtering does.
    return m_searchText.isEmpty() ? QStringLiteral("No content yet") : QStringLiteral("No results");
}

bool LibraryView::isLoadingContent() const
{
    return m_store && m_store->isLoadingContent();
}

bool LibraryView::isLoadingMoreContent() const
{
    return m_store && m_store->isLoadingMoreContent();
}

void LibraryView::setShowingAddURL(bool showing)
{
    if (showing == m_showingAddURL)
        return;
    m_showingAddURL = showing;
    // A failure belongs to the sheet that saw it.
    setAddURLError(QString());
    emit showingAddURLChanged();
}

void LibraryView::setNewURL(const QString& url)
{
    if (url == m_newURL)
        return;
    m_newURL = url;
    emit newURLChanged();
}

void LibraryView::setupSearchDebounce()
{
    m_debounceBuilt = true;
}

void LibraryView::toggleTag(const QString& tagText)
{
    LibraryFilter next = m_criteria;
    // Toggling the tag already chosen takes it off. With no tag chosen the comparison is false, so
    // the new one is set.
    next.tag = m_criteria.tag == tagText ? std::nullopt : std::optional<QString>(tagText);
    setCriteria(next);
}

void LibraryView::clearTag()
{
    LibraryFilter next = m_criteria;
    next.tag.reset();
    setCriteria(next);
}

void LibraryView::rowAppeared(int row)
{
    if (!m_store)
        return;
    // While a pass is under way the rows on screen are not yet those of the criteria; the rows
    // that come into view once it lands ask again.
    if (!m_filtering && shouldLoadMore(row, m_model.rowCount(), m_store->hasMoreContent(),
                                       m_store->isLoadingMoreContent(), m_criteria))
        m_store->loadMoreContent();
}

void LibraryView::signOut()
{
    if (m_auth)
        m_auth->signOut();
}

void LibraryView::showAddURLFromHeader()
{
    Log::line(tag, QStringLiteral("+ button clicked, showing Add URL sheet"));
    setShowingAddURL(true);
}

void LibraryView::closeAddURL()
{
    setNewURL(QString());
    setShowingAddURL(false);
}

void LibraryView::addURL()
{
    // One request runs at a time. While the page lives, each way out of fetchURL has to clear the
    // flag, or later calls would stop here.
    if (m_newURL.isEmpty() || m_isAddingURL)
        return;
    setIsAddingURL(true);
    setAddURLError(QString());
    Log::line(tag, QStringLiteral("Adding URL: ") + m_newURL);
    fetchURL(m_newURL);
}

// The URL is taken by value, so the coroutine keeps its own copy whatever setNewURL does during
// the wait.
QCoro::Task<> LibraryView::fetchURL(QString url)
{
    QPointer<LibraryView> self(this);
    // The store is fixed before the wait: the item goes to the one that was current when the
    // request began, even if setStore has since changed it.
    QPointer<ContentStore> store = m_store;
    if (!m_api) {
        setIsAddingURL(false);
        co_return;
    }
    std::optional<ContentItem> added;
    try {
        added = co_await m_api->fetchURLContent(url);
    } catch (const APIError& error) {
        Log::line(tag, QStringLiteral("Failed to add URL: ") + error.debugDescription());
        if (!self)
            co_return;
        setErrorMessage(error.text());
        // Shown in the sheet too: with items listed, the page's error state never appears.
        if (m_showingAddURL)
            setAddURLError(error.text());
        // The sheet and the typed URL stay as they are after a failure, so the same text can be
        // sent again.
        setIsAddingURL(false);
        co_return;
    }
    Log::line(tag, QStringLiteral("Successfully added: ") + ContentRow::displayTitle(*added));
    // Comes before the check on the page, since the fetched item belongs in the store even when
    // the page has closed meanwhile.
    if (store)
        store->addContent(*added);
    if (!self)
        co_return;
    setNewURL(QString());
    setShowingAddURL(false);
    setIsAddingURL(false);
}

void LibraryView::previewRow(int row)
{
    if (const ContentItem* item = itemAt(row))
        preview(*item);
}

void LibraryView::listenRow(int row)
{
    if (const ContentItem* item = itemAt(row); item && m_onReadContent)
        m_onReadContent(*item);
}

void LibraryView::readRowInCalmMode(int row)
{
    if (const ContentItem* item = itemAt(row))
        openInCalmMode(*item);
}

void LibraryView::deleteRow(int row)
{
    // The item is copied into the coroutine, because the pointer leads into the model's rows,
    // which may change during the wait.
    if (const ContentItem* item = itemAt(row))
        deleteContent(*item);
}

ContentPreviewSheet* LibraryView::makePreviewSheet()
{
    if (!m_selectedPreviewItem)
        return nullptr;
    return ContentPreviewSheet::create(*m_selectedPreviewItem, m_store, m_timeRefresh.reading());
}

void LibraryView::previewPlay()
{
    if (!m_selectedPreviewItem)
        return;
    // Copied first, as clearing the preview destroys the item it holds. The preview is closed
    // before the reading starts.
    const ContentItem item = *m_selectedPreviewItem;
    setSelectedPreviewItem(std::nullopt);
    if (m_onReadContent)
        m_onReadContent(item);
}

void LibraryView::previewReadInCalmMode()
{
    if (!m_selectedPreviewItem)
        return;
    const ContentItem item = *m_selectedPreviewItem;
    setSelectedPreviewItem(std::nullopt);
    openInCalmMode(item);
}

void LibraryView::dismissPreview()
{
    setSelectedPreviewItem(std::nullopt);
}

QCoro::Task<> LibraryView::refreshContent()
{
    // An earlier failure is cleared up front, so that it does not outlast a refresh that succeeds.
    setErrorMessage(std::nullopt);
    Log::line(tag, QStringLiteral("Refresh requested"));
    QPointer<LibraryView> self(this);
    QPointer<ContentStore> store = m_store;
    if (!store)
        co_return;
    // Paging goes back to the start before the load, since earlier scrolling may have moved the
    // offset or used up the pages.
    store->setContentOffset(0);
    store->setHasMoreContent(true);
    co_await store->loadContent(true);
    if (!self || !store)
        co_return;
    // The outcome is read from the store's error once the wait is over.
    if (!store->error()) {
        emit listStartedOver();
        co_return;
    }
    if (store->isUnauthorized()) {
        // The session is over: the window turns to the sign-in screen, nothing is shown here.
        if (m_auth)
            m_auth->signOut();
        co_return;
    }
    setErrorMessage(store->errorMessage());
}

QCoro::Task<> LibraryView::deleteContent(ContentItem item)
{
    QPointer<LibraryView> self(this);
    QPointer<ContentStore> store = m_store;
    if (!m_api)
        co_return;
    try {
        // The item leaves the store only after the service call has returned, so a failed deletion
        // keeps its row on screen.
        co_await m_api->deleteContent(item.id);
    } catch (const APIError& error) {
        if (self)
            setErrorMessage(error.text());
        co_return;
    }
    // Needs only the store, so the removal goes through even when the page is gone.
    if (store)
        store->removeContent(item.id);
}

void LibraryView::openInCalmMode(const ContentItem& item)
{
    m_calmMode.openInCalmMode(item);
}

void LibraryView::preview(const ContentItem& item)
{
    setSelectedPreviewItem(item);
}

const ContentItem* LibraryView::itemAt(int row) const
{
    if (row < 0 || row >= m_model.rowCount())
        return nullptr;
    // The pointer holds only until the model's rows next change, so it must not be kept across a
    // wait.
    return &m_model.rows()[row].item;
}

QStringList LibraryView::tagsOf(const ContentItem& item) const
{
    return ContentPreviewSheet::tagsOf(item, m_store);
}

QList<ContentRow> LibraryView::filteredRows() const
{
    if (!m_store)
        return {};
    const QList<ContentItem>& content = m_store->content();
    // Items and entries are paired by position, so the index has to be brought up to date before
    // this is called.
    return rowsAt(content, m_index.entries(), m_criteria.apply(content, m_index.entries()));
}

// Builds a row from the item and the entry at each position in `shown`: positions 0 and 3 give two
// rows, from the first and the fourth of both lists. It touches no member of the page, which lets
// the filter thread call it as well.
QList<ContentRow> LibraryView::rowsAt(const QList<ContentItem>& content, const QList<LibraryIndexEntry>& entries,
                                      const QList<qsizetype>& shown)
{
    QList<ContentRow> rows;
    rows.reserve(shown.size());
    for (qsizetype source : shown) {
        const LibraryIndexEntry& entry = entries[source];
        rows.append(ContentRow{content[source], entry.tags, entry.titlePreview, entry.summaryPreview});
    }
    return rows;
}

void LibraryView::setCriteria(const LibraryFilter& criteria)
{
    // A letter typed and deleted again within the wait ends in the same criteria and costs no
    // pass.
    if (criteria == m_criteria)
        return;
    m_criteria = criteria;
    // The criteria are announced at once; the rows follow when the pass lands.
    emit criteriaChanged();
    startFilterPass();
}

void LibraryView::startFilterPass()
{
    struct Pass {
        QList<ContentRow> rows;
        // How the rows on screen become `rows`; nothing where they cannot (never expected).
        std::optional<ListEdit> edit;
    };
    const quint64 pass = ++m_filterPass;
    setFiltering(true);
    auto* watcher = new QFutureWatcher<Pass>(this);
    // Connected before setFuture, so that a pass which finishes quickly is not missed. With the
    // page as context the handler runs on the page's thread, where the model may be changed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, pass] {
        // Deleted later because its own signal is being handled, and before the check below so
        // that an overtaken pass is cleaned up too.
        watcher->deleteLater();
        // If passes 7 and 8 are asked for in a row, 7 finds the number at 8 and drops its result.
        // It leaves the filtering flag alone, since that now belongs to whatever overtook it.
        if (pass != m_filterPass)
            return;
        // The rows on screen are still those the pass started from: a change of the store or a
        // later pass would have overtaken it.
        Pass result = watcher->future().takeResult();
        if (result.edit)
            m_model.apply(std::move(result.rows), *result.edit);
        else
            m_model.reset(std::move(result.rows));
        setFiltering(false);
        emit listStartedOver();
        emit contentStateChanged();
    });
    // The lists are shared, not copied: the pass reads them as they were when it was asked for,
    // whatever the store does meanwhile.
    QList<ContentItem> content = m_store ? m_store->content() : QList<ContentItem>();
    // Without a store both lists are empty, which keeps them equally long, as LibraryFilter::apply
    // asserts.
    QList<LibraryIndexEntry> entries = m_store ? m_index.entries() : QList<LibraryIndexEntry>();
    watcher->setFuture(QtConcurrent::run(&m_filterThread, [content = std::move(content), entries = std::move(entries),
                                                           criteria = m_criteria, onScreen = m_model.rows()] {
        const QList<qsizetype> shown = criteria.apply(content, entries);
        // The edit is worked out here too, against the rows on screen when the pass was asked for,
        // so the page's thread only has to replay it.
        return Pass{rowsAt(content, entries, shown), ListEdit::between(onScreen, content, shown)};
    }));
}

void LibraryView::dropFilterPass()
{
    // A running pass is not interrupted; the raised number makes its handler discard the result.
    ++m_filterPass;
    setFiltering(false);
}

void LibraryView::setFiltering(bool filtering)
{
    if (filtering == m_filtering)
        return;
    m_filtering = filtering;
    emit filteringChanged();
}

void LibraryView::handleContentChange(const ListChange& change)
{
    // The order matters: the filtering below reads the index, and a running pass must be dropped
    // before the rows it was compared with change.
    m_index.apply(change, m_store->content());
    dropFilterPass();
    // Done at once rather than on the filter thread, so the rows match the store by the time this
    // returns.
    m_model.update(filteredRows());
    emit tagChipsChanged();
    emit contentStateChanged();
}

void LibraryView::setOnScreen(bool onScreen)
{
    if (onScreen == isOnScreen())
        return;
    m_timeRefresh.setOnScreen(onScreen);
    emit onScreenChanged();
}

void LibraryView::setErrorMessage(std::optional<QString> message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
    // The page's state depends on the error text, so it may change along with the message.
    emit contentStateChanged();
}

void LibraryView::setIsAddingURL(bool adding)
{
    if (adding == m_isAddingURL)
        return;
    m_isAddingURL = adding;
    emit isAddingURLChanged();
}

void LibraryView::setAddURLError(const QString& text)
{
    if (text == m_addURLError)
        return;
    m_addURLError = text;
    emit addURLErrorChanged();
}

void LibraryView::setSelectedPreviewItem(std::optional<ContentItem> item)
{
    // Every way out of the sheet clears the item; only the first one is a change.
    if (!item && !m_selectedPreviewItem)
        return;
    // A new item is announced without comparing it to the old one, so previewing the same item
    // again signals too.
    m_selectedPreviewItem = std::move(item);
    emit previewChanged();
}
