/*
 * Carries a transcription's raw and rewritten text with an optional duration, and lists their JSON
 * keys in one coding function.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "models/WireCoding.h"

// The transcription of one dictation recording. `polishedText` is what gets pasted.
struct DictationResult : WireRecord<DictationResult> {
    QString rawTranscript;
    QString polishedText;
    // Kept optional so that an absent duration differs from one of zero.
    std::optional<qint64> durationMs;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("rawTranscript", record.rawTranscript);
        coder("polishedText", record.polishedText);
        coder("durationMs", record.durationMs);
    }

    bool operator==(const DictationResult&) const = default;
};
