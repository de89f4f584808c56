#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

#include <QMediaPlayer>

// The library's audio player. For now it holds the state the pause hotkey reads; loading and
// playing library audio arrives with the content services.
class AudioPlayerService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setIsPlaying NOTIFY isPlayingChanged)

public:
    static AudioPlayerService& shared();
    using QObject::QObject;

    const std::optional<QString>& currentAudioId() const { return m_currentAudioId; }
    bool isPlaying() const { return m_isPlaying; }
    void setIsPlaying(bool playing);
    // The platform player, when audio is loaded. A caller that pauses it sets isPlaying itself.
    QMediaPlayer* player() const { return m_player; }
    double playbackRate() const { return m_playbackRate; }

    // Plays on at the service's rate.
    void resume();
    // Sends the position of the loaded audio to the backend, in the background.
    void savePlaybackPosition();

signals:
    void isPlayingChanged();

private:
    QCoro::Task<> sendPosition(QString audioId, qint64 seconds);

    std::optional<QString> m_currentAudioId;
    bool m_isPlaying = false;
    QPointer<QMediaPlayer> m_player;
    double m_playbackRate = 1.0;
};
