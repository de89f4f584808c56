/*
 * Keeps the user's content items, episodes and podcasts in memory and loads them from the backend.
 * The three first-page loads share one coroutine, and content and episodes also share the code for
 * further pages. Each load puts a ticket in its slot and, once its reply arrives, changes the
 * store only if that ticket is still there, so a reset or a newer load makes a late reply
 * harmless. Changes to content and episodes are announced as row ranges, and every change to the
 * content list also drops the cached tag list.
 */
#include "services/ContentStore.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "services/APIError.h"
#include "services/APIService.h"
#include "services/AutoTaggingService.h"

namespace {

const QString tag = QStringLiteral("ContentStore");

void log(const QString& message)
{
    Log::line(tag, message);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The ids of `items`.
template <typename Item>
QSet<QString> idsOf(const QList<Item>& items)
{
    QSet<QString> ids;
    ids.reserve(items.size());
    for (const Item& item : items)
        ids.insert(item.id);
    return ids;
}

// Removes every record with `id` from `list`; the runs of removed rows, last run first.
template <typename Item>
QList<ListChange> removeId(QList<Item>& list, const QString& id)
{
    // Walking from the end keeps the rows still to be visited in place while others are removed.
    // With matches in rows 1, 2 and 5 the result is {5, count 1}, then {1, count 2}: row 2 opens a
    // run and row 1 extends it downwards. Applied in that order, no run shifts the rows of a later
    // one.
    QList<ListChange> runs;
    for (qsizetype row = list.size() - 1; row >= 0; --row) {
        if (list[row].id != id)
            continue;
        if (!runs.isEmpty() && runs.last().first == row + 1) {
            --runs.last().first;
            ++runs.last().count;
        } else {
            runs.append({ListChange::Kind::Removed, row, 1});
        }
        list.removeAt(row);
    }
    return runs;
}

qsizetype removedCount(const QList<ListChange>& runs)
{
    qsizetype count = 0;
    for (const ListChange& run : runs)
        count += run.count;
    return count;
}

// The item as the store keeps it: with the one text it reads (its clean text, or its raw text
// where cleaning left none), compressed, so that a large library holds each text once and small.
ContentItem withOneText(ContentItem item)
{
    item.packText();
    return item;
}

// Lists read from the backend come packed already; those are kept as they are, without a copy.
QList<ContentItem> withOneText(QList<ContentItem> items)
{
    // Reading through at() leaves shared list data shared; the non-const items[i] detaches it,
    // which happens only once an item really needs packing.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).hasLooseText())
            items[i].packText();
    }
    return items;
}

} // namespace

// The log lines of a first-page load of one list.
struct ContentStore::FirstPageLines {
    QString fresh;
    QString busy;
    QString error;
};

// Where a list that loads page by page keeps its state in the store, how a page of it is fetched
// and how the log names it.
template <typename Item>
struct ContentStore::PagedList {
    // These are pointers to members, not to data, so one constant description serves any store
    // instance and the paging templates reach the list through this->*.
    QList<Item> ContentStore::*items;
    quint64 ContentStore::*firstPageLoad;
    quint64 ContentStore::*nextPageLoad;
    std::optional<QDateTime> ContentStore::*lastFetch;
    qint64 ContentStore::*offset;
    bool ContentStore::*hasMore;
    void (ContentStore::*setHasMore)(bool);
    void (ContentStore::*replace)(const QList<Item>&);
    void (ContentStore::*append)(const QList<Item>&);
    QCoro::Task<QList<Item>> (ContentStore::*fetch)(qint64 offset);
    // The error slot speaks for the library's items: only their first page clears it.
    bool firstPageClearsError;
    FirstPageLines firstPageLines;
    QString nextPageError;
    // The records as the log counts them.
    QString noun;
};

