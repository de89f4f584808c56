/*
 * Turns each event of a dictation into a change of m_state and a list of intents for the caller to
 * run in order. A dictation goes from toggle or startPushToTalk through startDue and
 * recorderStarted to a stop, and recorderStopped then chooses between failure, undo and
 * transcription. Outcomes pass through claimOutcome, which compares them with m_awaitedAttempt, so
 * attemptStarted has to be called before an outcome arrives. m_pendingCancelURL holds the one
 * recording an undo can bring back, and keepRecording and dropAttempt spare that file. Errors go
 * through fail, which also counts them.
 */
#include "services/DictationStateMachine.h"

#include <utility>

#include "foundation/Text.h"

namespace {

using Machine = DictationStateMachine;
using Kind = Machine::State::Kind;
using Mode = Machine::RecordingMode;

// Normal leaves the switch and meets the final return, so there is no default label and a compiler
// can still warn about a mode added later without a case.
Kind recordingKind(Mode mode)
{
    switch (mode) {
    case Mode::HandsFree:
        return Kind::RecordingHandsFree;
    case Mode::Command:
        return Kind::RecordingCommand;
    case Mode::Normal:
        break;
    }
    return Kind::Recording;
}

Kind transcribingKind(Mode mode)
{
    switch (mode) {
    case Mode::HandsFree:
        return Kind::TranscribingHandsFree;
    case Mode::Command:
        return Kind::TranscribingCommand;
    case Mode::Normal:
        break;
    }
    return Kind::Transcribing;
}

Machine::LogLine logLine(const QString& text)
{
    return {text};
}

// The start sound is also played when a recording is cancelled, see recorderStopped.
const Machine::PlaySound startSound{QStringLiteral("Tink"), 0.3};
const Machine::PlaySound stopSound{QStringLiteral("Pop"), 0.4};

} // namespace

// RecordingWarning has to count as recording: recordingTick puts it in place of the mode's own
// kind, and a toggle in the last minute must still stop the recording.
bool DictationStateMachine::State::isRecording() const
{
    return kind == Kind::Recording || kind == Kind::RecordingHandsFree || kind == Kind::RecordingCommand ||
           kind == Kind::RecordingWarning;
}

bool DictationStateMachine::State::isTranscribing() const
{
    return kind == Kind::Transcribing || kind == Kind::TranscribingHandsFree || kind == Kind::TranscribingCommand ||
           kind == Kind::TranscribingSlow;
}

bool DictationStateMachine::State::isCancelled() const
{
    return kind == Kind::Cancelled || kind == Kind::CancelledWhileTranscribing;
}

QString DictationStateMachine::modeName(RecordingMode mode)
{
    switch (mode) {
    case Mode::HandsFree:
        return QStringLiteral("handsFree");
    case Mode::Command:
        return QStringLiteral("command");
    case Mode::Normal:
        break;
    }
    return QStringLiteral("normal");
}

// Any toggle stops any recording; from a cancelled state it gives up the undo first.
Machine::Intents DictationStateMachine::toggle(RecordingMode mode)
{
    // While a start is pending the state is not yet a recording one, so a second toggle goes on to
    // start(), which changes the mode and schedules nothing more.
    if (m_state.isTranscribing())
        return {};
    if (m_state.isRecording())
        return stopRecording();
    Intents intents;
    if (m_state.isCancelled())
        intents = dismissUndo();
    start(mode, intents);
    return intents;
}

Machine::Intents DictationStateMachine::startPushToTalk()
{
    Intents intents;
    // Unlike toggle, push-to-talk does not give up an undo: in a cancelled state it returns
    // nothing and the kept recording stays pending.
    if (m_state.kind == Kind::Idle || m_state.kind == Kind::Done || m_state.kind == Kind::Error)
        start(Mode::Normal, intents);
    return intents;
}

