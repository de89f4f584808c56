/*
 * Words an episode's header from its optional fields, with a fallback for a missing title.
 */
#include "views/podcasts/EpisodeRow.h"

QString EpisodeRow::title(const EpisodeItem& episode)
{
    return episode.title.value_or(QStringLiteral("Untitled Episode"));
}

qsizetype EpisodeRow::sourceCount(const EpisodeItem& episode)
{
    // Missing metadata and a missing id list both count as 0, so the card then reads "0 sources".
    return episode.metadata && episode.metadata->sourceIds ? episode.metadata->sourceIds->size() : 0;
}

QString EpisodeRow::sourcesText(const EpisodeItem& episode)
{
    return QString::number(sourceCount(episode)) + QStringLiteral(" sources");
}

std::optional<QString> EpisodeRow::wordsText(std::optional<qint64> wordCount)
{
    if (!wordCount)
        return std::nullopt;
    return QString::number(*wordCount) + QStringLiteral(" words");
}
