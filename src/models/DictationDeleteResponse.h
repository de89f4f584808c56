#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "models/WireCoding.h"

// The reply of the deletion of the user's whole dictation history on the backend.
struct DictationDeleteResponse : WireRecord<DictationDeleteResponse> {
    qint64 deleted = 0;
    QString message;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("deleted", record.deleted);
        coder("message", record.message);
    }

    bool operator==(const DictationDeleteResponse&) const = default;
};
