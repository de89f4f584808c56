#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// How long ago `from` was, as list rows show it: "Just now" under a minute (and for any moment
// in the future), then whole minutes, hours, days or weeks followed by " ago" ("1 minute ago",
// "3 weeks ago"), and from 30 days on the date alone in the user's locale, with an abbreviated
// month and the year, as of `now`. A list works its texts out against one reading of the clock,
// and the preview of one of its items against the same, so that both say the same.
QString relativeTimeString(const QDateTime& from, const QDateTime& now);
// As of the scheduler's clock now.
QString relativeTimeString(const QDateTime& from);

// The same for a stored ISO 8601 date and time (with or without a fraction of a second); empty
// when there is none or it cannot be read.
QString relativeTimeString(const std::optional<QString>& iso8601, const QDateTime& now);
QString relativeTimeString(const std::optional<QString>& iso8601);
