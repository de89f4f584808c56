/*
 * Copies the voice parameters out of the settings and turns them into JSON.
 */
#include "models/VoiceSettings.h"

#include "models/AppSettings.h"

VoiceSettings VoiceSettings::fromSettings(const AppSettings& settings)
{
    // Filled by position, so this order must match the order of the fields; swapping two doubles
    // would still compile.
    return {settings.voiceStability(), settings.voiceSimilarityBoost(), settings.voiceStyle(),
            settings.voiceSpeakerBoost(), settings.voiceSpeed()};
}

QJsonObject VoiceSettings::toJson() const
{
    return {
        {QLatin1String("stability"), stability},
        {QLatin1String("similarity_boost"), similarityBoost},
        {QLatin1String("style"), style},
        {QLatin1String("use_speaker_boost"), useSpeakerBoost},
        {QLatin1String("speed"), speed},
    };
}
