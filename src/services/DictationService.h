#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <array>
#include <optional>
#include <qcoro/qcorotask.h>

#include "foundation/Scheduler.h"
#include "services/AudioRecorderService.h"
#include "services/DictationOutputMute.h"
#include "services/DictationStateMachine.h"
#include "models/DictationHistoryItem.h"
#include "models/DictationResult.h"

class APIService;
class AccessibilityService;
class AppSettings;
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
// The rules live in DictationStateMachine; this runs what they decide with the recorder, the
// timers, the files, the upload, the paste and the chat site, and feeds back what comes of it.
//
// Everything runs on the main thread; only the upload's transfer runs alongside.
class DictationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int stateKind READ stateKind NOTIFY stateChanged)
    Q_PROPERTY(QString stateMessage READ stateMessage NOTIFY stateChanged)
    Q_PROPERTY(double recordingDuration READ recordingDuration NOTIFY recordingDurationChanged)
    Q_PROPERTY(double undoCountdown READ undoCountdown NOTIFY undoCountdownChanged)

public:
    using RecordingMode = DictationStateMachine::RecordingMode;
    using State = DictationStateMachine::State;

    static constexpr qint64 recordingTickMs = 1000;
    static constexpr qint64 transcriptionTickMs = 1000;
    static constexpr double maxRecordingDuration = DictationStateMachine::maxRecordingDuration;
    static constexpr double recordingWarningTime = DictationStateMachine::recordingWarningTime;
    static constexpr double transcriptionTimeout = DictationStateMachine::transcriptionTimeout;
    static constexpr double transcriptionHardTimeout = DictationStateMachine::transcriptionHardTimeout;
    static constexpr double undoDuration = DictationStateMachine::undoDuration;
    static constexpr qint64 undoTickMs = 100;
    static constexpr qint64 muteDelayMs = DictationOutputMute::muteDelayMs;
    static constexpr qint64 doneToIdleMs = DictationStateMachine::doneToIdleMs;
    static constexpr qint64 errorToIdleMs = DictationStateMachine::errorToIdleMs;

    static DictationService& shared();

    DictationService(AudioRecorderService& recorder, MicrophonePermission& permission, AppSettings& settings,
                     APIService& api, DictationStore& store, AccessibilityService& accessibility,
                     SoundPlayer& sounds, OutputMute& outputMute, UrlOpener& urlOpener, Pasteboard& pasteboard,
                     QObject* parent = nullptr);
    ~DictationService() override;

    const State& state() const { return m_machine.state(); }
    int stateKind() const { return int(state().kind); }
    QString stateMessage() const { return state().message; }
    const std::optional<DictationResult>& lastResult() const { return m_machine.lastResult(); }
    double recordingDuration() const { return m_machine.recordingDuration(); }
    double undoCountdown() const { return m_machine.undoCountdown(); }
    RecordingMode currentMode() const { return m_machine.currentMode(); }
    // A toggle has asked for a recording that has not started yet.
    bool isStartPending() const { return m_machine.isStartPending(); }
    // The recording kept for an undo, if any.
    std::optional<QUrl> pendingCancelURL() const { return m_machine.pendingCancelURL(); }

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
    static QString modeName(RecordingMode mode) { return DictationStateMachine::modeName(mode); }

signals:
    void stateChanged();
    void recordingDurationChanged();
    void undoCountdownChanged();
    // A transcription brought a result that differs in some field from the one held.
    void lastResultChanged();
    // A recording has started in `mode`.
    void recordingStarted(DictationService::RecordingMode mode);

private:
    using Attempt = DictationStateMachine::Attempt;
    using Intent = DictationStateMachine::Intent;
    using Intents = DictationStateMachine::Intents;
    using Timer = DictationStateMachine::Timer;

    // Runs the intents in order, then announces what changed.
    void run(const Intents& intents);
    void perform(const Intent& intent);
    void startRecorder();
    void requestPermission();
    void startTimer(Timer timer);
    void stopTimer(Timer timer);
    void transcribe(const DictationStateMachine::Transcribe& intent);
    QCoro::Task<> upload(Attempt attempt, QStringList vocabulary);
    DictationHistoryItem historyItem(const Attempt& attempt, const DictationResult& result) const;
    // A copy of the recording in the user's folder, noted for the dictation `clientId` until its
    // entry holds it; `error` says why none could be made.
    std::optional<QUrl> saveAudioForHistory(const QUrl& recording, const std::optional<QString>& userId,
                                            const QUuid& clientId, QString* error = nullptr);
    // Makes `copy` hold the recording: a second name of its file where the disk allows (it takes
    // no room, and what a crash during the upload leaves is one recording, not two), else a copy;
    // a recording held in memory is written out.
    bool keepCopy(const QUrl& recording, const QString& copy, QString& error) const;
    void removeRecording(const QUrl& recording);
    void playSound(const QString& name, double volume);
    // The entry of a failed attempt, holding its kept recording.
    DictationHistoryItem failedItem(const Attempt& attempt, const QString& reason) const;
    void addToHistoryLater(const DictationHistoryItem& item, const std::optional<QString>& userId);
    void paste(const QString& text);
    void openAIProvider(const QString& text);
    void returnToIdleLater(qint64 delayMs, DictationStateMachine::State::Kind expected);
    // What dictations cut short by the program's end left behind, at start.
    void keepUnfinishedRecordings();
    void publish();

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

    DictationStateMachine m_machine;
    // What the signals last announced.
    State m_publishedState;
    quint64 m_publishedFailureCount = 0;
    double m_publishedRecordingDuration = 0;
    double m_publishedUndoCountdown = 0;
    std::optional<DictationResult> m_publishedLastResult;
    // One per DictationStateMachine::Timer.
    std::array<Scheduler::TimerId, 3> m_timers{};
    std::optional<QDateTime> m_transcriptionStartTime;
    // The recordings the disk refused, held in memory until they are removed, by their address.
    QHash<QUrl, AudioRecorderService::HeldRecording> m_heldRecordings;
};
