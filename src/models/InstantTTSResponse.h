#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "models/WireCoding.h"

// The reply of the instant speech request: where the generated audio is.
struct InstantTTSResponse : WireRecord<InstantTTSResponse> {
    QString audioUrl;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("audioUrl", record.audioUrl);
    }

    bool operator==(const InstantTTSResponse&) const = default;
};
