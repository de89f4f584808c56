#include "app/ReadAloudEffects.h"

#include <QPointer>

#include "platform/SpeechOutput.h"
#include "services/APIError.h"
#include "services/InstantTTSService.h"

ReadAloudEffects::ReadAloudEffects(InstantTTSService& engine, SpeechOutput& reads, SpeechOutput& previews,
                                   SpeechRequest speech, QObject* parent)
    : QObject(parent), m_engine(engine), m_reads(reads), m_previews(previews), m_speech(std::move(speech))
{
    connect(&engine, &InstantTTSService::playRequested, this, [this](const QUrl& url, double rate) {
        m_reads.setRate(rate);
        m_reads.playNow(url);
    });
    connect(&engine, &InstantTTSService::pauseRequested, &reads, &SpeechOutput::pause);
    connect(&engine, &InstantTTSService::resumeRequested, this, [this](double rate) {
        m_reads.setRate(rate);
        m_reads.resume();
    });
    connect(&engine, &InstantTTSService::rateRequested, &reads, &SpeechOutput::setRate);
    connect(&engine, &InstantTTSService::stopRequested, &reads, &SpeechOutput::stop);
    connect(&reads, &SpeechOutput::itemStarted, &engine, &InstantTTSService::outputItemStarted);
    connect(&reads, &SpeechOutput::itemFinished, &engine, &InstantTTSService::outputItemFinished);
    connect(&reads, &SpeechOutput::itemFailed, &engine, &InstantTTSService::outputItemFailed);
    connect(&engine, &InstantTTSService::isSpeakingChanged, this, &ReadAloudEffects::followProgress);

    connect(&engine, &InstantTTSService::previewSpeechRequested, this,
            [this](quint64 preview, const QString& voiceId, const QString& text, const VoiceSettings& settings) {
                requestPreview(preview, voiceId, text, settings);
            });
    // Previews always sound at the normal rate.
    connect(&engine, &InstantTTSService::previewPlayRequested, &previews, &SpeechOutput::playNow);
    connect(&engine, &InstantTTSService::previewStopRequested, &previews, &SpeechOutput::stop);
    connect(&previews, &SpeechOutput::itemFinished, &engine, &InstantTTSService::previewItemFinished);
    connect(&previews, &SpeechOutput::itemFailed, &engine, &InstantTTSService::previewItemFailed);
}

QCoro::Task<> ReadAloudEffects::requestPreview(quint64 preview, QString voiceId, QString text, VoiceSettings settings)
{
    QPointer<ReadAloudEffects> self(this);
    std::optional<QUrl> url;
    QString failure;
    try {
        url = co_await m_speech(text, voiceId, settings);
    } catch (const APIError& error) {
        failure = error.text();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (url)
        m_engine.previewSpeechArrived(preview, *url);
    else
        m_engine.previewSpeechFailed(preview, failure);
}

// The position is read while something is being read, every 0.25 s.
void ReadAloudEffects::followProgress()
{
    Scheduler& scheduler = Scheduler::shared();
    if (m_engine.isSpeaking() && !m_progress) {
        m_progress = scheduler.repeat(progressIntervalMs, this, [this] {
            m_engine.outputProgress(m_reads.currentTime(), m_reads.duration());
        });
    } else if (!m_engine.isSpeaking() && m_progress) {
        scheduler.cancel(m_progress);
        m_progress = 0;
    }
}
