#include "services/AudioPlayerService.h"

#include <QAudioOutput>
#include <QMediaPlayer>

#include "services/APIService.h"

void AudioPlayerService::load(const QString& audioId, const QUrl& source)
{
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_player->setAudioOutput(new QAudioOutput(m_player));
    }
    m_player->stop();
    m_player->setSource(source);
    m_currentAudioId = audioId;
    setIsPlaying(false);
}

void AudioPlayerService::setIsPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

void AudioPlayerService::resume()
{
    if (m_player) {
        m_player->play();
        m_player->setPlaybackRate(m_playbackRate);
    }
    setIsPlaying(true);
}

void AudioPlayerService::savePlaybackPosition()
{
    if (!m_currentAudioId || !m_player || m_player->position() <= 0)
        return;
    const qint64 seconds = m_player->position() / 1000;
    m_savedPositions.append({*m_currentAudioId, seconds});
    sendPosition(*m_currentAudioId, seconds);
}

// In the background; a position that does not reach the backend is simply not kept.
QCoro::Task<> AudioPlayerService::sendPosition(QString audioId, qint64 seconds)
{
    try {
        co_await APIService::shared().updatePlaybackPosition(audioId, seconds);
    } catch (...) {
    }
}
