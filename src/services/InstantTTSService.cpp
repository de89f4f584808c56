#include "services/InstantTTSService.h"

#include <QRegularExpression>
#include <cmath>

#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "foundation/Text.h"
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
    Scheduler::shared().later(this, [this, text] { startSpeaking(text); });
}

// Sentences end in a run of ".", "!" or "?" followed by white space; without Unicode properties
// the white space would miss no-break spaces, U+2028 and the ideographic space.
QStringList InstantTTSService::splitIntoChunks(const QString& text)
{
    if (Text::characterCount(text) <= maxChunkSize)
        return {text};
    static const QRegularExpression sentenceEnd(QStringLiteral("[.!?]+\\s+"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    QStringList sentences;
    if (sentenceEnd.isValid()) {
        qsizetype from = 0;
        for (QRegularExpressionMatchIterator matches = sentenceEnd.globalMatch(text); matches.hasNext();) {
            const QRegularExpressionMatch match = matches.next();
            sentences.append(text.mid(from, match.capturedStart() - from));
            from = match.capturedEnd();
        }
        if (from < text.size())
            sentences.append(text.mid(from));
    }
    if (sentences.size() < 2)
        sentences = text.split(QStringLiteral(". "));

    QStringList chunks;
    QString current;
    qsizetype currentLength = 0; // in characters, kept as the chunk grows
    for (const QString& piece : std::as_const(sentences)) {
        QString sentence = Text::trimmedWhitespace(piece);
        if (sentence.isEmpty())
            continue;
        if (!sentence.endsWith(u'.') && !sentence.endsWith(u'!') && !sentence.endsWith(u'?'))
            sentence += u'.';
        const qsizetype length = Text::characterCount(sentence);
        if (currentLength + length + 1 <= maxChunkSize) {
            if (!current.isEmpty()) {
                current += u' ';
                ++currentLength;
            }
            current += sentence;
            currentLength += length;
            continue;
        }
        if (!current.isEmpty())
            chunks.append(Text::trimmedSpaces(current));
        current = sentence;
        currentLength = length;
    }
    if (!current.isEmpty())
        chunks.append(Text::trimmedSpaces(current));
    return chunks.isEmpty() ? QStringList{text} : chunks;
}

void InstantTTSService::startSpeaking(const QString& text)
{
    emit readStarted();
    setIsLoading(true);
    stopCurrentPlayback();
    setCurrentText(text);
    setError(std::nullopt);
    const QStringList chunks = splitIntoChunks(text);
    setTotalChunks(int(chunks.size()));
    setCurrentChunk(0);
    Log::line(tag, QStringLiteral("Text length: %1 chars, split into %2 chunk(s)")
                       .arg(Text::characterCount(text))
                       .arg(chunks.size()));
    generateFirstChunk(chunks);
}

void InstantTTSService::stopCurrentPlayback()
{
    forgetRead();
    setCurrentAudioUrl(std::nullopt);
    emit stopRequested();
    setIsSpeaking(false);
    setIsPaused(false);
    setIsSpeedBoosted(false);
    setCurrentChunk(0);
    setTotalChunks(0);
    setCurrentTime(0);
    setDuration(0);
}

void InstantTTSService::forgetRead()
{
    ++m_read;
    m_pendingChunks.clear();
    m_audioQueue.clear();
    m_chunkAudio.reset();
    m_chunkHeld = false;
    m_awaitedChunk = 0;
    m_playsOnArrival = false;
}

void InstantTTSService::generateFirstChunk(const QStringList& chunks)
{
    if (chunks.isEmpty())
        return;
    m_pendingChunks = chunks.mid(1);
    m_voiceId = m_settings ? std::optional(m_settings->preferredVoiceId()) : std::nullopt;
    m_currentVoiceSettings = m_settings ? std::optional(VoiceSettings::fromSettings(*m_settings)) : std::nullopt;
    Log::line(tag, QStringLiteral("Generating chunk 1/%1 (%2 chars)")
                       .arg(chunks.size())
                       .arg(Text::characterCount(chunks.first())));
    requestChunk(1, chunks.first(), false);
}

void InstantTTSService::requestChunk(int chunk, const QString& text, bool ahead)
{
    m_awaitedChunk = chunk;
    m_playsOnArrival = !ahead;
    emit speechRequested({m_read, chunk, ahead}, text, m_voiceId, m_currentVoiceSettings);
}

// A reply is used only when it belongs to this read and brings the chunk that is awaited: a
// late reply for a chunk that already plays (a pre-generation overtaken by its on-demand twin,
// or the other way round) would otherwise play it twice.
void InstantTTSService::chunkSpeechArrived(const ChunkRequest& request, const QUrl& url)
{
    if (request.read != m_read || request.chunk != m_awaitedChunk)
        return;
    m_awaitedChunk = 0;
    if (!m_playsOnArrival) {
        // Behind a chunk held by a pause, it waits too: queued now, it would play at once.
        m_audioQueue.append(url);
        if (m_chunkHeld)
            emit loadRequested(url);
        else
            emit playNextRequested(url);
        return;
    }
    if (request.chunk == 1)
        setCurrentChunk(1);
    playChunk(url, Start::Play);
}

void InstantTTSService::chunkSpeechFailed(const ChunkRequest& request, const QString& message)
{
    if (request.read != m_read || request.chunk != m_awaitedChunk)
        return;
    if (request.ahead) {
        // The chunk is asked for again when its turn comes.
        Log::line(tag, QStringLiteral("Pre-generation failed: ") + message);
        return;
    }
    m_awaitedChunk = 0;
    if (request.chunk == 1) {
        Log::line(tag, QStringLiteral("Failed: ") + message);
        setIsLoading(false);
        setError(message);
        return;
    }
    finishAllChunks();
    setError(message);
}

// A chunk whose audio arrives while the read is paused is only made ready; resume plays it.
void InstantTTSService::playChunk(const QUrl& url, Start start)
{
    m_chunkAudio = url;
    if (start == Start::Play) {
        if (m_isPaused) {
            m_chunkHeld = true;
            emit loadRequested(url);
        } else {
            emit playRequested(url, effectivePlaybackRate());
        }
    }
    setIsSpeaking(true);
    setIsLoading(false);
    Log::line(tag, QStringLiteral("Playing chunk %1/%2").arg(m_currentChunk).arg(m_totalChunks));
    if (!m_pendingChunks.isEmpty())
        preGenerateNextChunk(m_pendingChunks.first());
}

void InstantTTSService::preGenerateNextChunk(const QString& text)
{
    Log::line(tag, QStringLiteral("Pre-generating next chunk (%1 chars)").arg(Text::characterCount(text)));
    requestChunk(m_currentChunk + 1, text, true);
}

// The output has already gone on to the next chunk when it was queued there: it is adopted as
// it plays, not started again.
void InstantTTSService::chunkDidFinish()
{
    Log::line(tag, QStringLiteral("Chunk %1 finished").arg(m_currentChunk));
    if (m_pendingChunks.isEmpty()) {
        finishAllChunks();
        return;
    }
    const QString next = m_pendingChunks.takeFirst();
    setCurrentChunk(m_currentChunk + 1);
    if (!m_audioQueue.isEmpty()) {
        playChunk(m_audioQueue.takeFirst(), Start::Adopt);
        return;
    }
    setIsLoading(true);
    requestChunk(m_currentChunk, next, false);
}

// The counters and the speed boost stay for the screens to show how the read ended.
void InstantTTSService::finishAllChunks()
{
    forgetRead();
    emit stopRequested();
    setIsSpeaking(false);
    setIsPaused(false);
    setIsLoading(false);
    setCurrentText(std::nullopt);
    setCurrentTime(0);
    setDuration(0);
    Log::line(tag, QStringLiteral("All chunks finished"));
}

void InstantTTSService::playAudio(const QUrl& url)
{
    stop();
    emit readStarted();
    setCurrentAudioUrl(url);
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
    if (std::exchange(m_chunkHeld, false)) {
        emit playRequested(*m_chunkAudio, effectivePlaybackRate());
        for (const QUrl& next : std::as_const(m_audioQueue))
            emit playNextRequested(next);
    } else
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
    forgetRead();
    setCurrentAudioUrl(std::nullopt);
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
    if (m_chunkAudio == url) {
        chunkDidFinish();
        return;
    }
    if (m_audio != url)
        return;
    endSingleAudio();
    Log::line(tag, QStringLiteral("Playback finished"));
}

// An audio that cannot be fetched or played ends like a finished one, and says why.
// An audio or a chunk that cannot be fetched or played ends what was read, and says why: a
// chunked read would otherwise stay speaking for ever. The output reports nothing of the items
// it was told to stop, so any failure while a chunked read plays is that read's, whichever of
// its chunks the output names (a stall at a junction may name the chunk that just ended).
void InstantTTSService::outputItemFailed(const QUrl& url, const QString& message)
{
    const bool chunk = m_chunkAudio.has_value();
    if (!chunk && m_audio != url)
        return;
    Log::line(tag, message.isEmpty() ? playbackFailed : playbackFailed + QStringLiteral(": ") + message);
    if (chunk)
        finishAllChunks();
    else
        endSingleAudio();
    setError(message.isEmpty() ? playbackFailed : message);
}

void InstantTTSService::outputProgress(double currentTime, double duration)
{
    if (!m_audio && !m_chunkAudio)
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
    setCurrentAudioUrl(std::nullopt);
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
void InstantTTSService::setCurrentAudioUrl(const std::optional<QUrl>& value) { publish(m_audio, value, &InstantTTSService::currentAudioUrlChanged); }
