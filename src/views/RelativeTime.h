#pragma once

#include <QDateTime>
#include <QString>

// How long ago `from` was, as list rows show it: "Just now" under a minute (and for any moment
// in the future), then whole minutes, hours, days or weeks followed by " ago" ("1 minute ago",
// "3 weeks ago"), and from 30 days on the date alone in the user's locale, with an abbreviated
// month and the year. "Now" is the scheduler's clock.
QString relativeTimeString(const QDateTime& from);
