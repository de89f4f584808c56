#pragma once

#include <QJsonObject>

class AppSettings;

// The voice parameters of a speech request, taken from the settings as they are when it is
// prepared (a later change of a setting reaches only requests built after it).
struct VoiceSettings {
    double stability = 0;
    double similarityBoost = 0;
    double style = 0;
    bool useSpeakerBoost = false;
    double speed = 0;

    static VoiceSettings fromSettings(const AppSettings& settings);

    // The "voiceSettings" object of the instant speech request; its keys are the backend's
    // snake_case ones ("similarity_boost", "use_speaker_boost").
    QJsonObject toJson() const;

    bool operator==(const VoiceSettings&) const = default;
};
