#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "foundation/Scheduler.h"
#include "platform/MediaPlayer.h"

class APIService;

// The library's audio player: plays audio the backend has already made (a library item's speech,
// a podcast) from the position the user last paused at, and writes the position back on pause.
// A new platform player is made for each audio; the one it replaces is paused, cut off and
// deleted later, so nothing it still reports reaches the service.
//
class AudioPlayerService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double playbackRate READ playbackRate CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageOrEmpty NOTIFY errorMessageChanged)
    Q_PROPERTY(QString currentAudioId READ currentAudioIdOrEmpty NOTIFY currentAudioIdChanged)

public:
    static constexpr qint64 positionIntervalMs = 500;
    // How long a quitting program waits for the last position to be saved.
    static constexpr qint64 quitWaitMs = 1000;
    // The messages of the service's own failures.
    static inline const QString stillGeneratingMessage = QStringLiteral("Audio is still being generated...");
    static inline const QString urlNotAvailableMessage = QStringLiteral("Audio URL not available");
    static inline const QString playbackFailedMessage = QStringLiteral("Playback failed");

    static AudioPlayerService& shared();
    AudioPlayerService(APIService& api, MediaPlayerFactory makePlayer, QObject* parent = nullptr);
    ~AudioPlayerService() override;

    // Fetches the audio's address and saved position and starts it there; failures go to
    // errorMessage. Only the newest play is carried out: an older one whose answer comes later
    // is dropped.
    QCoro::Task<> play(QString audioId, bool autoPlay);
    // Replaces the player with one for `url`; once its length is known it seeks to
    // `startPosition` (seconds) when that is above 0 and plays when `autoPlay`.
    void setupPlayer(const QUrl& url, std::optional<qint64> startPosition, bool autoPlay);
    // Starts or continues playing; isPlaying becomes true, also without a player.
    Q_INVOKABLE void resume();
    // Pauses the player and saves the position, as the pause key does: a later resume goes on
    // from here, and so does a later play of the same audio.
    Q_INVOKABLE void pause();
    // Moves the playhead by `seconds` (negative: back), within the audio.
    Q_INVOKABLE void skip(double seconds);
    // Saves the position, drops the player and forgets the audio.
    Q_INVOKABLE void stop();
    // Drops the player and its timer; the published state stays.
    void cleanup();
    // Sends the whole seconds played of the loaded audio to the backend, when above 0, without
    // waiting for the answer; a failed save is lost.
    void savePlaybackPosition();
    // The program quits: audio still playing stops and its position is saved as a pause would
    // save it, waiting up to `waitMs` for the backend to take it.
    void saveBeforeQuit(qint64 waitMs);

    MediaPlayer* player() const { return m_player.get(); }

    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    double playbackRate() const { return m_playbackRate; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    QString errorMessageOrEmpty() const { return m_errorMessage.value_or(QString()); }
    // The audio asked for last.
    const std::optional<QString>& currentAudioId() const { return m_currentAudioId; }
    QString currentAudioIdOrEmpty() const { return m_currentAudioId.value_or(QString()); }

signals:
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void currentAudioIdChanged();
    // play() was called: an audio was asked for, which plays once its address is known.
    void playStarted();

private:
    void playerReady(double duration, bool seekable, std::optional<qint64> startPosition, bool autoPlay);
    void playerFailed(const QString& text);
    void playerEnded();
    void readPosition();
    void seekTo(double seconds);
    // `seconds` limited to [0, duration].
    double withinAudio(double seconds) const;
    QCoro::Task<> sendPosition(QString audioId, qint64 seconds);

    void setIsPlaying(bool playing);
    void setCurrentTime(double seconds);
    void setDuration(double seconds);
    void setIsLoading(bool loading);
    void setErrorMessage(const std::optional<QString>& message);
    void setCurrentAudioId(const std::optional<QString>& audioId);

    APIService& m_api;
    MediaPlayerFactory m_makePlayer;
    std::unique_ptr<MediaPlayer> m_player;
    // The audio whose address the player plays: positions are saved under it, whatever was
    // asked for since.
    std::optional<QString> m_loadedAudioId;
    Scheduler::TimerId m_positionTimer = 0;
    // Counts the plays, so that an answer for an older one is recognised.
    quint64 m_playGeneration = 0;

    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    double m_playbackRate = 1.0;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_currentAudioId;
};