// The initialisers are matched by position to the fields of PagedList, so a field added or moved
// there must be added or moved here and in episodePages too.
const ContentStore::PagedList<ContentItem> ContentStore::contentPages{
    &ContentStore::m_content,
    &ContentStore::m_contentLoad,
    &ContentStore::m_moreContentLoad,
    &ContentStore::m_lastContentFetch,
    &ContentStore::m_contentOffset,
    &ContentStore::m_hasMoreContent,
    &ContentStore::setHasMoreContent,
    &ContentStore::replaceContent,
    &ContentStore::appendContent,
    &ContentStore::fetchContentPage,
    true,
    {QStringLiteral("Content cache still valid, skipping fetch"), QStringLiteral("Content already loading, skipping"),
     QStringLiteral("Content load error: ")},
    QStringLiteral("Load more content error: "),
    QStringLiteral("content items"),
};

const ContentStore::PagedList<EpisodeItem> ContentStore::episodePages{
    &ContentStore::m_episodes,
    &ContentStore::m_episodesLoad,
    &ContentStore::m_moreEpisodesLoad,
    &ContentStore::m_lastEpisodesFetch,
    &ContentStore::m_episodesOffset,
    &ContentStore::m_hasMoreEpisodes,
    &ContentStore::setHasMoreEpisodes,
    &ContentStore::replaceEpisodes,
    &ContentStore::appendEpisodes,
    &ContentStore::fetchEpisodesPage,
    false,
    {QStringLiteral("Episodes cache still valid, skipping fetch"),
     QStringLiteral("Episodes already loading, skipping"), QStringLiteral("Episodes load error: ")},
    QStringLiteral("Load more episodes error: "),
    QStringLiteral("episodes"),
};

ContentStore::ContentStore(APIService& api, const AutoTaggingService& tagger, QObject* activationSource,
                           QObject* parent)
    : QObject(parent), m_api(api), m_tagger(tagger)
{
    log(QStringLiteral("Initialized"));
    setupAppActivationObserver(activationSource);
}

void ContentStore::setupAppActivationObserver(QObject* activationSource)
{
    if (!activationSource)
        return;
    // The connection by signal text is resolved at run time, so the source can be any QObject that
    // has this signal, and this code needs no application class.
    connect(activationSource, SIGNAL(applicationStateChanged(Qt::ApplicationState)), this,
            SLOT(handleApplicationState(Qt::ApplicationState)));
}

void ContentStore::handleApplicationState(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    // On a later turn, like any other work the activation starts; the timer ends with the store.
    QPointer<ContentStore> self(this);
    Scheduler::shared().later(this, [self] {
        if (self)
            self->refreshIfStale();
    });
}

QString ContentStore::errorMessage() const
{
    return m_error ? APIError::describe(m_error) : QString();
}

bool ContentStore::isUnauthorized() const
{
    if (!m_error)
        return false;
    // An exception_ptr cannot be inspected directly; rethrowing it is how its type and kind are
    // found. Any other exception type counts as not unauthorised.
    try {
        std::rethrow_exception(m_error);
    } catch (const APIError& apiError) {
        return apiError.kind() == APIError::Kind::Unauthorized;
    } catch (...) {
    }
    return false;
}

void ContentStore::setHasMoreContent(bool hasMore)
{
    // The new value is stored before the signal goes out, so a listener reading the property sees
    // it; setting the same value again is silent.
    if (std::exchange(m_hasMoreContent, hasMore) != hasMore)
        emit hasMoreContentChanged();
}

void ContentStore::setHasMoreEpisodes(bool hasMore)
{
    if (std::exchange(m_hasMoreEpisodes, hasMore) != hasMore)
        emit hasMoreEpisodesChanged();
}

quint64 ContentStore::claim(quint64& slot)
{
    // Tickets come from one counter shared by the slots and start above 0, as 0 in a slot means
    // that no load is running. The counter is not set back by reset, so an old ticket does not
    // match a later load.
    slot = ++m_lastTicket;
    emit loadingChanged();
    return slot;
}

