#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include "models/PodcastItem.h"

// What a generated podcast's row shows: who speaks, how long it runs and what stands at its end.
// The row itself has no state; its owner decides what a play does.
class PodcastRow {
public:
    // What stands at the end of the row.
    enum class EndElement { Play, Spinner, Status };

    // The two hosts' names, "Host 1" and "Host 2" standing in for an unknown one.
    static QString hostsText(const PodcastItem& podcast);
    // "m:ss" (minutes not folded into hours); none without a length, or with a negative one,
    // which no recording has.
    static std::optional<QString> lengthText(const PodcastItem& podcast);
    static EndElement endElement(const PodcastItem& podcast);
    // The status as the backend sent it, "unknown" without one.
    static QString statusText(const PodcastItem& podcast);
    // The play button's name, which tells one row's button from the others by the podcast's
    // title, or its hosts where it has none.
    static QString playName(const PodcastItem& podcast);
    // Everything the row's view reads, by name.
    static QVariantMap toVariant(const PodcastItem& podcast);
};
