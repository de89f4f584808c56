#pragma once

#include <QString>
#include <optional>

#include "models/EpisodeItem.h"

// What an episode's card shows in its header. The same wording serves every count, 1 included,
// and numbers are written without grouping.
class EpisodeRow {
public:
    // The title, "Untitled Episode" without one.
    static QString title(const EpisodeItem& episode);
    static qsizetype sourceCount(const EpisodeItem& episode);
    static QString sourcesText(const EpisodeItem& episode);
    // "<n> words"; none without a word count. Sources and library items read the same way.
    static std::optional<QString> wordsText(std::optional<qint64> wordCount);
};
