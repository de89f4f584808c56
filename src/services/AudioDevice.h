#pragma once

#include <QString>

// A microphone the user can choose; `id` is what `selectedMicrophoneId` stores.
struct AudioDevice {
    QString id;
    QString name;
    // As the sound server reports them; empty when it does not know.
    QString bus;
    QString formFactor;

    bool operator==(const AudioDevice&) const = default;
};
