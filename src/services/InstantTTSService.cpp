#include "services/InstantTTSService.h"

#include <cmath>

#include "foundation/Log.h"
#include "models/AppSettings.h"

namespace {
const QString tag = QStringLiteral("InstantTTS");
// What a failed playback says when the decoder gave no reason.
const QString playbackFailed = QStringLiteral("Playback failed");
} // namespace

InstantTTSService::InstantTTSService(const AppSettings* settings, QObject* parent) : QObject(parent), m_settings(settings) {}

void InstantTTSService::speak(const QString& text)
{
    if (text.isEmpty()) {
        Log::line(tag, QStringLiteral("Empty text, ignoring"));
        return;
    }
    // A new read replaces a single audio that is playing.
    if (m_audio) {
        m_audio.reset();
        emit stopRequested();
    }
    m_requested.append(text);
    setCurrentText(text);
    setIsSpeaking(true);
    setIsPaused(false);
}

void InstantTTSService::playAudio(const QUrl& url)
{
    stop();
    m_audio = url;
    setIsSpeaking(true);
    setIsPaused(false);
    setIsLoading(false);
    emit playRequested(url, effectivePlaybackRate());
    Log::line(tag, QStringLiteral("Playing"));
}

void InstantTTSService::pause()
{
    if (!m_isSpeaking || m_isPaused)
        return;
    emit pauseRequested();
    setIsPaused(true);
}

void InstantTTSService::resume()
{
    if (!m_isPaused)
        return;
    emit resumeRequested(effectivePlaybackRate());
    setIsPaused(false);
}

void InstantTTSService::togglePause()
{
    if (m_isPaused)
        resume();
    else if (m_isSpeaking)
        pause();
}

// While paused the output stays suspended (a rate of 0 is never set); resume applies the rate.
void InstantTTSService::toggleSpeedBoost()
{
    setIsSpeedBoosted(!m_isSpeedBoosted);
    if (!m_isPaused)
        emit rateRequested(effectivePlaybackRate());
}

void InstantTTSService::stop()
{
    m_audio.reset();
    emit stopRequested();
    setIsSpeaking(false);
    setIsPaused(false);
    setIsLoading(false);
    setIsSpeedBoosted(false);
    setCurrentText(std::nullopt);
    setError(std::nullopt);
    setCurrentChunk(0);
    setTotalChunks(0);
    setCurrentTime(0);
    setDuration(0);
}

float InstantTTSService::effectivePlaybackRate() const
{
    if (!m_isSpeedBoosted || !m_settings)
        return 1.0f;
    const double multiplier = m_settings->speedBoostMultiplier();
    return std::isfinite(multiplier) && multiplier > 0 ? float(multiplier) : 1.0f;
}

void InstantTTSService::previewVoice(const QString& voiceId, const QString& text, const VoiceSettings& settings)
{
    stopPreview();
    setPreviewingVoiceId(voiceId);
    setIsPreviewPlaying(true);
    emit previewSpeechRequested(++m_preview, voiceId, text, settings);
}

void InstantTTSService::stopPreview()
{
    // A speech reply still under way for the stopped preview is dropped when it arrives.
    ++m_preview;
    m_previewAudio.reset();
    emit previewStopRequested();
    setIsPreviewPlaying(false);
    setPreviewingVoiceId(std::nullopt);
}

void InstantTTSService::outputItemStarted(const QUrl&) {}

void InstantTTSService::outputItemFinished(const QUrl& url)
{
    if (m_audio != url)
        return;
    endSingleAudio();
    Log::line(tag, QStringLiteral("Playback finished"));
}

// An audio that cannot be fetched or played ends like a finished one, and says why.
void InstantTTSService::outputItemFailed(const QUrl& url, const QString& message)
{
    if (m_audio != url)
        return;
    endSingleAudio();
    Log::line(tag, message.isEmpty() ? playbackFailed : playbackFailed + QStringLiteral(": ") + message);
    setError(message.isEmpty() ? playbackFailed : message);
}

void InstantTTSService::outputProgress(double currentTime, double duration)
{
    if (!m_audio)
        return;
    setCurrentTime(currentTime);
    if (duration > 0)
        setDuration(duration);
}

void InstantTTSService::previewSpeechArrived(quint64 preview, const QUrl& url)
{
    if (preview != m_preview)
        return;
    m_previewAudio = url;
    emit previewPlayRequested(url);
}

void InstantTTSService::previewSpeechFailed(quint64 preview, const QString& message)
{
    if (preview != m_preview)
        return;
    stopPreview();
    setError(message);
}

void InstantTTSService::previewItemFinished(const QUrl& url)
{
    if (m_previewAudio == url)
        stopPreview();
}

// A preview that cannot be played just ends; the read it sounded over goes on untouched.
void InstantTTSService::previewItemFailed(const QUrl& url, const QString& message)
{
    if (m_previewAudio != url)
        return;
    Log::line(tag, message.isEmpty() ? QStringLiteral("Preview failed") : QStringLiteral("Preview failed: ") + message);
    stopPreview();
}

// The player and what it played stay until the next start or stop; the boost stays too.
void InstantTTSService::endSingleAudio()
{
    m_audio.reset();
    setIsSpeaking(false);
    setIsPaused(false);
    setCurrentText(std::nullopt);
    setCurrentTime(0);
    setDuration(0);
}

template <typename T>
void InstantTTSService::publish(T& member, const T& value, void (InstantTTSService::*changed)())
{
    if (member == value)
        return;
    member = value;
    emit(this->*changed)();
}

void InstantTTSService::setIsSpeaking(bool value) { publish(m_isSpeaking, value, &InstantTTSService::isSpeakingChanged); }
void InstantTTSService::setIsPaused(bool value) { publish(m_isPaused, value, &InstantTTSService::isPausedChanged); }
void InstantTTSService::setIsLoading(bool value) { publish(m_isLoading, value, &InstantTTSService::isLoadingChanged); }
void InstantTTSService::setCurrentText(const std::optional<QString>& value) { publish(m_currentText, value, &InstantTTSService::currentTextChanged); }
void InstantTTSService::setError(const std::optional<QString>& value) { publish(m_error, value, &InstantTTSService::errorChanged); }
void InstantTTSService::setCurrentChunk(int value) { publish(m_currentChunk, value, &InstantTTSService::currentChunkChanged); }
void InstantTTSService::setTotalChunks(int value) { publish(m_totalChunks, value, &InstantTTSService::totalChunksChanged); }
void InstantTTSService::setCurrentTime(double value) { publish(m_currentTime, value, &InstantTTSService::currentTimeChanged); }
void InstantTTSService::setDuration(double value) { publish(m_duration, value, &InstantTTSService::durationChanged); }
void InstantTTSService::setIsSpeedBoosted(bool value) { publish(m_isSpeedBoosted, value, &InstantTTSService::isSpeedBoostedChanged); }
void InstantTTSService::setIsPreviewPlaying(bool value) { publish(m_isPreviewPlaying, value, &InstantTTSService::isPreviewPlayingChanged); }
void InstantTTSService::setPreviewingVoiceId(const std::optional<QString>& value) { publish(m_previewingVoiceId, value, &InstantTTSService::previewingVoiceIdChanged); }
