#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/ContentItem.h"
#include "models/EpisodeItem.h"
#include "models/ListChange.h"
#include "models/PodcastItem.h"

class APIService;
class AutoTaggingService;

// The signed-in user's library items, podcast episodes and podcasts as every screen sees them:
// the first 20 items and episodes and all podcasts, further pages on demand, a refresh in the
// background when the application becomes active more than five minutes after the last load of
// items, one error slot for the screens, and the library's tags ranked by use. It never writes to
// the backend: callers save and delete there and then tell the store.
//
// Everything runs on the main thread. Each request owns the loading flag it set: a reply changes
// the store only while its request still owns that flag. A first-page load takes the list's
// next-page flag from a next page in flight, and reset() takes every flag, so a reply for an
// emptied store or a replaced list changes nothing.
class ContentStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ContentItem> content READ content NOTIFY contentChanged)
    Q_PROPERTY(QList<EpisodeItem> episodes READ episodes NOTIFY episodesChanged)
    Q_PROPERTY(QList<PodcastItem> podcasts READ podcasts NOTIFY podcastsChanged)
    Q_PROPERTY(bool isLoadingContent READ isLoadingContent NOTIFY loadingChanged)
    Q_PROPERTY(bool isLoadingEpisodes READ isLoadingEpisodes NOTIFY loadingChanged)
    Q_PROPERTY(bool isLoadingPodcasts READ isLoadingPodcasts NOTIFY loadingChanged)
    Q_PROPERTY(bool isLoadingMoreContent READ isLoadingMoreContent NOTIFY loadingChanged)
    Q_PROPERTY(bool isLoadingMoreEpisodes READ isLoadingMoreEpisodes NOTIFY loadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)
    Q_PROPERTY(bool hasMoreContent READ hasMoreContent WRITE setHasMoreContent NOTIFY hasMoreContentChanged)
    Q_PROPERTY(bool hasMoreEpisodes READ hasMoreEpisodes WRITE setHasMoreEpisodes NOTIFY hasMoreEpisodesChanged)
    Q_PROPERTY(QStringList allTags READ allTags NOTIFY contentChanged)

public:
    static constexpr qint64 pageSize = 20;
    // Seconds a first page stays fresh.
    static constexpr qint64 cacheExpiry = 300;

    // How a first-page load ended, for callers that report it themselves.
    enum class LoadOutcome {
        Loaded,
        Fresh,   // skipped: loaded less than cacheExpiry ago
        Busy,    // skipped: the same load is in flight
        Failed,  // `error` holds why
        Dropped, // the store was reset while it was in flight; nothing changed
    };
    Q_ENUM(LoadOutcome)

    static ContentStore& shared();

    // `activationSource` is the object whose applicationStateChanged(Qt::ApplicationState) tells
    // that the application became active (the QGuiApplication).
    ContentStore(APIService& api, const AutoTaggingService& tagger, QObject* activationSource,
                 QObject* parent = nullptr);

    const QList<ContentItem>& content() const { return m_content; }
    const QList<EpisodeItem>& episodes() const { return m_episodes; }
    const QList<PodcastItem>& podcasts() const { return m_podcasts; }
    bool isLoadingContent() const { return m_contentLoad != 0; }
    bool isLoadingEpisodes() const { return m_episodesLoad != 0; }
    bool isLoadingPodcasts() const { return m_podcastsLoad != 0; }
    bool isLoadingMoreContent() const { return m_moreContentLoad != 0; }
    bool isLoadingMoreEpisodes() const { return m_moreEpisodesLoad != 0; }
    // The last failure of a first-page load, exactly as thrown.
    std::exception_ptr error() const { return m_error; }
    // What the screens show for `error` ("" when there is none).
    QString errorMessage() const;
    // True when `error` is the backend client's unauthorised error.
    bool isUnauthorized() const;
    bool hasMoreContent() const { return m_hasMoreContent; }
    void setHasMoreContent(bool hasMore);
    bool hasMoreEpisodes() const { return m_hasMoreEpisodes; }
    void setHasMoreEpisodes(bool hasMore);
    qint64 contentOffset() const { return m_contentOffset; }
    void setContentOffset(qint64 offset) { m_contentOffset = offset; }
    qint64 episodesOffset() const { return m_episodesOffset; }
    void setEpisodesOffset(qint64 offset) { m_episodesOffset = offset; }
    std::optional<QDateTime> lastContentFetch() const { return m_lastContentFetch; }
    std::optional<QDateTime> lastEpisodesFetch() const { return m_lastEpisodesFetch; }
    std::optional<QDateTime> lastPodcastsFetch() const { return m_lastPodcastsFetch; }
    bool hasLoadedInitial() const { return m_hasLoadedInitial; }

    // After activation: refreshes everything when the items are more than cacheExpiry old.
    QCoro::Task<> refreshIfStale();
    // The three first loads, once per sign-in.
    QCoro::Task<> loadInitialData();
    // Empties the store (sign-out); what is in flight is dropped.
    void reset();
    QCoro::Task<LoadOutcome> loadContent(bool force);
    QCoro::Task<> loadMoreContent();
    // Puts the item first; no check for an id already present.
    void addContent(const ContentItem& item);
    // Drops every item with this id (deleted on the backend).
    void removeContent(const QString& id);
    QCoro::Task<LoadOutcome> loadEpisodes(bool force);
    QCoro::Task<> loadMoreEpisodes();
    // Puts the episode first (one just created); the next page skips it if it comes again.
    void addEpisode(const EpisodeItem& episode);
    // Drops every episode with this id (deleted on the backend).
    void removeEpisode(const QString& id);
    QCoro::Task<LoadOutcome> loadPodcasts(bool force);
    QCoro::Task<> refreshAll();
    // Every tag of the library, most used first.
    QStringList allTags() const;
    // The item's tags: its server tags, else generated ones, kept by id until the item leaves.
    QStringList itemTags(const ContentItem& item) const;

