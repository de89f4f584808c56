#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "models/ServerDictation.h"
#include "models/WireCoding.h"

// One page of the user's dictation history on the backend; unlike the other pages, its counts
// are required.
struct DictationListResponse : WireRecord<DictationListResponse> {
    QList<ServerDictation> dictations;
    qint64 count = 0;
    qint64 offset = 0;
    qint64 limit = 0;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("dictations", record.dictations);
        coder("count", record.count);
        coder("offset", record.offset);
        coder("limit", record.limit);
    }

    bool operator==(const DictationListResponse&) const = default;
};