bool DictationStateMachine::canTakeOverHandsFree() const
{
    // The mode is tested too because a pending start does not say which mode it is for. Once
    // recordingTick has switched to RecordingWarning the kind no longer matches, so a takeover is
    // possible only before the warning.
    return m_currentMode == Mode::HandsFree && (m_isStartPending || m_state.kind == Kind::RecordingHandsFree);
}

Machine::Intents DictationStateMachine::takeOverHandsFree(RecordingMode mode)
{
    if (!canTakeOverHandsFree())
        return {};
    m_currentMode = mode;
    // A pending start needs no state change, since recorderStarted derives the kind from
    // m_currentMode when the recorder answers.
    if (!m_isStartPending)
        m_state = {recordingKind(mode), {}};
    return {logLine(QStringLiteral("Hands-free recording taken over (mode: %1)").arg(modeName(mode)))};
}

// The recording begins on a later turn, so a toggle returns before the state changes.
void DictationStateMachine::start(RecordingMode mode, Intents& intents)
{
    m_currentMode = mode;
    // The start already scheduled will pick up the new mode; a second ScheduleStart would be
    // superfluous.
    if (m_isStartPending)
        return;
    m_isStartPending = true;
    intents << ScheduleStart{};
}

// A start that a stop has called off begins nothing.
Machine::Intents DictationStateMachine::startDue()
{
    // Reading and clearing the flag in one step lets one start through. After start, stop and
    // start again two scheduled calls arrive: the first uses up the flag, the second returns
    // nothing.
    if (!std::exchange(m_isStartPending, false))
        return {};
    return {StartRecorder{}};
}

Machine::Intents DictationStateMachine::recorderStarted(const std::optional<QString>& userId)
{
    // The owner is fixed here and handed on with Transcribe, so a change of user during the
    // recording does not change whose dictation it is.
    m_recordingUserId = userId;
    m_recordingDuration = 0;
    m_state = {recordingKind(m_currentMode), {}};
    return {StartTimer{Timer::Recording}, startSound, MuteOutputAfterDelay{},
            logLine(QStringLiteral("Recording started (mode: %1)").arg(modeName(m_currentMode))),
            AnnounceRecordingStarted{m_currentMode}};
}

// Sorts out why the recorder did not start. An undetermined status leads to a request answered by
// permissionAnswered, and an authorized one tries the recorder again. The failures here and in
// permissionAnswered come without ReturnToIdleLater, so the error stays in m_state until another
// call changes it; both toggle and startPushToTalk can start from it.
Machine::Intents DictationStateMachine::permissionNotRequested(MicrophonePermission::Status status)
{
    m_state = {Kind::Idle, {}};
    switch (status) {
    case MicrophonePermission::Status::NotDetermined:
        return {RequestPermission{}};
    case MicrophonePermission::Status::Authorized:
        return {SetHasPermission{true}, StartRecorder{}};
    case MicrophonePermission::Status::Denied:
    case MicrophonePermission::Status::Restricted:
        break;
    }
    fail(QStringLiteral("Microphone permission denied"));
    return {SetHasPermission{false}};
}

Machine::Intents DictationStateMachine::permissionAnswered(bool granted)
{
    if (granted)
        return {StartRecorder{}};
    fail(QStringLiteral("Microphone permission denied"));
    return {};
}

Machine::Intents DictationStateMachine::recorderFailed(const QString& errorName, const QString& description)
{
    fail(description);
    return {CancelMuteDelay{}, logLine(QStringLiteral("Failed to start: ") + errorName)};
}

// A microphone that goes away ends the recording; what it heard until then is transcribed.
Machine::Intents DictationStateMachine::recordingEnded(const QString& errorName)
{
    // A report that comes when the state is no longer a recording one is ignored, so it cannot
    // stop anything a second time.
    if (!m_state.isRecording())
        return {};
    Intents intents{logLine(QStringLiteral("Recording ended: ") + errorName)};
    stop(intents);
    return intents;
}

