/*
 * Runs the podcasts page between QML, the content store and the API. Store signals are forwarded
 * so that QML reads the page state again, and the list model follows the same store. Refreshing,
 * generating and polling are coroutines: each holds guarded pointers and checks them after a wait,
 * because the page or store may have been destroyed meanwhile. The set of generating episode ids
 * is the shared record of running work; it blocks a second run, feeds the row marks and is cleared
 * when a run ends.
 */
#include "views/podcasts/EpisodesView.h"

#include "app/Configuration.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "services/APIError.h"
#include "services/APIService.h"
#include "services/AudioPlayerService.h"
#include "services/ContentStore.h"
#include "views/podcasts/CreateEpisodeSheet.h"
#include "views/podcasts/EpisodeDetailSheet.h"

namespace {

const QString tag = QStringLiteral("Episodes");

// What every generation asks for; the sheet's pickers only suggest these.
const QString podcastStyle = QStringLiteral("conversational");
const QString podcastDuration = QStringLiteral("medium");
const QString primaryHost = QStringLiteral("sarah");
const QString secondaryHost = QStringLiteral("mike");

// A missing status equals neither text, so it counts as still running and polling goes on.
bool isEndStatus(const std::optional<QString>& status)
{
    return status == QStringLiteral("ready") || status == QStringLiteral("failed");
}

} // namespace

EpisodesView::EpisodesView(QObject* parent) : EpisodesView(Scheduler::shared(), parent) {}

EpisodesView::EpisodesView(Scheduler& scheduler, QObject* parent) : QObject(parent), m_scheduler(scheduler)
{
    connect(this, &EpisodesView::errorMessageChanged, this, &EpisodesView::stateAreaChanged);
    // The model holds its own copy of the set, so each change has to emit this signal for the row
    // marks to follow.
    connect(this, &EpisodesView::generatingChanged, this, [this] { m_episodes.setGenerating(m_generatingPodcastFor); });
}

EpisodesView::~EpisodesView() = default;

void EpisodesView::setStore(ContentStore* store)
{
    if (m_store == store)
        return;
    if (m_store)
        m_store->disconnect(this);
    m_store = store;
    // Connecting the model first matters: Qt calls directly connected slots in connection order,
    // so the rows are up to date before QML is told to read the state area again.
    m_episodes.setStore(store);
    if (m_store) {
        connect(m_store, &ContentStore::episodesChanged, this, &EpisodesView::stateAreaChanged);
        connect(m_store, &ContentStore::loadingChanged, this, &EpisodesView::stateAreaChanged);
    }
    emit collaboratorsChanged();
    emit stateAreaChanged();
}

void EpisodesView::setApi(APIService* api)
{
    if (m_api == api)
        return;
    m_api = api;
    emit collaboratorsChanged();
}

void EpisodesView::setAudioPlayer(AudioPlayerService* player)
{
    if (m_audioPlayer == player)
        return;
    m_audioPlayer = player;
    emit collaboratorsChanged();
}

// Loading applies only while there are no episodes, so a refresh keeps the present rows on screen.
// It also goes before an error, whereas an error hides a filled list.
EpisodesView::StateArea EpisodesView::stateArea() const
{
    const bool empty = !m_store || m_store->episodes().isEmpty();
    if (empty && m_store && (m_store->isLoadingEpisodes() || m_store->isLoadingPodcasts()))
        return StateArea::Loading;
    if (m_errorMessage)
        return StateArea::Error;
    return empty ? StateArea::Empty : StateArea::List;
}

bool EpisodesView::isLoadingMoreEpisodes() const
{
    return m_store && m_store->isLoadingMoreEpisodes();
}

void EpisodesView::setShowingCreateSheet(bool showing)
{
    if (m_showingCreateSheet == showing)
        return;
    m_showingCreateSheet = showing;
    emit showingCreateSheetChanged();
}

QString EpisodesView::betaNotice()
{
    return QStringLiteral("Under construction");
}

