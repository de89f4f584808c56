#include "services/AudioPlayerService.h"

#include <QPointer>
#include <algorithm>

#include "foundation/WaitForTask.h"
#include "services/APIService.h"

AudioPlayerService::AudioPlayerService(APIService& api, MediaPlayerFactory makePlayer, QObject* parent)
    : QObject(parent), m_api(api), m_makePlayer(std::move(makePlayer))
{
}

AudioPlayerService::~AudioPlayerService()
{
    cleanup();
}

QCoro::Task<> AudioPlayerService::play(QString audioId, bool autoPlay)
{
    const quint64 generation = ++m_playGeneration;
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    setCurrentAudioId(audioId);
    emit playStarted();
    // An earlier player plays on until this audio's address is known.
    QPointer<AudioPlayerService> self(this);
    QString failure;
    try {
        const AudioResponse audio = co_await m_api.fetchAudio(audioId);
        if (!self || generation != m_playGeneration)
            co_return;
        if (audio.status == QLatin1String("processing")) {
            failure = stillGeneratingMessage;
        } else {
            // A signed address that does not parse is a failure, not a reason to try the other.
            const std::optional<QString> address = audio.signedUrl ? audio.signedUrl : audio.storageUrl;
            const QUrl url = address ? QUrl(*address, QUrl::StrictMode) : QUrl();
            if (!url.isValid() || url.isRelative()) {
                failure = urlNotAvailableMessage;
            } else {
                setupPlayer(url, audio.playbackPosition, autoPlay);
                m_loadedAudioId = audioId;
                co_return;
            }
        }
    } catch (const APIError& error) {
        if (!self || generation != m_playGeneration)
            co_return;
        failure = error.text();
    }
    setErrorMessage(failure);
    setIsLoading(false);
}

void AudioPlayerService::setupPlayer(const QUrl& url, std::optional<qint64> startPosition, bool autoPlay)
{
    cleanup();
    m_player = m_makePlayer();
    MediaPlayer* player = m_player.get();
    connect(player, &MediaPlayer::ready, this, [this, startPosition, autoPlay](double duration, bool seekable) {
        playerReady(duration, seekable, startPosition, autoPlay);
    });
    connect(player, &MediaPlayer::failed, this, &AudioPlayerService::playerFailed);
    connect(player, &MediaPlayer::ended, this, &AudioPlayerService::playerEnded);
    // Setting the rate does not start playing: only resume() plays, and only once the start
    // position is reached.
    player->setPlaybackRate(m_playbackRate);
    player->setSource(url);
    // The new audio is at its start, and its length is not known yet, whatever the one before
    // had: a pause now must not save the old position under the new audio.
    setCurrentTime(0);
    setDuration(0);
    m_positionTimer = Scheduler::shared().repeat(positionIntervalMs, this, [this] { readPosition(); });
}

void AudioPlayerService::playerReady(double duration, bool seekable, std::optional<qint64> startPosition,
                                     bool autoPlay)
{
    setDuration(duration);
    if (startPosition && *startPosition > 0 && seekable)
        seekTo(double(*startPosition));
    // Loading ends with the playhead at its start position.
    setIsLoading(false);
    if (autoPlay)
        resume();
}

// A player that reports a failure or the end may still be sounding (GStreamer plays on after an
// error of its source, or after an end reported by a seek it could not carry out): it is paused, so
// that what the user hears is what the service says, and the next pause key pauses at once.
void AudioPlayerService::playerFailed(const QString& text)
{
    if (m_player)
        m_player->pause();
    setErrorMessage(text.isEmpty() ? playbackFailedMessage : text);
    setIsLoading(false);
    setIsPlaying(false);
}

// The player stays, back at the start; the saved position on the backend is kept.
void AudioPlayerService::playerEnded()
{
    if (m_player)
        m_player->pause();
    setIsPlaying(false);
    seekTo(0);
}

void AudioPlayerService::resume()
{
    if (m_player) {
        m_player->play();
        m_player->setPlaybackRate(m_playbackRate);
    }
    setIsPlaying(true);
}

void AudioPlayerService::pause()
{
    if (m_player)
        m_player->pause();
    setIsPlaying(false);
    savePlaybackPosition();
}

void AudioPlayerService::skip(double seconds)
{
    seekTo(m_currentTime + seconds);
}

void AudioPlayerService::stop()
{
    savePlaybackPosition();
    cleanup();
    setCurrentAudioId(std::nullopt);
    setCurrentTime(0);
    setDuration(0);
    setIsPlaying(false);
}

void AudioPlayerService::cleanup()
{
    Scheduler::shared().cancel(m_positionTimer);
    m_positionTimer = 0;
    m_loadedAudioId.reset();
    if (!m_player)
        return;
    m_player->pause();
    m_player->disconnect(this);
    m_player.release()->deleteLater();
}

void AudioPlayerService::savePlaybackPosition()
{
    if (!m_loadedAudioId || m_currentTime <= 0)
        return;
    sendPosition(*m_loadedAudioId, qint64(m_currentTime));
}

void AudioPlayerService::saveBeforeQuit(qint64 waitMs)
{
    if (!m_isPlaying || !m_player)
        return;
    readPosition();
    m_player->pause();
    setIsPlaying(false);
    if (m_loadedAudioId && m_currentTime > 0)
        waitForTask(sendPosition(*m_loadedAudioId, qint64(m_currentTime)), waitMs);
}

// In the background: a position that does not reach the backend is simply not kept.
QCoro::Task<> AudioPlayerService::sendPosition(QString audioId, qint64 seconds)
{
    try {
        co_await m_api.updatePlaybackPosition(audioId, seconds);
    } catch (...) {
    }
}

void AudioPlayerService::readPosition()
{
    if (m_player)
        setCurrentTime(withinAudio(m_player->position()));
}

// A seek past the end would end the media: every seek stays within the audio.
void AudioPlayerService::seekTo(double seconds)
{
    const double target = withinAudio(seconds);
    if (m_player)
        m_player->seek(target);
    setCurrentTime(target);
}

double AudioPlayerService::withinAudio(double seconds) const
{
    return std::max(0.0, std::min(seconds, m_duration));
}

void AudioPlayerService::setIsPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

void AudioPlayerService::setCurrentTime(double seconds)
{
    if (m_currentTime == seconds)
        return;
    m_currentTime = seconds;
    emit currentTimeChanged();
}

void AudioPlayerService::setDuration(double seconds)
{
    if (m_duration == seconds)
        return;
    m_duration = seconds;
    emit durationChanged();
}

void AudioPlayerService::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void AudioPlayerService::setErrorMessage(const std::optional<QString>& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void AudioPlayerService::setCurrentAudioId(const std::optional<QString>& audioId)
{
    if (m_currentAudioId == audioId)
        return;
    m_currentAudioId = audioId;
    emit currentAudioIdChanged();
}
