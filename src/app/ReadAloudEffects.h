#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

#include "foundation/Scheduler.h"
#include "models/VoiceSettings.h"

class InstantTTSService;
class SpeechOutput;

// Carries out what the read-aloud engine decides: its intents go to the two speech outputs
// (reads and voice previews) and to the backend's speech request (chunks and previews alike),
// and what those report, with
// the read's position every 0.25 s, goes back to it.
class ReadAloudEffects : public QObject {
    Q_OBJECT

public:
    // Speech for a text: the audio's address, or an exception whose text is shown.
    using SpeechRequest = std::function<QCoro::Task<QUrl>(QString text, std::optional<QString> voiceId,
                                                          std::optional<VoiceSettings> settings)>;
    static constexpr qint64 progressIntervalMs = 250;

    ReadAloudEffects(InstantTTSService& engine, SpeechOutput& reads, SpeechOutput& previews, SpeechRequest speech,
                     QObject* parent = nullptr);

private:
    QCoro::Task<> requestSpeech(QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings,
                                std::function<void(const QUrl&)> arrived, std::function<void(const QString&)> failed);
    void followProgress();

    InstantTTSService& m_engine;
    SpeechOutput& m_reads;
    SpeechOutput& m_previews;
    SpeechRequest m_speech;
    Scheduler::TimerId m_progress = 0;
};
