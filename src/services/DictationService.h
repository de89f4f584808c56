#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <qcoro/qcorotask.h>

#include "foundation/Scheduler.h"
#include "services/DictationOutputMute.h"
#include "models/DictationHistoryItem.h"
#include "models/DictationResult.h"

class APIService;
class AccessibilityService;
class AppSettings;
class AudioRecorderService;
class DictationStore;
class MicrophonePermission;
class OutputMute;
class Pasteboard;
class SoundPlayer;
class UrlOpener;

// One dictation at a time, from the first key press to the pasted text: records the
// microphone, uploads the recording for transcription, adds the result to the history and
// pastes it (or, in command mode, hands it to the chosen AI chat site). Around that road: the
// warning before the maximum length, the slow and hard transcription timeouts, a five-second
// undo after a cancel, the start and stop sounds, and muting the sound output while recording.
//
// Everything runs on the main thread; only the upload's transfer runs alongside.
class DictationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int stateKind READ stateKind NOTIFY stateChanged)
    Q_PROPERTY(QString stateMessage READ stateMessage NOTIFY stateChanged)
    Q_PROPERTY(double recordingDuration READ recordingDuration NOTIFY recordingDurationChanged)
    Q_PROPERTY(double undoCountdown READ undoCountdown NOTIFY undoCountdownChanged)

public:
    enum class RecordingMode { Normal, HandsFree, Command };
    Q_ENUM(RecordingMode)

    struct State {
        enum class Kind {
            RecordingWarning,
            Error,
            Idle,
            Recording,
            RecordingHandsFree,
            RecordingCommand,
            Transcribing,
            TranscribingHandsFree,
            TranscribingCommand,
            TranscribingSlow,
            Done,
            Cancelled,
            CancelledWhileTranscribing,
        };
        Kind kind = Kind::Idle;
        // The seconds left of a warning, the text of an error; empty for the other kinds.
        QString message;

        static State recordingWarning(const QString& message) { return {Kind::RecordingWarning, message}; }
        static State error(const QString& message) { return {Kind::Error, message}; }
        bool operator==(const State&) const = default;
        bool isRecording() const;
        bool isTranscribing() const;
        bool isCancelled() const;
    };

    static constexpr qint64 recordingTickMs = 1000;
    static constexpr double maxRecordingDuration = 360;
    static constexpr double recordingWarningTime = 300;
    static constexpr double transcriptionTimeout = 8;
    static constexpr double transcriptionHardTimeout = 60;
    static constexpr double undoDuration = 5;
    static constexpr qint64 undoTickMs = 100;
    static constexpr qint64 muteDelayMs = DictationOutputMute::muteDelayMs;
    static constexpr qint64 doneToIdleMs = 500;
    static constexpr qint64 errorToIdleMs = 3000;

    static DictationService& shared();

    DictationService(AudioRecorderService& recorder, MicrophonePermission& permission, AppSettings& settings,
                     APIService& api, DictationStore& store, AccessibilityService& accessibility,
                     SoundPlayer& sounds, OutputMute& outputMute, UrlOpener& urlOpener, Pasteboard& pasteboard,
                     QObject* parent = nullptr);
    ~DictationService() override;

    const State& state() const { return m_state; }
    int stateKind() const { return int(m_state.kind); }
    QString stateMessage() const { return m_state.message; }
    const std::optional<DictationResult>& lastResult() const { return m_lastResult; }
    double recordingDuration() const { return m_recordingDuration; }
    double undoCountdown() const { return m_undoCountdown; }
    RecordingMode currentMode() const { return m_currentMode; }
    // A toggle has asked for a recording that has not started yet.
    bool isStartPending() const { return m_isStartPending; }
    // The recording kept for an undo, if any.
    std::optional<QUrl> pendingCancelURL() const { return m_pendingCancelURL; }

    Q_INVOKABLE void toggleRecording();
    Q_INVOKABLE void toggleHandsFree();
    Q_INVOKABLE void toggleCommandMode();
    void startPushToTalk();
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE void cancelRecording();
    Q_INVOKABLE void cancelTranscription();
    Q_INVOKABLE void undoCancel();
    Q_INVOKABLE void dismissUndo();
    // A longer binding pressed while the keys that started a hands-free recording are still
    // held makes that recording its own: `mode` is normal for push-to-talk (whose release then
    // stops it) or command. False when no hands-free recording is starting or running.
    bool takeOverHandsFree(RecordingMode mode);
    // Gives the sound output back its sound when this service muted it; also at the program's end.
    void restoreSystemAudio();

    // The name of a kept recording: "dictation_" and the seconds since 1970 in their shortest
    // exact form, always with a fraction (".0" when whole), then ".m4a".
    static QString historyFileName(const QDateTime& at);
    static QString modeName(RecordingMode mode);