QString EpisodesView::supportEmail()
{
    return Configuration::supportEmail();
}

void EpisodesView::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void EpisodesView::setSelectedEpisode(std::optional<EpisodeItem> episode)
{
    if (m_selectedEpisode == episode)
        return;
    m_selectedEpisode = std::move(episode);
    emit selectedEpisodeChanged();
}

// Refresh

void EpisodesView::requestRefresh()
{
    setErrorMessage(std::nullopt);
    Log::line(tag, QStringLiteral("Refresh requested"));
    refresh();
}

QCoro::Task<> EpisodesView::refresh()
{
    QPointer<EpisodesView> self(this);
    QPointer<ContentStore> store = m_store;
    if (!store)
        co_return;
    // Paging starts over from the first page. The flag must be raised again too, or
    // loadMoreIfNeeded would stay stopped after an earlier run had reached the end.
    store->setEpisodesOffset(0);
    store->setHasMoreEpisodes(true);
    // Only this refresh's own failures count: the store keeps an older error until a content
    // load clears it, and a load skipped as already running reports nothing.
    std::optional<QString> failure;
    // The wait is evaluated first and the store tested after it, since it may be destroyed in
    // between. The local pointer is used because the page, and m_store with it, may be gone as
    // well.
    if (co_await store->loadEpisodes(true) == ContentStore::LoadOutcome::Failed && store)
        failure = store->errorMessage();
    if (!store)
        co_return;
    // Podcasts are loaded even when the episodes failed. If both fail, this later message replaces
    // the first.
    if (co_await store->loadPodcasts(true) == ContentStore::LoadOutcome::Failed && store)
        failure = store->errorMessage();
    if (self && failure)
        self->setErrorMessage(failure);
}

// Paging

void EpisodesView::loadMoreIfNeeded(int index, int threshold)
{
    // With 20 episodes and a threshold of 3, rows 17 to 19 go on and row 16 returns. A list no
    // longer than the threshold lets its first row ask.
    if (!m_store || index < m_store->episodes().size() - threshold)
        return;
    if (!m_store->hasMoreEpisodes() || m_store->isLoadingMoreEpisodes())
        return;
    m_store->loadMoreEpisodes();
}

// Creating, deleting and the sheets

void EpisodesView::createEpisodeTapped()
{
    Log::line(tag, QStringLiteral("Create Episode tapped"));
    setShowingCreateSheet(true);
}

void EpisodesView::handleCreated(const EpisodeItem& episode)
{
    if (m_store)
        m_store->addEpisode(episode);
    setShowingCreateSheet(false);
}

void EpisodesView::handleDeleted(const EpisodeItem& episode)
{
    if (m_store)
        m_store->removeEpisode(episode.id);
    // A delete that ends after another episode's sheet opened leaves that sheet alone.
    if (m_selectedEpisode && m_selectedEpisode->id == episode.id)
        setSelectedEpisode(std::nullopt);
}

void EpisodesView::selectEpisode(int index)
{
    // The index comes from QML and may be outdated, so it is checked against the model's rows,
    // which are what was clicked.
    if (index >= 0 && index < m_episodes.episodes().size())
        setSelectedEpisode(m_episodes.episodes().at(index));
}

void EpisodesView::dismissDetailSheet()
{
    setSelectedEpisode(std::nullopt);
}

EpisodeDetailSheet* EpisodesView::makeDetailSheet()
{
    if (!m_selectedEpisode)
        return nullptr;
    auto* sheet = new EpisodeDetailSheet(*m_selectedEpisode, this, m_api, m_audioPlayer);
    // The sheet is created without a parent and handed to the QML engine, which deletes it once
    // nothing there refers to it. Page code must not keep or delete it.
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::JavaScriptOwnership);
    return sheet;
}

CreateEpisodeSheet* EpisodesView::makeCreateSheet()
{
    auto* sheet = new CreateEpisodeSheet(this, m_store, m_api);
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::JavaScriptOwnership);
    return sheet;
}