Machine::Intents DictationStateMachine::recordingLost(const QString& reason)
{
    if (!m_state.isRecording())
        return {};
    // The recorder answers only later, so the reason waits here for recorderStopped, where it
    // turns the stop into a failure. recordingEnded sets no reason, and its recording is therefore
    // transcribed.
    m_lostReason = reason;
    Intents intents{logLine(QStringLiteral("Recording lost: ") + reason)};
    stop(intents);
    return intents;
}

Machine::Intents DictationStateMachine::recordingTick()
{
    m_recordingDuration += 1;
    // Each tick counts as one second: at 300 the message is "60s left", at 359 "1s left", and at
    // 360 the recording is stopped instead. The warning replaces the kind that named the mode, so
    // from here on m_currentMode alone tells it.
    if (m_recordingDuration >= recordingWarningTime && m_recordingDuration < maxRecordingDuration)
        m_state = State::recordingWarning(
            QStringLiteral("%1s left").arg(qint64(maxRecordingDuration - m_recordingDuration)));
    if (m_recordingDuration < maxRecordingDuration)
        return {};
    Intents intents{logLine(QStringLiteral("Max recording duration reached, auto-stopping"))};
    stop(intents);
    return intents;
}

// A stop before the recording has begun calls the start off: push-to-talk let go at once
// records nothing, rather than a recording that no release ends.
Machine::Intents DictationStateMachine::stopRecording()
{
    if (std::exchange(m_isStartPending, false))
        return {};
    Intents intents;
    stop(intents);
    return intents;
}

void DictationStateMachine::stop(Intents& intents)
{
    // The state is left as it is; it moves on when recorderStopped brings the answer to
    // StopRecorder.
    intents << StopTimer{Timer::Recording} << RestoreOutput{} << StopRecorder{false};
}

Machine::Intents DictationStateMachine::recorderStopped(const std::optional<QUrl>& recording, bool forCancel)
{
    Intents intents;
    // Taken out on every path, so that a reason cannot linger and fail the next recording. A
    // cancel outranks the loss: the reason is dropped and the undo is offered.
    const std::optional<QString> lost = std::exchange(m_lostReason, std::nullopt);
    if (lost && !forCancel) {
        // Only part of what was said reached the recording: no transcript of it is shown.
        fail(*lost);
        m_recordingDuration = 0;
        if (recording)
            intents << RemoveFile{*recording};
        intents << ReturnToIdleLater{errorToIdleMs, Kind::Error};
        return intents;
    }
    if (forCancel) {
        if (recording) {
            // Only one recording can wait for an undo. One still held is removed before its URL is
            // overwritten, since nothing here would refer to its file afterwards.
            discardPendingRecording(intents);
            m_pendingCancelURL = recording;
            m_pendingCancelUserId = m_recordingUserId;
        }
        m_recordingDuration = 0;
        m_state = {Kind::Cancelled, {}};
        startUndoCountdown(intents);
        intents << startSound << logLine(QStringLiteral("Cancelled with undo option"));
        return intents;
    }
    if (!recording) {
        fail(QStringLiteral("No recording to process"));
        return intents;
    }
    m_state = {transcribingKind(m_currentMode), {}};
    intents << stopSound << StartTimer{Timer::TranscriptionTimeout}
            << logLine(QStringLiteral("Processing (mode: %1)...").arg(modeName(m_currentMode)));
    transcribe(*recording, m_recordingUserId, intents);
    return intents;
}

void DictationStateMachine::transcribe(const QUrl& recording, const std::optional<QString>& userId, Intents& intents)
{
    // The count is raised first, so attempts are numbered from 1 and the default number 0 of an
    // Attempt is not handed out.
    intents << Transcribe{++m_attemptCount, recording, userId, m_currentMode};
}

void DictationStateMachine::attemptStarted(const Attempt& attempt)
{
    // This replaces an attempt awaited until now, whose outcome claimOutcome will then drop.
    m_awaitedAttempt = attempt;
}

