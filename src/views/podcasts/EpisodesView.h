#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "services/APIService.h"
#include "services/AudioPlayerService.h"
#include "services/ContentStore.h"
#include "models/EpisodeItem.h"
#include "models/PodcastItem.h"
#include "views/podcasts/CreateEpisodeSheet.h"
#include "views/podcasts/EpisodeDetailSheet.h"
#include "views/podcasts/EpisodeListModel.h"

class APIError;
class Scheduler;

// The Podcasts page: the store's episodes with their podcasts, paged as rows come on screen, an
// episode's detail sheet, podcast generation followed until the backend reports its end, and
// playback through the library player. The lists and their loading state are the store's; the
// page keeps only what it shows beside them.
//
// A generation is one task per episode that outlives sheets and page switches; after every wait
// it checks that the page still exists and ends quietly when it does not (sign-out).
class EpisodesView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(EpisodesViewModel)
    Q_PROPERTY(ContentStore* store READ store WRITE setStore NOTIFY collaboratorsChanged)
    Q_PROPERTY(APIService* api READ api WRITE setApi NOTIFY collaboratorsChanged)
    Q_PROPERTY(AudioPlayerService* audioPlayer READ audioPlayer WRITE setAudioPlayer NOTIFY collaboratorsChanged)
    Q_PROPERTY(EpisodeListModel* episodes READ episodes CONSTANT)
    Q_PROPERTY(StateArea stateArea READ stateArea NOTIFY stateAreaChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageOrEmpty NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isLoadingMoreEpisodes READ isLoadingMoreEpisodes NOTIFY stateAreaChanged)
    Q_PROPERTY(bool showingCreateSheet READ showingCreateSheet WRITE setShowingCreateSheet NOTIFY showingCreateSheetChanged)
    Q_PROPERTY(bool showingDetailSheet READ showingDetailSheet NOTIFY selectedEpisodeChanged)
    Q_PROPERTY(QString selectedEpisodeId READ selectedEpisodeId NOTIFY selectedEpisodeChanged)
    Q_PROPERTY(QString betaNotice READ betaNotice CONSTANT)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)

public:
    enum class StateArea { Loading, Error, List, Empty };
    Q_ENUM(StateArea)

    // How many rows from the end of the loaded list a row must be to ask for the next page.
    static constexpr int pagingThreshold = 3;
    // Status polling: the wait before each request, and how many requests at most.
    static constexpr qint64 pollIntervalMs = 5000;
    static constexpr int maxPollAttempts = 60;

    // The shared scheduler; the collaborators come from the properties.
    explicit EpisodesView(QObject* parent = nullptr);
    EpisodesView(Scheduler& scheduler, QObject* parent = nullptr);
    ~EpisodesView() override;

    ContentStore* store() const { return m_store; }
    void setStore(ContentStore* store);
    APIService* api() const { return m_api; }
    void setApi(APIService* api);
    AudioPlayerService* audioPlayer() const { return m_audioPlayer; }
    void setAudioPlayer(AudioPlayerService* player);
    EpisodeListModel* episodes() { return &m_episodes; }

    StateArea stateArea() const;
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    QString errorMessageOrEmpty() const { return m_errorMessage.value_or(QString()); }
    bool isLoadingMoreEpisodes() const;
    bool showingCreateSheet() const { return m_showingCreateSheet; }
    void setShowingCreateSheet(bool showing);
    const std::optional<EpisodeItem>& selectedEpisode() const { return m_selectedEpisode; }
    bool showingDetailSheet() const { return m_selectedEpisode.has_value(); }
    QString selectedEpisodeId() const { return m_selectedEpisode ? m_selectedEpisode->id : QString(); }
    // The episodes whose podcast generation runs.
    const QSet<QString>& generatingPodcastFor() const { return m_generatingPodcastFor; }
    Q_INVOKABLE bool isGenerating(const QString& episodeId) const { return m_generatingPodcastFor.contains(episodeId); }
    static QString betaNotice();
    static QString supportEmail();

    // The header menu's "Refresh" and the error state's "Retry".
    Q_INVOKABLE void requestRefresh();
    QCoro::Task<> refresh();
    // A row at `index` came on screen.
    Q_INVOKABLE void loadMoreIfNeeded(int index, int threshold = pagingThreshold);
    // The header menu's "Create Episode".
    Q_INVOKABLE void createEpisodeTapped();
    void handleCreated(const EpisodeItem& episode);
    void handleDeleted(const EpisodeItem& episode);
    // A row's header was clicked: its detail sheet opens.
    Q_INVOKABLE void selectEpisode(int index);
    Q_INVOKABLE void dismissDetailSheet();
    // The sheets for what the page shows now; QML owns them.
    Q_INVOKABLE EpisodeDetailSheet* makeDetailSheet();
    Q_INVOKABLE CreateEpisodeSheet* makeCreateSheet();
    // Ignored while a generation for the episode runs.
    void startPodcastGeneration(const EpisodeItem& episode);
    QCoro::Task<> generatePodcast(EpisodeItem episode);
    QCoro::Task<> pollPodcastStatus(QString podcastId, QString episodeId);
    void handleGenerationFailure(const QString& episodeId, const APIError& error);
    // Plays the podcast's stored audio; nothing for one without an audio record.
    Q_INVOKABLE void playPodcastWithId(const QString& podcastId);
    static void playPodcast(AudioPlayerService* player, const PodcastItem& podcast);

signals:
    void collaboratorsChanged();
    void stateAreaChanged();
    void errorMessageChanged();
    void showingCreateSheetChanged();
    void selectedEpisodeChanged();
    void generatingChanged();

private:
    void setErrorMessage(std::optional<QString> message);
    void setSelectedEpisode(std::optional<EpisodeItem> episode);
    void finishGeneration(const QString& episodeId);

    Scheduler& m_scheduler;
    QPointer<ContentStore> m_store;
    QPointer<APIService> m_api;
    QPointer<AudioPlayerService> m_audioPlayer;
    EpisodeListModel m_episodes;
    std::optional<QString> m_errorMessage;
    std::optional<EpisodeItem> m_selectedEpisode;
    bool m_showingCreateSheet = false;
    QSet<QString> m_generatingPodcastFor;
};
