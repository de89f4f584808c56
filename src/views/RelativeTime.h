#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// How long ago `from` was, as list rows show it: "Just now" under a minute (and for any moment
// in the future), then whole minutes, hours, days or weeks followed by " ago" ("1 minute ago",
// "3 weeks ago"), and from 30 days on the date alone in the user's locale, with an abbreviated
// month and the year. "Now" is the scheduler's clock.
QString relativeTimeString(const QDateTime& from);

// The same for a stored ISO 8601 date and time (with or without a fraction of a second); empty
// when there is none or it cannot be read.
QString relativeTimeString(const std::optional<QString>& iso8601);