bool DictationStateMachine::claimOutcome(const Attempt& attempt, Intents& intents)
{
    // Attempts are told apart by number alone. Say attempt 1 is cancelled and an undo sends
    // attempt 2: when the outcome of 1 arrives late, 1 differs from 2 and it is dropped, while 2
    // is still awaited.
    if (!m_awaitedAttempt || m_awaitedAttempt->number != attempt.number) {
        intents << logLine(QStringLiteral("Dropped the outcome of an attempt no longer awaited"));
        // remove() returns true for an attempt that timed out. Its files were handled by
        // transcriptionTick, so the number is merely forgotten; dropAttempt would delete what was
        // kept.
        if (!m_settledAttempts.remove(attempt.number))
            dropAttempt(attempt, intents);
        return false;
    }
    m_awaitedAttempt.reset();
    // The timer is stopped for the awaited outcome only; a late one must not stop the timer that
    // watches the current attempt.
    intents << StopTimer{Timer::TranscriptionTimeout};
    return true;
}

Machine::Intents DictationStateMachine::transcriptionSucceeded(const Attempt& attempt, const DictationResult& result,
                                                               const std::optional<QString>& currentUserId)
{
    Intents intents;
    if (!claimOutcome(attempt, intents))
        return intents;
    m_recordingDuration = 0;
    // Another user (or nobody) is signed in now: the transcript is neither shown, pasted nor
    // kept as the last result, and it never enters the current user's history.
    if (attempt.userId != currentUserId) {
        m_state = {Kind::Idle, {}};
        // The recording is not removed yet: earlierUserStored does that once the transcript is
        // stored, or decides what to keep when it is not. Two empty user ids compare equal, so a
        // dictation made and finished with nobody signed in does not come here.
        intents << StoreForEarlierUser{attempt, result};
        return intents;
    }
    m_lastResult = result;
    m_state = {Kind::Done, {}};
    intents << AddToHistory{attempt, result};
    if (attempt.mode == Mode::Command)
        intents << OpenChat{result.polishedText};
    else
        intents << Paste{result.polishedText};
    intents << RemoveFile{attempt.recording};
    // The words arrived, but the user is told at once that the recording was not kept.
    if (attempt.notKeptReason) {
        // This overwrites the Done state set above, which is why the delayed return below has to
        // name Error: idleDue would ignore Done.
        fail(notKeptMessage(*attempt.notKeptReason));
        intents << ReturnToIdleLater{errorToIdleMs, Kind::Error};
    } else {
        intents << ReturnToIdleLater{doneToIdleMs, Kind::Done};
    }
    intents << logLine(QStringLiteral("Success (%1): %2...")
                           .arg(modeName(attempt.mode), Text::prefix(result.polishedText, 50)));
    return intents;
}

Machine::Intents DictationStateMachine::earlierUserStored(const Attempt& attempt, bool stored)
{
    const QString owner = attempt.userId.value_or(QStringLiteral("nil"));
    if (stored)
        return {RemoveFile{attempt.recording},
                logLine(QStringLiteral("Transcript stored for user %1, who is no longer signed in").arg(owner))};
    Intents intents{logLine(QStringLiteral("Transcript of user %1 could not be stored; dropped").arg(owner))};
    // Without a reason keepRecording neither asks for another copy nor adds a failed entry; it
    // only settles the files and logs the result.
    keepRecording(attempt, std::nullopt, intents);
    return intents;
}

Machine::Intents DictationStateMachine::transcriptionFailed(const Attempt& attempt, const QString& message,
                                                            const QString& debugText)
{
    Intents intents;
    if (!claimOutcome(attempt, intents))
        return intents;
    fail(message);
    m_recordingDuration = 0;
    intents << logLine(QStringLiteral("Error: ") + debugText);
    keepRecording(attempt, message, intents);
    intents << ReturnToIdleLater{errorToIdleMs, Kind::Error};
    return intents;
}

QString DictationStateMachine::notKeptMessage(const QString& reason)
{
    return QStringLiteral("Transcribed, but the recording could not be kept on disk: ") + reason;
}

