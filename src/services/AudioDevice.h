#pragma once

#include <QString>

// A microphone the user can choose; `id` is what `selectedMicrophoneId` stores.
struct AudioDevice {
    QString id;
    QString name;

    bool operator==(const AudioDevice&) const = default;
};
