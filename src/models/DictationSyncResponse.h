/*
 * Carries two counts and a message from the reply, mapped to their JSON keys by one coding
 * function.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "models/WireCoding.h"

// The reply of the dictation sync request.
struct DictationSyncResponse : WireRecord<DictationSyncResponse> {
    // Both counts start at zero, so a default-constructed record has defined values.
    qint64 synced = 0;
    qint64 skipped = 0;
    QString message;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("synced", record.synced);
        coder("skipped", record.skipped);
        coder("message", record.message);
    }

    bool operator==(const DictationSyncResponse&) const = default;
};