bool DictationStateMachine::isNotKeptMessage(const QString& message)
{
    // Works because the reason is the last part of the message: with an empty reason only the
    // fixed text is left to compare, and it follows any change of wording.
    return message.startsWith(notKeptMessage({}));
}

QString DictationStateMachine::notInHistoryMessage(const QString& message, const QString& error)
{
    // "Timed out." gets a space and "Timed out" gets ". ", so both read as two sentences.
    const QString separator = message.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ");
    return message + separator + QStringLiteral("The recording could not be kept with your history: ") + error;
}

Machine::Intents DictationStateMachine::failedRecordingKept(Attempt attempt, const QString& reason,
                                                            const std::optional<QUrl>& copy, const QString& error)
{
    Intents intents;
    if (copy) {
        // Both fields must change before keepRecording runs again. Without historyCopy it would
        // issue another KeepFailedRecording and go round in circles; with notKeptReason still set
        // it would not reach the branch that adds the failed entry.
        attempt.historyCopy = copy;
        attempt.notKeptReason.reset();
        keepRecording(attempt, reason, intents);
        return intents;
    }
    if (attempt.notKeptReason) {
        intents << RemoveFile{attempt.recording}
                << logLine(QStringLiteral("The recording could not be kept: ") + error);
    } else {
        // The recording folder is the program's own: the next start gives it an entry.
        intents << logLine(QStringLiteral("Kept the recording at ") + attempt.recording.toLocalFile() +
                           QStringLiteral(" until the next start"));
    }
    // The answer comes later, and the state may have moved on by then; only an error still showing
    // is extended. The failure count stays, as this is no new failure.
    if (m_state.kind == Kind::Error)
        m_state.message = notInHistoryMessage(m_state.message, error);
    return intents;
}

void DictationStateMachine::keepRecording(const Attempt& attempt, const std::optional<QString>& reason,
                                          Intents& intents) const
{
    // An empty optional equals no URL, so with nothing pending the last test holds. A recording
    // that waits for an undo gets no failed entry of its own through this branch.
    if (reason && !attempt.historyCopy && attempt.recording != m_pendingCancelURL) {
        intents << KeepFailedRecording{attempt, *reason};
        return;
    }
    if (attempt.notKeptReason) {
        if (attempt.recording != m_pendingCancelURL)
            intents << RemoveFile{attempt.recording};
        intents << logLine(QStringLiteral("The recording could not be kept: ") + *attempt.notKeptReason);
        return;
    }
    QString kept = attempt.recording.toLocalFile();
    if (attempt.historyCopy) {
        if (attempt.recording != m_pendingCancelURL)
            intents << RemoveFile{attempt.recording};
        kept = attempt.historyCopy->toLocalFile();
        if (reason)
            intents << AddFailureToHistory{attempt, *reason};
    }
    intents << logLine(QStringLiteral("Kept the recording at ") + kept);
}

void DictationStateMachine::dropAttempt(const Attempt& attempt, Intents& intents) const
{
    // After an undo the new attempt uploads the same file as the cancelled one, so the recording
    // stays while it is pending or while the awaited attempt reads it.
    const bool inUse = attempt.recording == m_pendingCancelURL ||
                       (m_awaitedAttempt && m_awaitedAttempt->recording == attempt.recording);
    if (!inUse)
        intents << RemoveFile{attempt.recording};
    if (attempt.historyCopy)
        intents << RemoveFile{*attempt.historyCopy};
}

