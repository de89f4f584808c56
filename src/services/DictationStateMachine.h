#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <variant>

#include "models/DictationResult.h"
#include "platform/MicrophonePermission.h"

// The rules of one dictation: which state follows which, and what has to be done on the way.
// It owns no recorder, file, timer, network or pasteboard, so that the rules can be read and
// tested on their own. Every fact comes in as a call (a key, the recorder's answer, a timer's
// tick, an upload's outcome); the call changes the state and returns the intents to run, in
// order. DictationService runs them with the real things and hands back the facts they produce.
class DictationStateMachine {
    Q_GADGET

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
        // Why the recording could not be kept on disk: it lives in memory for the upload alone.
        std::optional<QString> notKeptReason;
        bool operator==(const Attempt&) const = default;
    };

    enum class Timer { Recording, TranscriptionTimeout, Undo };

    static constexpr double maxRecordingDuration = 360;
    static constexpr double recordingWarningTime = 300;
    static constexpr double transcriptionTimeout = 8;
    static constexpr double transcriptionHardTimeout = 60;
    static constexpr double undoDuration = 5;
    static constexpr double undoStep = 0.1;
    static constexpr qint64 doneToIdleMs = 500;
    static constexpr qint64 errorToIdleMs = 3000;

    // The intents. Those that produce a fact name the call that takes it back.
    struct ScheduleStart { // startDue() on a later turn
        bool operator==(const ScheduleStart&) const = default;
    };
    struct StartRecorder { // recorderStarted(), permissionNotRequested() or recorderFailed()
        bool operator==(const StartRecorder&) const = default;
    };
    struct StopRecorder { // recorderStopped(), with forCancel as given
        bool forCancel = false;
        bool operator==(const StopRecorder&) const = default;
    };
    struct RequestPermission { // permissionAnswered()
        bool operator==(const RequestPermission&) const = default;
    };
    struct SetHasPermission {
        bool granted = false;
        bool operator==(const SetHasPermission&) const = default;
    };
    struct StartTimer { // recordingTick(), transcriptionTick() or undoTick() until stopped
        Timer timer;
        bool operator==(const StartTimer&) const = default;
    };
    struct StopTimer {
        Timer timer;
        bool operator==(const StopTimer&) const = default;
    };
    struct PlaySound { // when sound effects are on
        QString name;
        double volume = 0;
        bool operator==(const PlaySound&) const = default;
    };
    struct MuteOutputAfterDelay { // when the user asked for it
        bool operator==(const MuteOutputAfterDelay&) const = default;
    };
    struct CancelMuteDelay {
        bool operator==(const CancelMuteDelay&) const = default;
    };
    struct RestoreOutput {
        bool operator==(const RestoreOutput&) const = default;
    };
    struct Transcribe { // attemptStarted(), then transcriptionSucceeded() or transcriptionFailed()
        quint64 attempt = 0;
        QUrl recording;
        std::optional<QString> userId;
        RecordingMode mode = RecordingMode::Normal;
        bool operator==(const Transcribe&) const = default;
    };
    struct AddToHistory { // on a later turn, for the attempt's user
        Attempt attempt;
        DictationResult result;
        bool operator==(const AddToHistory&) const = default;
    };
    struct AddFailureToHistory { // on a later turn, for the attempt's user
        Attempt attempt;
        QString reason;
        bool operator==(const AddFailureToHistory&) const = default;
    };
    // A failed attempt without a copy of its recording in the user's folder tries once more to
    // keep one there: failedRecordingKept().
    struct KeepFailedRecording {
        Attempt attempt;
        QString reason;
        bool operator==(const KeepFailedRecording&) const = default;
    };
    struct StoreForEarlierUser { // earlierUserStored()
        Attempt attempt;
        DictationResult result;
        bool operator==(const StoreForEarlierUser&) const = default;
    };
    struct Paste { // when pasting after a dictation is on
        QString text;
        bool operator==(const Paste&) const = default;
    };
    struct OpenChat {
        QString text;
        bool operator==(const OpenChat&) const = default;
    };
    struct RemoveFile {
        QUrl file;
        bool operator==(const RemoveFile&) const = default;
    };
    struct ReturnToIdleLater { // idleDue(expected) after delayMs
        qint64 delayMs = 0;
        State::Kind expected = State::Kind::Idle;
        bool operator==(const ReturnToIdleLater&) const = default;
    };
    struct AnnounceRecordingStarted {
        RecordingMode mode = RecordingMode::Normal;
        bool operator==(const AnnounceRecordingStarted&) const = default;
    };
    struct LogLine {
        QString text;
        bool operator==(const LogLine&) const = default;
    };
    using Intent = std::variant<ScheduleStart, StartRecorder, StopRecorder, RequestPermission, SetHasPermission,
                                StartTimer, StopTimer, PlaySound, MuteOutputAfterDelay, CancelMuteDelay, RestoreOutput,
                                Transcribe, AddToHistory, AddFailureToHistory, KeepFailedRecording, StoreForEarlierUser, Paste, OpenChat, RemoveFile,
                                ReturnToIdleLater, AnnounceRecordingStarted, LogLine>;
    using Intents = QList<Intent>;

    static QString modeName(RecordingMode mode);
    // What the user reads when the transcript arrived but its recording is not kept.
    static QString notKeptMessage(const QString& reason);
    static bool isNotKeptMessage(const QString& message);
    // What the user reads when a dictation failed and its recording could not join the history.
    static QString notInHistoryMessage(const QString& message, const QString& error);

    const State& state() const { return m_state; }
    // Failures so far: a failure like the last one is still news, though the state stays equal.
    quint64 failureCount() const { return m_failureCount; }
    const std::optional<DictationResult>& lastResult() const { return m_lastResult; }
    double recordingDuration() const { return m_recordingDuration; }
    double undoCountdown() const { return m_undoCountdown; }
    RecordingMode currentMode() const { return m_currentMode; }
    bool isStartPending() const { return m_isStartPending; }
    const std::optional<QUrl>& pendingCancelURL() const { return m_pendingCancelURL; }
    // A hands-free recording is starting or running and may be taken over by a longer binding.
    bool canTakeOverHandsFree() const;

    // What the user asks for.
    Intents toggle(RecordingMode mode);
    Intents startPushToTalk();
    Intents takeOverHandsFree(RecordingMode mode);
    Intents stopRecording();
    Intents cancelRecording();
    Intents cancelTranscription();
    Intents undoCancel();
    Intents dismissUndo();

    // What the intents bring back.
    Intents startDue();
    // `userId`: who is signed in as the recording starts.
    Intents recorderStarted(const std::optional<QString>& userId);
    Intents permissionNotRequested(MicrophonePermission::Status status);
    Intents permissionAnswered(bool granted);
    // `errorName` is the error's case as log lines print it, `description` what the user reads.
    Intents recorderFailed(const QString& errorName, const QString& description);
    Intents recorderStopped(const std::optional<QUrl>& recording, bool forCancel);
    // The microphone stopped delivering during a recording (it went away, for one).
    Intents recordingEnded(const QString& errorName);
    // The recording can no longer be written: it stops, and what it holds is of no use.
    Intents recordingLost(const QString& reason);
    Intents recordingTick();
    Intents transcriptionTick(double elapsedSeconds);
    Intents undoTick();
    Intents idleDue(State::Kind expected);
    void attemptStarted(const Attempt& attempt);
    Intents transcriptionSucceeded(const Attempt& attempt, const DictationResult& result,
                                   const std::optional<QString>& currentUserId);
    Intents transcriptionFailed(const Attempt& attempt, const QString& message, const QString& debugText);
    Intents earlierUserStored(const Attempt& attempt, bool stored);
    // The outcome of KeepFailedRecording: the copy made in the user's folder, or why none could be.
    Intents failedRecordingKept(Attempt attempt, const QString& reason, const std::optional<QUrl>& copy,
                                const QString& error);