signals:
    void contentChanged(const ListChange& change);
    void episodesChanged(const ListChange& change);
    void podcastsChanged();
    void loadingChanged();
    void errorChanged();
    void hasMoreContentChanged();
    void hasMoreEpisodesChanged();

private:
    struct FirstPageLines;
    template <typename Item>
    struct PagedList;
    // The two lists that load a page at a time.
    static const PagedList<ContentItem> contentPages;
    static const PagedList<EpisodeItem> episodePages;

    // The steps every first-page load shares: guards, flag, request, and `apply` with the records
    // while the request still owns its flag.
    template <typename Item>
    QCoro::Task<LoadOutcome> loadFirstPage(bool force, quint64 ContentStore::*slot,
                                           std::optional<QDateTime> ContentStore::*stamp, FirstPageLines lines,
                                           std::function<void()> start, std::function<QCoro::Task<QList<Item>>()> fetch,
                                           std::function<void(const QList<Item>&)> apply);
    // The steps every next-page load shares: records of ids already listed are left out, the
    // offset advances by the whole page.
    template <typename Item>
    QCoro::Task<> loadNextPage(PagedList<Item> list);
    // A first page of a paged list, through the steps every first-page load shares.
    template <typename Item>
    QCoro::Task<LoadOutcome> loadFirstPage(PagedList<Item> list, bool force);
    // The start of a first page: from the top, without the next page in flight.
    template <typename Item>
    void startPagedList(const PagedList<Item>& list);
    // The end of a successful first page: its records, the offset after them and "has more".
    template <typename Item>
    void finishFirstPage(const PagedList<Item>& list, const QList<Item>& items);
    QCoro::Task<QList<ContentItem>> fetchContentPage(qint64 offset);
    QCoro::Task<QList<EpisodeItem>> fetchEpisodesPage(qint64 offset);
    void setupAppActivationObserver(QObject* activationSource);
    Q_SLOT void handleApplicationState(Qt::ApplicationState state);
    // Each takes the given slot for a new request and returns that request's ticket.
    quint64 claim(quint64& slot);
    // Frees the slot when `ticket` still owns it; false when the request was dropped.
    bool release(quint64& slot, quint64 ticket);
    void setError(std::exception_ptr error);
    bool isFresh(const std::optional<QDateTime>& stamp) const;
    void replaceContent(const QList<ContentItem>& items);
    void appendContent(const QList<ContentItem>& items);
    void replaceEpisodes(const QList<EpisodeItem>& items);
    void appendEpisodes(const QList<EpisodeItem>& items);
    void forgetTags();

    APIService& m_api;
    const AutoTaggingService& m_tagger;

    QList<ContentItem> m_content;
    QList<EpisodeItem> m_episodes;
    QList<PodcastItem> m_podcasts;
    // The ticket of the request that owns each loading flag; 0 when the flag is off.
    quint64 m_contentLoad = 0;
    quint64 m_episodesLoad = 0;
    quint64 m_podcastsLoad = 0;
    quint64 m_moreContentLoad = 0;
    quint64 m_moreEpisodesLoad = 0;
    quint64 m_lastTicket = 0;
    std::exception_ptr m_error;
    bool m_hasMoreContent = true;
    bool m_hasMoreEpisodes = true;
    qint64 m_contentOffset = 0;
    qint64 m_episodesOffset = 0;
    std::optional<QDateTime> m_lastContentFetch;
    std::optional<QDateTime> m_lastEpisodesFetch;
    std::optional<QDateTime> m_lastPodcastsFetch;
    bool m_hasLoadedInitial = false;
    // Generated tags by item id, so that a new page tags only its new items.
    mutable QHash<QString, QStringList> m_generatedTags;
    mutable std::optional<QStringList> m_cachedTags;
};
