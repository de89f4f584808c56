/*
 * Presents the store's episodes to QML as a flat list, keeping its own copy of them beside cached
 * title previews and podcasts grouped by episode id. Setting a store loads all three under one
 * model reset and connects to its signals. From then on episode changes arrive as diffs that
 * become row insertions, removals or resets, while podcast and generation changes only mark
 * existing rows as changed. The episode and title lists are read by the same row number, so they
 * must change together.
 */
#include "views/podcasts/EpisodeListModel.h"

#include "foundation/Text.h"
#include "services/ContentStore.h"
#include "views/podcasts/EpisodeRow.h"
#include "views/podcasts/PodcastRow.h"

EpisodeListModel::EpisodeListModel(QObject* parent) : QAbstractListModel(parent) {}

void EpisodeListModel::setStore(ContentStore* store)
{
    if (m_store == store)
        return;
    // Without this the former store would go on driving the model after the switch.
    if (m_store)
        m_store->disconnect(this);
    m_store = store;
    if (m_store) {
        connect(m_store, &ContentStore::episodesChanged, this, &EpisodeListModel::applyEpisodes);
        connect(m_store, &ContentStore::podcastsChanged, this, &EpisodeListModel::regroupPodcasts);
    }
    beginResetModel();
    m_episodes = m_store ? m_store->episodes() : QList<EpisodeItem>();
    m_titles.reset(m_episodes, &EpisodeListModel::titleOf);
    m_podcastsByEpisode = m_store ? groupByEpisode(m_store->podcasts()) : QHash<QString, QList<PodcastItem>>();
    endResetModel();
}

void EpisodeListModel::setGenerating(const QSet<QString>& ids)
{
    if (m_generating == ids)
        return;
    m_generating = ids;
    announceRows({IsGeneratingRole});
}

QHash<QString, QList<PodcastItem>> EpisodeListModel::groupByEpisode(const QList<PodcastItem>& podcasts)
{
    QHash<QString, QList<PodcastItem>> groups;
    // Appending keeps the incoming order inside each group: p1 for e1, p2 without an episode id
    // and p3 for e1 give e1 the list p1, p3.
    for (const PodcastItem& podcast : podcasts) {
        if (podcast.metadata && podcast.metadata->episodeId)
            groups[*podcast.metadata->episodeId].append(podcast);
    }
    return groups;
}

int EpisodeListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_episodes.size());
}

QVariant EpisodeListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const EpisodeItem& episode = m_episodes.at(index.row());
    switch (role) {
    case EpisodeIdRole:
        return episode.id;
    case TitleRole:
        return m_titles.at(index.row());
    case SourcesTextRole:
        return EpisodeRow::sourcesText(episode);
    case WordsTextRole:
        return EpisodeRow::wordsText(episode.wordCount).value_or(QString());
    case IsGeneratingRole:
        return m_generating.contains(episode.id);
    case PodcastsRole: {
        QVariantList rows;
        for (const PodcastItem& podcast : m_podcastsByEpisode.value(episode.id))
            rows.append(PodcastRow::toVariant(podcast));
        return rows;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> EpisodeListModel::roleNames() const
{
    return {{EpisodeIdRole, "episodeId"},       {TitleRole, "title"},
            {SourcesTextRole, "sourcesText"},   {WordsTextRole, "wordsText"},
            {IsGeneratingRole, "isGenerating"}, {PodcastsRole, "podcasts"}};
}

// The store's list is already changed when this runs, so the model's own copy still holds the old
// rows when the change is announced to views.
void EpisodeListModel::applyEpisodes(const ListChange& change)
{
    const QList<EpisodeItem>& current = m_store->episodes();
    const auto apply = [&] {
        m_episodes = current;
        m_titles.apply(change, current, &EpisodeListModel::titleOf);
    };
    switch (change.kind) {
    case ListChange::Kind::Replaced:
        beginResetModel();
        apply();
        endResetModel();
        return;
    case ListChange::Kind::Appended:
    case ListChange::Kind::InsertedAtFront:
        // Qt needs a last row no smaller than the first, so an empty change must stop here. For
        // first 20 and count 10 the inclusive range is 20 to 29.
        if (change.count <= 0)
            return;
        beginInsertRows({}, int(change.first), int(change.first + change.count - 1));
        apply();
        endInsertRows();
        return;
    case ListChange::Kind::Removed:
        // Runs come last first; each is told against the list as the earlier runs left it.
        if (change.count <= 0)
            return;
        beginRemoveRows({}, int(change.first), int(change.first + change.count - 1));
        // Only this run leaves the model's copy, rather than the store's list being taken over, so
        // the row count falls by exactly the number announced.
        m_episodes.remove(change.first, change.count);
        m_titles.apply(change, current, &EpisodeListModel::titleOf);
        endRemoveRows();
        return;
    }
}

QString EpisodeListModel::titleOf(const EpisodeItem& episode)
{
    return Text::preview(EpisodeRow::title(episode));
}

void EpisodeListModel::regroupPodcasts()
{
    m_podcastsByEpisode = groupByEpisode(m_store->podcasts());
    announceRows({PodcastsRole});
}

void EpisodeListModel::announceRows(const QList<int>& roles)
{
    // An empty list has no first or last index to report.
    if (!m_episodes.isEmpty())
        emit dataChanged(index(0), index(int(m_episodes.size()) - 1), roles);
}