private:
    void start(RecordingMode mode, Intents& intents);
    void stop(Intents& intents);
    void transcribe(const QUrl& recording, const std::optional<QString>& userId, Intents& intents);
    // Whether the outcome of `attempt` is the awaited one; one that is not is dropped here.
    bool claimOutcome(const Attempt& attempt, Intents& intents);
    // What a failed attempt keeps of what was said: its copy in the user's folder, which a failed
    // entry of the history holds when `reason` says why it failed; without a copy, a failure
    // tries again to make one, and otherwise the temporary recording stays; the log says where.
    void keepRecording(const Attempt& attempt, const std::optional<QString>& reason, Intents& intents) const;
    // The outcome of an attempt no longer awaited: what it holds goes, unless an undo keeps it.
    void dropAttempt(const Attempt& attempt, Intents& intents) const;
    void startUndoCountdown(Intents& intents);
    void discardPendingRecording(Intents& intents);
    // Enters the error state with `message`.
    void fail(const QString& message);

    State m_state;
    quint64 m_failureCount = 0;
    std::optional<DictationResult> m_lastResult;
    double m_recordingDuration = 0;
    double m_undoCountdown = 0;
    RecordingMode m_currentMode = RecordingMode::Normal;
    bool m_isStartPending = false;
    std::optional<QUrl> m_pendingCancelURL;
    // Whose recording is running, and whose is kept for an undo.
    std::optional<QString> m_recordingUserId;
    std::optional<QString> m_pendingCancelUserId;
    // Why the recording being stopped was lost, until the recorder has stopped.
    std::optional<QString> m_lostReason;
    // The attempt whose outcome is awaited; later outcomes of others are dropped.
    std::optional<Attempt> m_awaitedAttempt;
    // Attempts that timed out: their files are already dealt with when their outcome comes.
    QSet<quint64> m_settledAttempts;
    quint64 m_attemptCount = 0;
};
