#include "services/AudioPlayerService.h"

#include <QMediaPlayer>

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

// The position is sent once the backend client exists.
void AudioPlayerService::savePlaybackPosition() {}
