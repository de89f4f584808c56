#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "models/VoiceSettings.h"

class AppSettings;

// A speech request of a chunked read: which read (a number that every start and stop moves on)
// and which chunk it is for, and whether it was asked for ahead of the chunk's turn. Its reply
// comes back with it, so that a reply meant for an older read, or for a chunk already taken
// care of, is recognised and dropped.
struct ChunkRequest {
    quint64 read = 0;
    int chunk = 0;
    bool ahead = false;
    bool operator==(const ChunkRequest&) const = default;
};

// The read-aloud engine. It decides and publishes; it owns no player, request or timer. What it
// wants done goes out as the ...Requested signals, and what happened comes back through the
// facts below; ReadAloudEffects connects both to the real outputs, the backend and the clock.
//
// A text is read in chunks of at most 4000 characters: the first chunk's speech is asked for,
// played, and while each chunk plays the next one's speech is asked for and queued on the output
// behind it, so that it follows without a gap.
class InstantTTSService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString currentText READ currentTextOrEmpty NOTIFY currentTextChanged)
    Q_PROPERTY(QString error READ errorOrEmpty NOTIFY errorChanged)
    Q_PROPERTY(int currentChunk READ currentChunk NOTIFY currentChunkChanged)
    Q_PROPERTY(int totalChunks READ totalChunks NOTIFY totalChunksChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool isSpeedBoosted READ isSpeedBoosted NOTIFY isSpeedBoostedChanged)
    Q_PROPERTY(bool isPreviewPlaying READ isPreviewPlaying NOTIFY isPreviewPlayingChanged)
    Q_PROPERTY(QString previewingVoiceId READ previewingVoiceIdOrEmpty NOTIFY previewingVoiceIdChanged)
    // The single audio of playAudio while it plays or is paused; empty otherwise.
    Q_PROPERTY(QUrl currentAudioUrl READ currentAudioUrlOrEmpty NOTIFY currentAudioUrlChanged)

