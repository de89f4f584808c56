#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <optional>

#include <QMediaPlayer>

// The library's audio player. For now it holds the state the pause hotkey reads and loads one
// audio to play; the library screens that choose what to play arrive with the content services.
class AudioPlayerService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setIsPlaying NOTIFY isPlayingChanged)

public:
    static AudioPlayerService& shared();
    using QObject::QObject;

    // Puts the audio `audioId`, found at `source`, in the player, ready to play from its start.
    void load(const QString& audioId, const QUrl& source);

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

    // Every position sent to the backend: the audio id and the whole seconds.
    const QList<QPair<QString, qint64>>& savedPositions() const { return m_savedPositions; }

signals:
    void isPlayingChanged();

private:
    QCoro::Task<> sendPosition(QString audioId, qint64 seconds);

    std::optional<QString> m_currentAudioId;
    bool m_isPlaying = false;
    QPointer<QMediaPlayer> m_player;
    double m_playbackRate = 1.0;
    QList<QPair<QString, qint64>> m_savedPositions;
};
