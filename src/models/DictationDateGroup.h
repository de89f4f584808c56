#pragma once

#include <QDateTime>
#include <QList>

#include "models/DictationHistoryItem.h"

// One day of the shown history: `date` is the start of that day in local time (and the group's
// identity); `items` holds that day's dictations, newest first.
struct DictationDateGroup {
    QDateTime date;
    QList<DictationHistoryItem> items;

    bool operator==(const DictationDateGroup&) const = default;
};