public:
    static InstantTTSService& shared();
    // Without settings the speed boost multiplier is taken as 1.
    explicit InstantTTSService(const AppSettings* settings = nullptr, QObject* parent = nullptr);

    static constexpr qsizetype maxChunkSize = 4000;

    // Reads `text` aloud, starting on a later turn of the event loop; an empty text is ignored.
    Q_INVOKABLE void speak(const QString& text);
    // The chunks `text` is read in (never none).
    static QStringList splitIntoChunks(const QString& text);
    // Stops everything and plays one ready audio from its start.
    Q_INVOKABLE void playAudio(const QUrl& url);
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    // Resumes when paused, else pauses while speaking, else does nothing.
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void toggleSpeedBoost();
    // Stops and forgets everything that was being read; the voice preview goes on.
    Q_INVOKABLE void stop();
    // The multiplier of the settings while boosted (1 when it is not a number above 0), else 1.
    float effectivePlaybackRate() const;

    void previewVoice(const QString& voiceId, const QString& text, const VoiceSettings& settings);
    Q_INVOKABLE void stopPreview();

    // Facts: the speech of a chunk, answering the request it was asked for with.
    void chunkSpeechArrived(const ChunkRequest& request, const QUrl& url);
    void chunkSpeechFailed(const ChunkRequest& request, const QString& message);
    // Facts: the main output's items and position.
    void outputItemStarted(const QUrl& url);
    void outputItemFinished(const QUrl& url);
    void outputItemFailed(const QUrl& url, const QString& message);
    void outputProgress(double currentTime, double duration);
    // Facts: the preview's speech request (tagged with the preview it was made for) and its item.
    void previewSpeechArrived(quint64 preview, const QUrl& url);
    void previewSpeechFailed(quint64 preview, const QString& message);
    void previewItemFinished(const QUrl& url);
    void previewItemFailed(const QUrl& url, const QString& message);

    bool isSpeaking() const { return m_isSpeaking; }
    bool isPaused() const { return m_isPaused; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& currentText() const { return m_currentText; }
    QString currentTextOrEmpty() const { return m_currentText.value_or(QString()); }
    const std::optional<QString>& error() const { return m_error; }
    QString errorOrEmpty() const { return m_error.value_or(QString()); }
    int currentChunk() const { return m_currentChunk; }
    int totalChunks() const { return m_totalChunks; }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    bool isSpeedBoosted() const { return m_isSpeedBoosted; }
    bool isPreviewPlaying() const { return m_isPreviewPlaying; }
    const std::optional<QString>& previewingVoiceId() const { return m_previewingVoiceId; }
    QString previewingVoiceIdOrEmpty() const { return m_previewingVoiceId.value_or(QString()); }
    const std::optional<QUrl>& currentAudioUrl() const { return m_audio; }
    QUrl currentAudioUrlOrEmpty() const { return m_audio.value_or(QUrl()); }

signals:
    void isSpeakingChanged();
    void isPausedChanged();
    void isLoadingChanged();
    void currentTextChanged();
    void errorChanged();
    void currentChunkChanged();
    void totalChunksChanged();
    void currentTimeChanged();
    void durationChanged();
    void isSpeedBoostedChanged();
    void isPreviewPlayingChanged();
    void previewingVoiceIdChanged();
    void currentAudioUrlChanged();
    // A new read or single audio started (speak, once its turn comes, or playAudio), before
    // anything of it sounds.
    void readStarted();

    // Intents for the backend: the speech of one chunk of a read.
    void speechRequested(const ChunkRequest& request, const QString& text, const std::optional<QString>& voiceId,
                         const std::optional<VoiceSettings>& settings);
    // Intents for the main output.
    void playRequested(const QUrl& url, double rate);
    // Queues `url` to play right after what plays, with no gap.
    void playNextRequested(const QUrl& url);
    // Fetches and decodes `url` so that it starts at once when played.
    void loadRequested(const QUrl& url);
    void pauseRequested();
    void resumeRequested(double rate);
    void rateRequested(double rate);
    void stopRequested();
    // Intents for the voice preview: speech for `preview`, then playing or stopping it.
    void previewSpeechRequested(quint64 preview, const QString& voiceId, const QString& text,
                                const VoiceSettings& settings);
    void previewPlayRequested(const QUrl& url);
    void previewStopRequested();

private:
    void startSpeaking(const QString& text);
    void stopCurrentPlayback();
    void generateFirstChunk(const QStringList& chunks);
    // How the chunk's audio reaches the output: it already plays there (queued behind the chunk
    // before it), or it is started now.
    enum class Start { Adopt, Play };
    void playChunk(const QUrl& url, Start start);
    void preGenerateNextChunk(const QString& text);
    void chunkDidFinish();
    void finishAllChunks();
    void requestChunk(int chunk, const QString& text, bool ahead);
    // Replies of earlier reads, and requests still under way, are forgotten from here on.
    void forgetRead();
    void endSingleAudio();
    // Assigns and announces the change, only when there is one.
    template <typename T>
    void publish(T& member, const T& value, void (InstantTTSService::*changed)());
    void setIsSpeaking(bool value);
    void setIsPaused(bool value);
    void setIsLoading(bool value);
    void setCurrentText(const std::optional<QString>& value);
    void setError(const std::optional<QString>& value);
    void setCurrentChunk(int value);
    void setTotalChunks(int value);
    void setCurrentTime(double value);
    void setDuration(double value);
    void setIsSpeedBoosted(bool value);
    void setIsPreviewPlaying(bool value);
    void setPreviewingVoiceId(const std::optional<QString>& value);
    void setCurrentAudioUrl(const std::optional<QUrl>& value);

    const AppSettings* m_settings;
    bool m_isSpeaking = false;
    bool m_isPaused = false;
    bool m_isLoading = false;
    std::optional<QString> m_currentText;
    std::optional<QString> m_error;
    int m_currentChunk = 0;
    int m_totalChunks = 0;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_isSpeedBoosted = false;
    bool m_isPreviewPlaying = false;
    std::optional<QString> m_previewingVoiceId;

    // The single audio on the main output, until it ends or is replaced.
    std::optional<QUrl> m_audio;

    // The chunked read in progress. The number of the read tags its requests.
    quint64 m_read = 0;
    QStringList m_pendingChunks; // the chunks after the one playing; the first is the next
    QList<QUrl> m_audioQueue;    // the next chunk's audio, queued on the output behind the current one
    std::optional<QUrl> m_chunkAudio; // the audio of the chunk playing
    bool m_chunkHeld = false;          // it arrived while paused: loaded, played on resume
    // The chunk whose speech is awaited, and whether it plays at once when it arrives (the
    // first chunk, or one whose turn came before its audio) or is queued behind the current one.
    int m_awaitedChunk = 0;
    bool m_playsOnArrival = false;
    std::optional<QString> m_voiceId;
    std::optional<VoiceSettings> m_currentVoiceSettings;

    // Each preview gets a new number; a reply for an older one is dropped.
    quint64 m_preview = 0;
    std::optional<QUrl> m_previewAudio;
};
