#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "models/DictationSyncItem.h"
#include "models/WireCoding.h"

// The body that uploads local history items the backend does not have yet.
struct DictationSyncRequest : WireRecord<DictationSyncRequest> {
    QList<DictationSyncItem> dictations;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("dictations", record.dictations);
    }

    bool operator==(const DictationSyncRequest&) const = default;
};