Machine::Intents DictationStateMachine::transcriptionTick(double elapsedSeconds)
{
    // From 8 seconds on only the plain Transcribing kind turns slow; the hands-free and command
    // kinds keep theirs. The hard limit of 60 seconds below applies to them all.
    if (elapsedSeconds >= transcriptionTimeout && m_state.kind == Kind::Transcribing)
        m_state = {Kind::TranscribingSlow, {}};
    if (elapsedSeconds < transcriptionHardTimeout)
        return {};
    Intents intents{StopTimer{Timer::TranscriptionTimeout}};
    const QString timedOut = QStringLiteral("Request timed out. Check your connection and try again.");
    // The upload's own limit is longer, so this decides; its late outcome changes nothing.
    if (const std::optional<Attempt> attempt = std::exchange(m_awaitedAttempt, std::nullopt)) {
        // Tells claimOutcome that the files are settled, so that the late outcome does not delete
        // the recording kept on the next line.
        m_settledAttempts.insert(attempt->number);
        keepRecording(*attempt, timedOut, intents);
    }
    fail(timedOut);
    return intents;
}

Machine::Intents DictationStateMachine::cancelRecording()
{
    // The same three intents as stop(), but forCancel comes back through recorderStopped, which
    // keeps the recording for an undo instead of transcribing it.
    return {StopTimer{Timer::Recording}, RestoreOutput{}, StopRecorder{true}};
}

// The cancelled attempt's own recording is what an undo transcribes again.
Machine::Intents DictationStateMachine::cancelTranscription()
{
    Intents intents{StopTimer{Timer::TranscriptionTimeout}};
    if (m_awaitedAttempt && !m_pendingCancelURL) {
        m_pendingCancelURL = m_awaitedAttempt->recording;
        m_pendingCancelUserId = m_awaitedAttempt->userId;
    }
    // With nothing awaited, the cancelled upload's outcome is dropped when it comes, and
    // dropAttempt spares its recording because it is now the pending one.
    m_awaitedAttempt.reset();
    m_state = {Kind::CancelledWhileTranscribing, {}};
    startUndoCountdown(intents);
    intents << logLine(QStringLiteral("Transcription cancelled with undo option"));
    return intents;
}

void DictationStateMachine::startUndoCountdown(Intents& intents)
{
    m_undoCountdown = undoDuration;
    intents << StartTimer{Timer::Undo};
}

// The countdown subtracts its steps in double precision, so it ends on the step after the
// one that would reach zero exactly.
Machine::Intents DictationStateMachine::undoTick()
{
    m_undoCountdown -= undoStep;
    if (m_undoCountdown > 0)
        return {};
    Intents intents{StopTimer{Timer::Undo}};
    discardPendingRecording(intents);
    m_state = {Kind::Idle, {}};
    return intents;
}

Machine::Intents DictationStateMachine::undoCancel()
{
    Intents intents{StopTimer{Timer::Undo}};
    // Taking the URL out hands the file to the new attempt, so a later discardPendingRecording
    // cannot delete it during the upload.
    const std::optional<QUrl> kept = std::exchange(m_pendingCancelURL, std::nullopt);
    if (!kept) {
        m_state = {Kind::Idle, {}};
        return intents;
    }
    m_state = {Kind::Transcribing, {}};
    intents << StartTimer{Timer::TranscriptionTimeout};
    // The owner saved at the cancel is used, not whoever is signed in now.
    transcribe(*kept, m_pendingCancelUserId, intents);
    intents << logLine(QStringLiteral("Undo - resuming transcription"));
    return intents;
}

Machine::Intents DictationStateMachine::dismissUndo()
{
    Intents intents{StopTimer{Timer::Undo}};
    discardPendingRecording(intents);
    m_state = {Kind::Idle, {}};
    return intents;
}

void DictationStateMachine::discardPendingRecording(Intents& intents)
{
    if (const std::optional<QUrl> kept = std::exchange(m_pendingCancelURL, std::nullopt))
        intents << RemoveFile{*kept};
}

void DictationStateMachine::fail(const QString& message)
{
    m_state = State::error(message);
    ++m_failureCount;
}

Machine::Intents DictationStateMachine::idleDue(State::Kind expected)
{
    // The delay may outlast the state it was meant for. If a recording starts 200 ms after Done,
    // the call at 500 ms finds another kind and leaves it alone.
    if (m_state.kind == expected)
        m_state = {Kind::Idle, {}};
    return {};
}