// Generation

void EpisodesView::startPodcastGeneration(const EpisodeItem& episode)
{
    // Each episode has at most one run; runs for different episodes keep their own marks.
    if (m_generatingPodcastFor.contains(episode.id))
        return;
    // The mark goes in before the call because the coroutine runs at once up to its first wait.
    // Without an API it fails before returning, and a mark set afterwards would never be removed.
    m_generatingPodcastFor.insert(episode.id);
    emit generatingChanged();
    generatePodcast(episode);
}

// The episode is taken by value so that the coroutine has its own copy; a reference could dangle
// once the caller has returned.
QCoro::Task<> EpisodesView::generatePodcast(EpisodeItem episode)
{
    QPointer<EpisodesView> self(this);
    QPointer<APIService> api = m_api;
    std::optional<GeneratePodcastResponse> reply;
    try {
        // Throwing here sends a missing API down the same path as a failed request, so the mark is
        // removed in both cases.
        if (!api)
            throw APIError::invalidResponse();
        reply = co_await api->generatePodcast(episode.id, podcastStyle, podcastDuration, primaryHost, secondaryHost);
    } catch (const APIError& error) {
        if (self)
            self->handleGenerationFailure(episode.id, error);
        co_return;
    }
    // The reply is set here, since the failure path has already ended the coroutine.
    if (self)
        co_await self->pollPodcastStatus(reply->podcastId, episode.id);
}

QCoro::Task<> EpisodesView::pollPodcastStatus(QString podcastId, QString episodeId)
{
    QPointer<EpisodesView> self(this);
    // Taken before the first wait, because the member can't be read once the page is gone. The
    // scheduler itself must outlive the polling.
    Scheduler& scheduler = m_scheduler;
    for (int attempts = 0; attempts < maxPollAttempts; ++attempts) {
        co_await scheduler.sleep(pollIntervalMs);
        if (!self || !self->m_api)
            co_return;
        QPointer<APIService> api = self->m_api;
        try {
            const PodcastDetailResponse detail = co_await api->fetchPodcastDetail(podcastId);
            if (!self)
                co_return;
            if (isEndStatus(detail.podcast.status)) {
                // The mark goes first, so the row stops showing a running generation without
                // waiting for the podcasts to reload.
                self->finishGeneration(episodeId);
                if (QPointer<ContentStore> store = self->m_store)
                    co_await store->loadPodcasts(true);
                co_return;
            }
        } catch (const APIError& error) {
            if (!self)
                co_return;
            // A failed request uses up one attempt and the loop goes on, so a passing network
            // error doesn't end the run.
            Log::line(tag, QStringLiteral("Poll error: ") + error.debugDescription());
        }
    }
    // After 60 attempts, at least 300 seconds of waiting, the page stops following and frees the
    // episode for a new run. The backend is not told to stop.
    if (self)
        self->finishGeneration(episodeId);
}

// The failure is only logged; the page's error message stays as it was.
void EpisodesView::handleGenerationFailure(const QString& episodeId, const APIError& error)
{
    finishGeneration(episodeId);
    Log::line(tag, QStringLiteral("Generation failed: ") + error.debugDescription());
}

void EpisodesView::finishGeneration(const QString& episodeId)
{
    // Removing an id that isn't there emits nothing, so calling this twice is harmless.
    if (m_generatingPodcastFor.remove(episodeId))
        emit generatingChanged();
}

// Playback

void EpisodesView::playPodcastWithId(const QString& podcastId)
{
    if (!m_store)
        return;
    for (const PodcastItem& podcast : m_store->podcasts()) {
        if (podcast.id == podcastId)
            return playPodcast(m_audioPlayer, podcast);
    }
}

void EpisodesView::playPodcast(AudioPlayerService* player, const PodcastItem& podcast)
{
    // The player plays stored audio, which has an id of its own.
    if (podcast.audio && player)
        player->play(podcast.audio->id, true);
}
