#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "services/APIService.h"
#include "services/AudioPlayerService.h"
#include "models/EpisodeDetailResponse.h"
#include "models/EpisodeItem.h"

class EpisodesView;

// The sheet of one episode: its sources and podcasts as the backend has them when the sheet
// comes on screen, the request for a new podcast (handed to the page, which follows it), and the
// episode's deletion after a confirmation. Whether a generation runs is read from the page.
//
// A delete that ends after the sheet closed still tells the page: the request holds the page,
// and reaches the sheet only while it exists.
class EpisodeDetailSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(EpisodeDetailSheetModel)
    QML_UNCREATABLE("Made by the Podcasts page for its selected episode")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY detailChanged)
    Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY detailChanged)
    Q_PROPERTY(QString sourcesHeading READ sourcesHeading NOTIFY detailChanged)
    Q_PROPERTY(QVariantList sources READ sources NOTIFY detailChanged)
    Q_PROPERTY(bool hasPodcasts READ hasPodcasts NOTIFY detailChanged)
    Q_PROPERTY(QString podcastsHeading READ podcastsHeading NOTIFY detailChanged)
    Q_PROPERTY(QVariantList podcasts READ podcasts NOTIFY detailChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(bool showingDeleteConfirm READ showingDeleteConfirm WRITE setShowingDeleteConfirm NOTIFY showingDeleteConfirmChanged)
    Q_PROPERTY(QString selectedDuration READ selectedDuration WRITE setSelectedDuration NOTIFY selectedDurationChanged)
    Q_PROPERTY(QString selectedStyle READ selectedStyle WRITE setSelectedStyle NOTIFY selectedStyleChanged)
    Q_PROPERTY(QStringList durations READ durations CONSTANT)
    Q_PROPERTY(QStringList styles READ styles CONSTANT)

public:
    EpisodeDetailSheet(EpisodeItem episode, EpisodesView* page, APIService* api, AudioPlayerService* player,
                       QObject* parent = nullptr);

    const EpisodeItem& episode() const { return m_episode; }
    QString title() const;
    bool isLoading() const { return m_isLoading; }
    const std::optional<EpisodeDetailResponse>& detail() const { return m_detail; }
    bool hasDetail() const { return m_detail.has_value(); }
    QString sourcesHeading() const;
    // Each source as {id, title, wordsText ("" without a count)}.
    QVariantList sources() const;
    bool hasPodcasts() const { return m_detail && !m_detail->podcasts.isEmpty(); }
    QString podcastsHeading() const;
    QVariantList podcasts() const;
    bool isGenerating() const;
    bool showingDeleteConfirm() const { return m_showingDeleteConfirm; }
    void setShowingDeleteConfirm(bool showing);
    QString selectedDuration() const { return m_selectedDuration; }
    void setSelectedDuration(const QString& duration);
    QString selectedStyle() const { return m_selectedStyle; }
    void setSelectedStyle(const QString& style);
    static QStringList durations();
    static QStringList styles();
    // A picker's label for one of its values: the first letter capitalised.
    Q_INVOKABLE static QString capitalized(const QString& value);

    // Started when the sheet comes on screen.
    Q_INVOKABLE void appear() { loadDetail(); }
    QCoro::Task<> loadDetail();
    // The "Generate Podcast" button.
    Q_INVOKABLE void generate();
    // The confirmation's "Delete".
    Q_INVOKABLE void confirmDelete() { deleteEpisode(); }
    QCoro::Task<> deleteEpisode();
    // A generated podcast's play button; nothing for one without an audio record.
    Q_INVOKABLE void playPodcastAt(int index);

signals:
    void detailChanged();
    void isGeneratingChanged();
    void showingDeleteConfirmChanged();
    void selectedDurationChanged();
    void selectedStyleChanged();
    // Closes the sheet.
    void dismiss();

private:
    EpisodeItem m_episode;
    QPointer<EpisodesView> m_page;
    QPointer<APIService> m_api;
    QPointer<AudioPlayerService> m_player;
    std::optional<EpisodeDetailResponse> m_detail;
    bool m_isLoading = true;
    bool m_showingDeleteConfirm = false;
    QString m_selectedDuration = QStringLiteral("medium");
    QString m_selectedStyle = QStringLiteral("conversational");
};
