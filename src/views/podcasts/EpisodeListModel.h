#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>

#include "models/EpisodeItem.h"
#include "models/ListChange.h"
#include "models/PodcastItem.h"
#include "views/RowPreviews.h"

class ContentStore;

// The Podcasts page's rows: the store's episodes in its order, each with the podcasts generated
// for it and whether a generation for it runs. The store's changes arrive as diffs, so rows on
// screen stay put while a page is appended or an episode removed.
class EpisodeListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        EpisodeIdRole = Qt::UserRole + 1,
        TitleRole,
        SourcesTextRole,
        WordsTextRole, // "" without a word count
        IsGeneratingRole,
        PodcastsRole, // list of maps, see PodcastRow::toVariant
    };

    explicit EpisodeListModel(QObject* parent = nullptr);

    // Follows `store` from now on; null empties the list.
    void setStore(ContentStore* store);
    // The episodes whose generation runs.
    void setGenerating(const QSet<QString>& ids);

    // The podcasts of each episode id, in the list's order. A podcast without an episode id is
    // under none; one whose episode is not listed is never looked up.
    static QHash<QString, QList<PodcastItem>> groupByEpisode(const QList<PodcastItem>& podcasts);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<EpisodeItem>& episodes() const { return m_episodes; }
    QList<PodcastItem> podcastsOf(const QString& episodeId) const { return m_podcastsByEpisode.value(episodeId); }

private:
    void applyEpisodes(const ListChange& change);
    void regroupPodcasts();
    // What a row shows as the episode's title: the start of it.
    static QString titleOf(const EpisodeItem& episode);
    void announceRows(const QList<int>& roles);

    QPointer<ContentStore> m_store;
    QList<EpisodeItem> m_episodes;
    RowPreviews m_titles;
    QHash<QString, QList<PodcastItem>> m_podcastsByEpisode;
    QSet<QString> m_generating;
};