bool ContentStore::release(quint64& slot, quint64 ticket)
{
    // A load whose slot was taken over must not clear it: if ticket 5 was dropped and ticket 6 now
    // runs, releasing 5 leaves 6 in place and emits nothing.
    if (slot != ticket)
        return false;
    slot = 0;
    emit loadingChanged();
    return true;
}

void ContentStore::setError(std::exception_ptr error)
{
    // Only clearing an already empty slot is silent. A new error replaces the previous one and is
    // announced even if it reads the same.
    if (!m_error && !error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

bool ContentStore::isFresh(const std::optional<QDateTime>& stamp) const
{
    // cacheExpiry is in seconds and msecsTo in milliseconds, hence the factor. A list that has no
    // stamp, because it never loaded or was reset, is not fresh.
    return stamp && stamp->msecsTo(Scheduler::shared().now()) < cacheExpiry * 1000;
}

QCoro::Task<> ContentStore::refreshIfStale()
{
    // Without a finished initial load of content there is nothing to refresh, so an activation
    // before that, or after a reset, starts no requests. The age of the content alone decides for
    // all three lists.
    if (!m_hasLoadedInitial || !m_lastContentFetch)
        co_return;
    if (m_lastContentFetch->msecsTo(Scheduler::shared().now()) <= cacheExpiry * 1000)
        co_return;
    log(QStringLiteral("Cache stale, refreshing in background..."));
    co_await refreshAll();
}

QCoro::Task<> ContentStore::loadInitialData()
{
    if (m_hasLoadedInitial) {
        log(QStringLiteral("Initial load already done, skipping"));
        co_return;
    }
    log(QStringLiteral("Loading initial data..."));
    // Set before the first suspension, so a second call made while the lists are still loading is
    // skipped as well. Only reset allows another initial load.
    m_hasLoadedInitial = true;
    QPointer<ContentStore> self(this);
    // A QCoro task starts running when it is called, so all three requests are under way before
    // the first co_await. Awaiting each call directly would load the lists one after another.
    auto content = loadContent(true);
    auto episodes = loadEpisodes(true);
    auto podcasts = loadPodcasts(true);
    co_await content;
    co_await episodes;
    co_await podcasts;
    // The store may have been destroyed while the loads were suspended; its members must not be
    // read before this check.
    if (!self)
        co_return;
    log(QStringLiteral("Initial load complete - content: %1, episodes: %2, podcasts: %3")
            .arg(m_content.size())
            .arg(m_episodes.size())
            .arg(m_podcasts.size()));
}

QCoro::Task<> ContentStore::refreshAll()
{
    log(QStringLiteral("Refreshing all data..."));
    QPointer<ContentStore> self(this);
    auto content = loadContent(true);
    auto episodes = loadEpisodes(true);
    auto podcasts = loadPodcasts(true);
    co_await content;
    co_await episodes;
    co_await podcasts;
    if (self)
        log(QStringLiteral("Refresh complete"));
}

void ContentStore::reset()
{
    log(QStringLiteral("Resetting store"));
    // Whatever is in flight belongs to the previous user: taking its flags drops its reply.
    for (quint64* slot : {&m_contentLoad, &m_episodesLoad, &m_podcastsLoad, &m_moreContentLoad, &m_moreEpisodesLoad})
        *slot = 0;
    emit loadingChanged();
    // Replacing with an empty list also discards the generated tags, as no id is left to keep them
    // for, and tells the listeners that the rows are gone.
    replaceContent({});
    replaceEpisodes({});
    m_podcasts.clear();
    emit podcastsChanged();
    m_lastContentFetch.reset();
    m_lastEpisodesFetch.reset();
    m_lastPodcastsFetch.reset();
    m_hasLoadedInitial = false;
    setError(nullptr);
    m_contentOffset = 0;
    m_episodesOffset = 0;
    setHasMoreContent(true);
    setHasMoreEpisodes(true);
}

// Loads a whole list or its first page: start runs just before the request, fetch makes it and
// apply stores the result. Being forced skips the freshness check but not the busy check, so two
// first-page loads of one list never overlap. The parameters are taken by value because the
// coroutine outlives the call; references to the caller's temporaries would dangle after the first
// suspension.
template <typename Item>
QCoro::Task<ContentStore::LoadOutcome> ContentStore::loadFirstPage(bool force, quint64 ContentStore::*slot,
                                                                  std::optional<QDateTime> ContentStore::*stamp,
                                                                  FirstPageLines lines, std::function<void()> start,
                                                                  std::function<QCoro::Task<QList<Item>>()> fetch,
                                                                  std::function<void(const QList<Item>&)> apply)
{
    if (!force && isFresh(this->*stamp)) {
        log(lines.fresh);
        co_return LoadOutcome::Fresh;
    }
    if (this->*slot != 0) {
        log(lines.busy);
        co_return LoadOutcome::Busy;
    }
    const quint64 ticket = claim(this->*slot);
    start();

    QPointer<ContentStore> self(this);
    std::optional<QList<Item>> items;
    // The failure is kept rather than handled in the catch block, so that success and failure both
    // pass the ownership check below before anything is logged or stored.
    std::exception_ptr failure;
    try {
        items = co_await fetch();
    } catch (...) {
        failure = std::current_exception();
    }
    // The self test must come first, since reading the slot of a destroyed store is invalid. A
    // dropped load leaves the error, the stamp and the slot to whoever owns them now.
    if (!self || this->*slot != ticket)
        co_return LoadOutcome::Dropped;
    if (failure) {
        log(lines.error + APIError::describe(failure));
        setError(failure);
        release(this->*slot, ticket);
        co_return LoadOutcome::Failed;
    }
    apply(*items);
    // Stamped only after a successful load; a failed one keeps the earlier stamp, so it does not
    // make the old list count as fresh.
    this->*stamp = Scheduler::shared().now();
    release(this->*slot, ticket);
    co_return LoadOutcome::Loaded;
}

template <typename Item>
QCoro::Task<> ContentStore::loadNextPage(PagedList<Item> list)
{
    // A next page waits for no one: it is refused while another page or the first page is loading,
    // because the offset it would use is about to change.
    if (this->*list.nextPageLoad != 0 || this->*list.firstPageLoad != 0 || !(this->*list.hasMore))
        co_return;
    const quint64 ticket = claim(this->*list.nextPageLoad);

    QPointer<ContentStore> self(this);
    std::optional<QList<Item>> page;
    try {
        page = co_await (this->*list.fetch)(this->*list.offset);
    } catch (...) {
        // A failed page is logged but not put in the error slot. The offset and hasMore stay as
        // they were, so the next call asks for the same page again.
        if (self && this->*list.nextPageLoad == ticket)
            log(list.nextPageError + APIError::describe(std::current_exception()));
    }
    // A first-page load or a reset since took the flag: the page belongs to a list that is gone.
    if (!self || this->*list.nextPageLoad != ticket)
        co_return;
    if (page) {
        // A reference to the store's own list, not a copy, so items.size() in the log line below
        // already includes the rows just appended.
        const QList<Item>& items = this->*list.items;
        const QSet<QString> present = idsOf(items);
        QList<Item> kept;
        std::copy_if(page->cbegin(), page->cend(), std::back_inserter(kept),
                     [&](const Item& item) { return !present.contains(item.id); });
        (this->*list.append)(kept);
        // The offset counts the backend's rows, not the rows kept. If a page brings 10 items of
        // which 2 are already held, 8 are appended but the offset grows by 10; growing by 8 would
        // fetch the last 2 again.
        this->*list.offset += page->size();
        (this->*list.setHasMore)(page->size() >= pageSize);
        log(QStringLiteral("Loaded %1 more %2 (total: %3), hasMore: %4")
                .arg(kept.size())
                .arg(list.noun)
                .arg(items.size())
                .arg(boolText(page->size() >= pageSize)));
    }
    release(this->*list.nextPageLoad, ticket);
}

// Adapts a paged list to the general loader. The lambdas capture the description by value, as they
// are used after this function has returned its task.
template <typename Item>
QCoro::Task<ContentStore::LoadOutcome> ContentStore::loadFirstPage(PagedList<Item> list, bool force)
{
    return loadFirstPage<Item>(
        force, list.firstPageLoad, list.lastFetch, list.firstPageLines, [this, list] { startPagedList(list); },
        [this, list] { return (this->*list.fetch)(0); },
        [this, list](const QList<Item>& items) { finishFirstPage(list, items); });
}

template <typename Item>
void ContentStore::startPagedList(const PagedList<Item>& list)
{
    if (list.firstPageClearsError)
        setError(nullptr);
    this->*list.offset = 0;
    // A next page asked for the list being replaced would land in the new one.
    quint64& nextPageLoad = this->*list.nextPageLoad;
    // The ticket is passed by value, so the slot is compared with its own content and the release
    // succeeds. The page still in flight then finds 0 instead of its ticket and is dropped.
    if (nextPageLoad != 0)
        release(nextPageLoad, nextPageLoad);
}

template <typename Item>
void ContentStore::finishFirstPage(const PagedList<Item>& list, const QList<Item>& items)
{
    (this->*list.replace)(items);
    const qsizetype count = items.size();
    // The next page starts after the rows received. A full page is taken to mean that more may
    // follow, so a library that exactly fills its pages needs one further, empty page before
    // hasMore turns false.
    this->*list.offset = count;
    (this->*list.setHasMore)(count >= pageSize);
    log(QStringLiteral("Loaded initial %1 %2, hasMore: %3").arg(count).arg(list.noun, boolText(count >= pageSize)));
}

QCoro::Task<QList<ContentItem>> ContentStore::fetchContentPage(qint64 offset)
{
    return m_api.fetchContentList(std::nullopt, pageSize, offset);
}

QCoro::Task<QList<EpisodeItem>> ContentStore::fetchEpisodesPage(qint64 offset)
{
    return m_api.fetchEpisodes(pageSize, offset);
}

QCoro::Task<ContentStore::LoadOutcome> ContentStore::loadContent(bool force)
{
    return loadFirstPage(contentPages, force);
}

QCoro::Task<> ContentStore::loadMoreContent()
{
    return loadNextPage(contentPages);
}

void ContentStore::addContent(const ContentItem& item)
{
    // The paging offset is left alone; should a later page bring this item too, loadNextPage
    // filters it out by its id.
    m_content.prepend(withOneText(item));
    forgetTags();
    emit contentChanged({ListChange::Kind::InsertedAtFront, 0, 1});
}

void ContentStore::removeContent(const QString& id)
{
    const QList<ListChange> runs = removeId(m_content, id);
    // The backend no longer counts the item either: the next page starts that much earlier.
    m_contentOffset = std::max<qint64>(0, m_contentOffset - removedCount(runs));
    m_generatedTags.remove(id);
    forgetTags();
    // By now all the rows are gone from m_content. Listeners must take the runs in the order sent,
    // last rows first, for the row numbers to fit their own view of the list.
    for (const ListChange& run : runs)
        emit contentChanged(run);
}

QCoro::Task<ContentStore::LoadOutcome> ContentStore::loadEpisodes(bool force)
{
    return loadFirstPage(episodePages, force);
}

QCoro::Task<> ContentStore::loadMoreEpisodes()
{
    return loadNextPage(episodePages);
}

void ContentStore::addEpisode(const EpisodeItem& episode)
{
    m_episodes.prepend(episode);
    emit episodesChanged({ListChange::Kind::InsertedAtFront, 0, 1});
}

void ContentStore::removeEpisode(const QString& id)
{
    const QList<ListChange> runs = removeId(m_episodes, id);
    m_episodesOffset = std::max<qint64>(0, m_episodesOffset - removedCount(runs));
    for (const ListChange& run : runs)
        emit episodesChanged(run);
}

QCoro::Task<ContentStore::LoadOutcome> ContentStore::loadPodcasts(bool force)
{
    // Podcasts arrive in one request, so there is no offset, next page or hasMore to prepare and
    // the start step is empty. The stamp, ticket and error handling are the same as for the paged
    // lists.
    return loadFirstPage<PodcastItem>(
        force, &ContentStore::m_podcastsLoad, &ContentStore::m_lastPodcastsFetch,
        {QStringLiteral("Podcasts cache still valid, skipping fetch"),
         QStringLiteral("Podcasts already loading, skipping"), QStringLiteral("Podcasts load error: ")},
        [] {}, [this] { return m_api.fetchPodcasts(std::nullopt); },
        [this](const QList<PodcastItem>& items) {
            m_podcasts = items;
            emit podcastsChanged();
            log(QStringLiteral("Loaded %1 podcasts").arg(items.size()));
        });
}

void ContentStore::replaceContent(const QList<ContentItem>& items)
{
    m_content = withOneText(items);
    // Keep the generated tags of the items that stay.
    const QSet<QString> ids = idsOf(items);
    m_generatedTags.removeIf([&](const auto& entry) { return !ids.contains(entry.key()); });
    forgetTags();
    emit contentChanged({ListChange::Kind::Replaced, 0, items.size()});
}

void ContentStore::appendContent(const QList<ContentItem>& items)
{
    if (items.isEmpty())
        return;
    // Taken before the append, since the old size is the row of the first new item.
    const qsizetype first = m_content.size();
    m_content.append(withOneText(items));
    forgetTags();
    emit contentChanged({ListChange::Kind::Appended, first, items.size()});
}

void ContentStore::replaceEpisodes(const QList<EpisodeItem>& items)
{
    m_episodes = items;
    emit episodesChanged({ListChange::Kind::Replaced, 0, items.size()});
}

void ContentStore::appendEpisodes(const QList<EpisodeItem>& items)
{
    if (items.isEmpty())
        return;
    const qsizetype first = m_episodes.size();
    m_episodes.append(items);
    emit episodesChanged({ListChange::Kind::Appended, first, items.size()});
}

void ContentStore::forgetTags()
{
    // Called on each change to m_content, as the tag list is derived from it. The generated tags
    // of single items are kept separately and survive this.
    m_cachedTags.reset();
}

QStringList ContentStore::itemTags(const ContentItem& item) const
{
    // Tags that came with the item win. An absent or empty list falls back to the tagger, which
    // runs once per id; the result stays in m_generatedTags until the item is removed or missing
    // from a replaced list.
    if (item.aiTags && !item.aiTags->isEmpty())
        return *item.aiTags;
    auto cached = m_generatedTags.constFind(item.id);
    if (cached == m_generatedTags.cend())
        cached = m_generatedTags.insert(item.id, m_tagger.tags(item));
    return *cached;
}

QStringList ContentStore::allTags() const
{
    if (m_cachedTags)
        return *m_cachedTags;
    QHash<QString, qsizetype> counts;
    QStringList order; // first use, so that equal counts keep a steady order
    for (const ContentItem& item : m_content) {
        for (const QString& tagText : itemTags(item)) {
            // A tag not yet seen starts at 0 in the hash, so the test before the increment is true
            // exactly at its first use and order gets each tag once.
            qsizetype& count = counts[tagText];
            if (count++ == 0)
                order.append(tagText);
        }
    }
    // Most used first. Items tagged [a, b] and [b, c] give the order a, b, c with counts 1, 2, 1,
    // which sorts to b, a, c: the stable sort keeps a before c.
    std::stable_sort(order.begin(), order.end(),
                     [&](const QString& a, const QString& b) { return counts.value(a) > counts.value(b); });
    m_cachedTags = order;
    return order;
}
