#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "models/VoiceGender.h"

// One read-aloud voice of the speech service. `id` is what speech requests send and what
// `preferredVoiceId` stores.
struct VoiceOption {
    QString id;
    QString name;
    QString description;
    VoiceGender gender = VoiceGender::Female;
    QString accent;
    QString useCase;
    QString previewText;

    bool operator==(const VoiceOption&) const = default;

    // The catalogue, in the order the voice list shows it; the first is the default voice.
    static const QList<VoiceOption>& allVoices();
    // The catalogue voice with exactly this id; there is deliberately no fallback voice.
    static std::optional<VoiceOption> voice(const QString& id);
};
