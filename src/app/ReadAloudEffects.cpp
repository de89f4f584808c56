/*
 * Sits between the read-aloud engine, which only emits requests, and the objects that play audio
 * or fetch speech. Playback requests go to one output for reads and another for previews, and
 * their item signals return to the engine. Speech requests run as coroutines that end in an
 * arrived or failed call carrying the request's own tag. While the engine speaks, a timer also
 * feeds it the read's position.
 */
#include "app/ReadAloudEffects.h"

#include <QPointer>

#include "platform/SpeechOutput.h"
#include "services/APIError.h"
#include "services/InstantTTSService.h"

// Connections made with this as context end with this object; those joining the engine directly to
// an output last as long as both of them do.
ReadAloudEffects::ReadAloudEffects(InstantTTSService& engine, SpeechOutput& reads, SpeechOutput& previews,
                                   SpeechRequest speech, QObject* parent)
    : QObject(parent), m_engine(engine), m_reads(reads), m_previews(previews), m_speech(std::move(speech))
{
    // The rate is set before the item starts, so a read asked for at 1.5 does not begin at the
    // rate left by the previous one.
    connect(&engine, &InstantTTSService::playRequested, this, [this](const QUrl& url, double rate) {
        m_reads.setRate(rate);
        m_reads.playNow(url);
    });
    connect(&engine, &InstantTTSService::playNextRequested, &reads, &SpeechOutput::playNext);
    connect(&engine, &InstantTTSService::loadRequested, &reads, &SpeechOutput::load);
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
    connect(&engine, &InstantTTSService::speechRequested, this,
            [this](const ChunkRequest& request, const QString& text, const std::optional<QString>& voiceId,
                   const std::optional<VoiceSettings>& settings) {
                // The request is captured by value because the reply comes after the signal's
                // arguments are gone. The returned task is dropped on purpose: a QCoro task runs
                // on without its handle.
                requestSpeech(text, voiceId, settings,
                              [this, request](const QUrl& url) { m_engine.chunkSpeechArrived(request, url); },
                              [this, request](const QString& failure) { m_engine.chunkSpeechFailed(request, failure); });
            });

    connect(&engine, &InstantTTSService::previewSpeechRequested, this,
            [this](quint64 preview, const QString& voiceId, const QString& text, const VoiceSettings& settings) {
                requestSpeech(text, voiceId, settings,
                              [this, preview](const QUrl& url) { m_engine.previewSpeechArrived(preview, url); },
                              [this, preview](const QString& failure) { m_engine.previewSpeechFailed(preview, failure); });
            });
    // Previews always sound at the normal rate.
    connect(&engine, &InstantTTSService::previewPlayRequested, &previews, &SpeechOutput::playNow);
    connect(&engine, &InstantTTSService::previewStopRequested, &previews, &SpeechOutput::stop);
    connect(&previews, &SpeechOutput::itemFinished, &engine, &InstantTTSService::previewItemFinished);
    connect(&previews, &SpeechOutput::itemFailed, &engine, &InstantTTSService::previewItemFailed);
}

// The engine tells from the request's tag whether a reply is still wanted; here every reply is
// handed over, unless the effects are gone.
QCoro::Task<> ReadAloudEffects::requestSpeech(QString text, std::optional<QString> voiceId,
                                              std::optional<VoiceSettings> settings,
                                              std::function<void(const QUrl&)> arrived,
                                              std::function<void(const QString&)> failed)
{
    // This object may be destroyed during the wait, and both callbacks hold a plain this, so the
    // pointer is checked before either is called. The parameters are taken by value to stay valid
    // across the wait.
    QPointer<ReadAloudEffects> self(this);
    std::optional<QUrl> url;
    QString failure;
    try {
        url = co_await m_speech(std::move(text), std::move(voiceId), std::move(settings));
    } catch (const APIError& error) {
        failure = error.text();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Success is judged by the address, not by the message, so an exception with an empty text
    // still counts as a failure.
    if (url)
        arrived(*url);
    else
        failed(failure);
}

// The position is read while something is being read, every 0.25 s.
void ReadAloudEffects::followProgress()
{
    Scheduler& scheduler = Scheduler::shared();
    // A nonzero m_progress means the timer runs. Speaking with 0 starts it, a repeated signal
    // while speaking matches neither branch, and the end of speaking cancels it.
    if (m_engine.isSpeaking() && !m_progress) {
        m_progress = scheduler.repeat(progressIntervalMs, this, [this] {
            m_engine.outputProgress(m_reads.currentTime(), m_reads.duration());
        });
    } else if (!m_engine.isSpeaking() && m_progress) {
        scheduler.cancel(m_progress);
        // Back to 0, or the next read would find a timer id and start no timer.
        m_progress = 0;
    }
}