signals:
    void stateChanged();
    void recordingDurationChanged();
    void undoCountdownChanged();
    // A recording has started in `mode`.
    void recordingStarted(DictationService::RecordingMode mode);

private:
    // One upload, from its start to its outcome. It belongs to the user who was signed in when
    // its recording started (none: nobody), whoever is signed in when its outcome arrives.
    struct Attempt {
        quint64 number = 0;
        QUrl recording;
        std::optional<QUrl> historyCopy;
        QUuid clientId;
        std::optional<QString> prompt;
        RecordingMode mode = RecordingMode::Normal;
        std::optional<QString> userId;
    };

    void toggle(RecordingMode mode);
    void start(RecordingMode mode);
    void beginRecording();
    void startRecordingTimer();
    void recordingTick();
    void transcribe(const QUrl& recording, const std::optional<QString>& userId);
    QCoro::Task<> upload(Attempt attempt, QStringList vocabulary);
    void handleTranscriptionSuccess(const Attempt& attempt, const DictationResult& result);
    void handleTranscriptionError(const Attempt& attempt, const QString& message, const QString& debugText);
    // The result of a user who is no longer signed in goes only to that user's stored history.
    void keepForEarlierUser(const Attempt& attempt, const DictationHistoryItem& item);
    DictationHistoryItem historyItem(const Attempt& attempt, const DictationResult& result) const;
    // What a failed attempt keeps of what was said: its copy in the user's folder, or the
    // temporary recording when no copy could be made; the log says where.
    void keepRecording(const Attempt& attempt);
    // The outcome of an attempt no longer awaited: what it holds goes, unless an undo keeps it.
    void dropAttempt(const Attempt& attempt);
    void startTranscriptionTimeoutTimer();
    void checkTranscriptionTimeout();
    void stopTranscriptionTimeout();
    void startUndoTimer();
    void undoTick();
    void discardPendingRecording();
    void muteAudioAfterDelay();
    std::optional<QUrl> saveAudioForHistory(const QUrl& recording, const std::optional<QString>& userId);
    void playSound(const QString& name, double volume);
    void openAIProvider(const QString& text);
    void returnToIdleLater(qint64 delayMs, bool (*stillExpected)(const State&));
    void setState(const State& state);
    void setRecordingDuration(double seconds);
    void setUndoCountdown(double seconds);
    void stopTimer(Scheduler::TimerId& timer);

    AudioRecorderService& m_recorder;
    MicrophonePermission& m_permission;
    AppSettings& m_settings;
    APIService& m_api;
    DictationStore& m_store;
    AccessibilityService& m_accessibility;
    SoundPlayer& m_sounds;
    DictationOutputMute m_outputMute;
    UrlOpener& m_urlOpener;
    Pasteboard& m_pasteboard;

    State m_state;
    std::optional<DictationResult> m_lastResult;
    double m_recordingDuration = 0;
    double m_undoCountdown = 0;
    RecordingMode m_currentMode = RecordingMode::Normal;
    bool m_isStartPending = false;
    std::optional<QDateTime> m_transcriptionStartTime;
    std::optional<QUrl> m_pendingCancelURL;
    // Whose recording is running, and whose is kept for an undo.
    std::optional<QString> m_recordingUserId;
    std::optional<QString> m_pendingCancelUserId;
    // The attempt whose outcome is awaited; later outcomes of others are dropped.
    std::optional<Attempt> m_awaitedAttempt;
    // Attempts that timed out: their files are already dealt with when their outcome comes.
    QSet<quint64> m_settledAttempts;
    quint64 m_attemptCount = 0;
    Scheduler::TimerId m_recordingTimer = 0;
    Scheduler::TimerId m_transcriptionTimeoutTimer = 0;
    Scheduler::TimerId m_undoTimer = 0;
};
