/*
 * Drives the dictation machine through sequences of calls and compares the intents it answers,
 * order included, with expected lists, then looks at the state, mode and values it exposes. The
 * tests play the runner's part: they read the intents of one answer and call back with what would
 * follow, such as recorderStopped after StopRecorder or attemptStarted after Transcribe. Road
 * holds a machine with its latest attempt and supplies the usual sequences, so a test can begin in
 * the state it needs. Order matters: toggle just schedules a start, startDue asks for the
 * recorder, and recorderStarted enters the recording state.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <functional>
#include <ostream>

#include "services/DictationStateMachine.h"

// The dictation rules alone: every fact is a call, every effect an intent in the answer. No
// recorder, timer, file or network is involved, so each (state, fact) → (state, intents) row
// is checked as it stands.

using Machine = DictationStateMachine;
using Kind = Machine::State::Kind;
using Mode = Machine::RecordingMode;
using Intents = Machine::Intents;
using Timer = Machine::Timer;

// gtest finds these printers by argument-dependent lookup, which searches the namespace of the
// printed type. They therefore stand in the global namespace; inside the unnamed one below they
// would not be found, and a failed comparison would print raw bytes instead.
static void PrintTo(const Machine::State& state, std::ostream* out)
{
    *out << "kind " << int(state.kind) << " \"" << state.message.toStdString() << '"';
}

// The intents whose values tell cases apart; gtest names the others by their type.
static void PrintTo(const Machine::LogLine& line, std::ostream* out)
{
    *out << '"' << line.text.toStdString() << '"';
}

static void PrintTo(const Machine::RemoveFile& file, std::ostream* out)
{
    *out << file.file.toLocalFile().toStdString();
}

// The two timer printers write the enum's number, since a Timer has no text form here; the
// intent's own type tells a start from a stop.
static void PrintTo(const Machine::StartTimer& start, std::ostream* out)
{
    *out << "timer " << int(start.timer);
}

static void PrintTo(const Machine::StopTimer& stop, std::ostream* out)
{
    *out << "timer " << int(stop.timer);
}

namespace {

// Optional because a user id may be absent: std::nullopt stands for nobody being signed in, both
// when a recording starts and when its outcome arrives.
const std::optional<QString> ada = QStringLiteral("ada");
const std::optional<QString> bob = QStringLiteral("bob");
// The temporary recording and its copy in the history have different paths, so an expected
// RemoveFile shows which of the two goes. Neither file needs to exist, as the machine just passes
// the URLs on.
const QUrl recordingFile = QUrl::fromLocalFile("/tmp/dictation_1.m4a");
const QUrl historyCopy = QUrl::fromLocalFile("/home/ada/dictations/dictation_1767268800.0.m4a");
const QString timedOut = QStringLiteral("Request timed out. Check your connection and try again.");

// Saves the conversion for fixed texts. Expected lines built from a QString at run time, such as
// those with a path in them, construct the LogLine directly.
Machine::LogLine logLine(const char* text)
{
    return {QString::fromUtf8(text)};
}

// The answer to a stop that leads to transcription. The false in StopRecorder comes back as the
// second argument of recorderStopped; a cancel sends true in both places and so gets a different
// list.
const Intents stop{Machine::StopTimer{Timer::Recording}, Machine::RestoreOutput{}, Machine::StopRecorder{false}};

// Ada's machine, brought to each state along the road a user takes.
struct Road {
    Machine machine;
    // The attempt last built by startAttempt. Outcome calls pass it back so the machine can tell
    // whether it is the one awaited; until startAttempt has run it holds nothing useful.
    Machine::Attempt attempt;

    // Goes through all three steps of a start, because toggle and startDue leave the state as it
    // was. The user given to recorderStarted becomes the owner of the recording and later shows up
    // in its Transcribe intent.
    void record(Mode mode)
    {
        machine.toggle(mode);
        machine.startDue();
        machine.recorderStarted(ada);
    }
    // Stops the recording and starts its upload as the runner does; the copy is made.
    Intents transcribe(Mode mode)
    {
        record(mode);
        machine.stopRecording();
        // The false repeats the flag of the StopRecorder intent just answered: this stop is no
        // cancel, so the answer holds a Transcribe for startAttempt to pick up.
        Intents intents = machine.recorderStopped(recordingFile, false);
        startAttempt(intents, historyCopy);
        return intents;
    }
    // Builds the attempt from the Transcribe intent among the given ones and reports it to the
    // machine. A copy of std::nullopt plays the case in which no history copy could be made. The
    // return type has to stay void, since ASSERT_NE leaves the function with a plain return.
    void startAttempt(const Intents& intents, std::optional<QUrl> copy)
    {
        const auto found = std::find_if(intents.begin(), intents.end(), [](const Machine::Intent& intent) {
            return std::holds_alternative<Machine::Transcribe>(intent);
        });
        // Guards the dereference below. On failure just this function is left, so the caller
        // carries on with the attempt it had before.
        ASSERT_NE(found, intents.end());
        const auto& transcription = std::get<Machine::Transcribe>(*found);
        // The id is random, so expected intents are built from this stored attempt and not from a
        // literal one, which could not be equal to it.
        attempt = {transcription.attempt, transcription.recording, copy, QUuid::createUuid(),
                   std::nullopt, transcription.mode, transcription.userId};
        // From here on the machine knows the attempt itself: a timeout, whose tick carries no
        // attempt, still answers with this one in AddFailureToHistory.
        machine.attemptStarted(attempt);
    }
    // The true marks the stop as a cancel, which makes the machine hold on to the file for an undo
    // where false would have it transcribed.
    void cancel()
    {
        record(Mode::Normal);
        machine.cancelRecording();
        machine.recorderStopped(recordingFile, true);
    }
    // One tick counts as one second. The 300th turns the recording into a warning; 299 would leave
    // it a plain recording.
    void warn()
    {
        record(Mode::Normal);
        for (int second = 0; second < 300; ++second)
            machine.recordingTick();
    }
    // Arrives at the wanted kind through the machine's public calls, so that what goes with the
    // state, such as a pending file, a running attempt or the mode, is in place too. It expects a
    // fresh Road, since the sequences begin from idle.
    void reach(Kind kind)
    {
        // Without a default branch, a compiler that checks switches over enums can point out a
        // newly added kind that has no road yet.
        switch (kind) {
        case Kind::Idle:
            return;
        case Kind::Recording:
            return record(Mode::Normal);
        case Kind::RecordingHandsFree:
            return record(Mode::HandsFree);
        case Kind::RecordingCommand:
            return record(Mode::Command);
        case Kind::RecordingWarning:
            return warn();
        case Kind::Transcribing:
            transcribe(Mode::Normal);
            return;
        case Kind::TranscribingHandsFree:
            transcribe(Mode::HandsFree);
            return;
        case Kind::TranscribingCommand:
            transcribe(Mode::Command);
            return;
        case Kind::TranscribingSlow:
            transcribe(Mode::Normal);
            // Eight seconds is the first elapsed time at which a normal transcription counts as
            // slow; 7.999 would leave it in Transcribing.
            machine.transcriptionTick(8);
            return;
        case Kind::Done:
            transcribe(Mode::Normal);
            machine.transcriptionSucceeded(attempt, {{}, "Hello.", "Hello.", 900}, ada);
            return;
        case Kind::Error:
            transcribe(Mode::Normal);
            machine.transcriptionFailed(attempt, "Server error: 500", "serverError(500)");
            return;
        case Kind::Cancelled:
            return cancel();
        case Kind::CancelledWhileTranscribing:
            transcribe(Mode::Normal);
            machine.cancelTranscription();
            return;
        }
    }
};

} // namespace

// The toggles and the push-to-talk start, from every state.
TEST(DictationStateMachineTest, TogglesAndPushToTalkFollowTheTransitionTable)
{
    // DismissUndoThenStart differs from Start in that the kept recording of a cancel is given up
    // first, and the state drops to idle at once instead of waiting for the start.
    enum class Outcome { Start, Stop, Nothing, DismissUndoThenStart };
    // One way to ask for a recording, with the mode it should lead to. isPushToTalk picks the
    // column of the table below, because the toggles share one outcome per state while
    // push-to-talk has its own.
    struct Fact {
        const char* name;
        std::function<Intents(Machine&)> call;
        Mode mode;
        bool isPushToTalk = false;
    };
    const Fact facts[] = {
        {"toggleRecording", [](Machine& m) { return m.toggle(Mode::Normal); }, Mode::Normal},
        {"toggleHandsFree", [](Machine& m) { return m.toggle(Mode::HandsFree); }, Mode::HandsFree},
        {"toggleCommandMode", [](Machine& m) { return m.toggle(Mode::Command); }, Mode::Command},
        {"startPushToTalk", [](Machine& m) { return m.startPushToTalk(); }, Mode::Normal, true},
    };
    // The expected outcomes for one starting state. Push-to-talk differs from the toggles where a
    // toggle would stop a recording or dismiss an undo: there it does nothing.
    struct Row {
        Kind from;
        Outcome toggles;
        Outcome pushToTalk;
    };
    const Row rows[] = {
        {Kind::Idle, Outcome::Start, Outcome::Start},
        {Kind::Done, Outcome::Start, Outcome::Start},
        {Kind::Error, Outcome::Start, Outcome::Start},
        {Kind::Recording, Outcome::Stop, Outcome::Nothing},
        {Kind::RecordingHandsFree, Outcome::Stop, Outcome::Nothing},
        {Kind::RecordingCommand, Outcome::Stop, Outcome::Nothing},
        {Kind::RecordingWarning, Outcome::Stop, Outcome::Nothing},
        {Kind::Transcribing, Outcome::Nothing, Outcome::Nothing},
        {Kind::TranscribingHandsFree, Outcome::Nothing, Outcome::Nothing},
        {Kind::TranscribingCommand, Outcome::Nothing, Outcome::Nothing},
        {Kind::TranscribingSlow, Outcome::Nothing, Outcome::Nothing},
        {Kind::Cancelled, Outcome::DismissUndoThenStart, Outcome::Nothing},
        {Kind::CancelledWhileTranscribing, Outcome::DismissUndoThenStart, Outcome::Nothing},
    };
    // Thirteen states times four facts gives 52 cases. Each gets a new Road, so no case sees the
    // mode or pending start left by another.
    for (const Row& row : rows) {
        for (const Fact& fact : facts) {
            Road road;
            road.reach(row.from);
            const Machine::State before = road.machine.state();
            // Confirms that reach really arrived, as otherwise the row would be checked against
            // the wrong starting state.
            ASSERT_EQ(before.kind, row.from);
            const Mode modeBefore = road.machine.currentMode();
            SCOPED_TRACE(testing::Message() << "from kind " << int(row.from) << ", " << fact.name);

            const Intents intents = fact.call(road.machine);
            switch (fact.isPushToTalk ? row.pushToTalk : row.toggles) {
            case Outcome::Start:
                EXPECT_EQ(intents, Intents{Machine::ScheduleStart{}});
                EXPECT_EQ(road.machine.state(), before) << "the state changes when the start runs";
                // The mode changes with the toggle itself, ahead of the state, so it can be read
                // while the start is still pending.
                EXPECT_EQ(road.machine.currentMode(), fact.mode);
                road.machine.startDue();
                road.machine.recorderStarted(ada);
                EXPECT_TRUE(road.machine.state().isRecording());
                break;
            case Outcome::Stop:
                EXPECT_EQ(intents, stop);
                // The four intents are the sound, the timeout timer, the log line and the
                // Transcribe, spelled out in the test of the recording limit. Here the count is
                // enough to tell this answer from a cancel's or a lost recording's.
                EXPECT_EQ(road.machine.recorderStopped(recordingFile, false).size(), 4);
                EXPECT_TRUE(road.machine.state().isTranscribing());
                // The toggle that stops a recording may carry another mode. Pressing the command
                // toggle during a hands-free recording, for example, must still leave it
                // hands-free.
                EXPECT_EQ(road.machine.currentMode(), modeBefore) << "the stopped recording keeps its mode";
                break;
            case Outcome::Nothing:
                EXPECT_EQ(intents, Intents{});
                EXPECT_EQ(road.machine.state(), before);
                EXPECT_EQ(road.machine.currentMode(), modeBefore);
                break;
            case Outcome::DismissUndoThenStart:
                // The undo timer and the kept file go before the new start is scheduled. Otherwise
                // a later undo step could still act on the old recording while the new one runs.
                EXPECT_EQ(intents, (Intents{Machine::StopTimer{Timer::Undo}, Machine::RemoveFile{recordingFile},
                                            Machine::ScheduleStart{}}));
                EXPECT_EQ(road.machine.state().kind, Kind::Idle);
                EXPECT_FALSE(road.machine.pendingCancelURL());
                EXPECT_EQ(road.machine.currentMode(), fact.mode);
                break;
            }
        }
    }
}

// A pending start is a single one: the second toggle schedules nothing more and replaces the mode,
// so hands-free followed by command yields one command recording.
TEST(DictationStateMachineTest, ASecondToggleBeforeTheStartRunsOnlyChangesItsMode)
{
    Machine machine;
    EXPECT_EQ(machine.toggle(Mode::HandsFree), Intents{Machine::ScheduleStart{}});
    EXPECT_TRUE(machine.isStartPending());
    EXPECT_EQ(machine.toggle(Mode::Command), Intents{});
    EXPECT_EQ(machine.startDue(), Intents{Machine::StartRecorder{}});
    // The mode is read when the recorder has started, which is why the log line, the announcement
    // and the state all show the later toggle.
    EXPECT_EQ(machine.recorderStarted(ada),
              (Intents{Machine::StartTimer{Timer::Recording}, Machine::PlaySound{"Tink", 0.3},
                       Machine::MuteOutputAfterDelay{}, logLine("Recording started (mode: command)"),
                       Machine::AnnounceRecordingStarted{Mode::Command}}));
    EXPECT_EQ(machine.state().kind, Kind::RecordingCommand);
}

// Push-to-talk let go before its recording began calls the start off: no recording runs that no
// release would end. A start asked for again before the called-off one fell due begins one.
TEST(DictationStateMachineTest, AStopBeforeTheStartCallsTheStartOff)
{
    Machine machine;
    EXPECT_EQ(machine.startPushToTalk(), Intents{Machine::ScheduleStart{}});
    EXPECT_EQ(machine.stopRecording(), Intents{});
    EXPECT_FALSE(machine.isStartPending());
    EXPECT_EQ(machine.startPushToTalk(), Intents{Machine::ScheduleStart{}});
    // Stopping answered with no intent, so nothing withdraws the first scheduled call and startDue
    // arrives twice. Whichever comes first uses up the pending start; the other finds none and
    // must not ask for a second recorder.
    EXPECT_EQ(machine.startDue(), Intents{Machine::StartRecorder{}});
    EXPECT_EQ(machine.startDue(), Intents{}) << "the called-off start";
    EXPECT_EQ(machine.state().kind, Kind::Idle);
}

// A longer binding pressed over a hands-free start makes the recording its own, also before
// the start has run; nothing else can be taken over.
TEST(DictationStateMachineTest, OnlyAHandsFreeRecordingIsTakenOver)
{
    Machine machine;
    EXPECT_FALSE(machine.canTakeOverHandsFree());
    // With no recording and no pending start there is nothing to take over, and the call answers
    // with nothing, not with an error.
    EXPECT_EQ(machine.takeOverHandsFree(Mode::Command), Intents{});
    machine.toggle(Mode::HandsFree);
    ASSERT_TRUE(machine.canTakeOverHandsFree());
    // Before the start has run, a takeover changes just the mode, which recorderStarted then turns
    // into the matching state.
    EXPECT_EQ(machine.takeOverHandsFree(Mode::Command),
              Intents{logLine("Hands-free recording taken over (mode: command)")});
    EXPECT_EQ(machine.state().kind, Kind::Idle) << "the start has not run yet";
    machine.startDue();
    machine.recorderStarted(ada);
    EXPECT_EQ(machine.state().kind, Kind::RecordingCommand);
    EXPECT_FALSE(machine.canTakeOverHandsFree());

    // The same takeover on a running recording changes the state at once, without stopping or
    // restarting the recorder.
    Road road;
    road.record(Mode::HandsFree);
    road.machine.takeOverHandsFree(Mode::Normal);
    EXPECT_EQ(road.machine.state().kind, Kind::Recording);
    EXPECT_EQ(road.machine.currentMode(), Mode::Normal);
    EXPECT_FALSE(road.machine.canTakeOverHandsFree()) << "push-to-talk's release now stops it";
}

// What the recorder answers to a start.
TEST(DictationStateMachineTest, TheRecordersRefusalsFollowThePermission)
{
    using Status = MicrophonePermission::Status;
    const Machine::State denied = Machine::State::error("Microphone permission denied");
    // What the machine shows and asks for when the recorder reports that permission was not
    // requested, by the status found. An undetermined status leads to the question, an authorized
    // one to another try at the recorder, and the two refusals to the same error.
    struct Row {
        Status status;
        Machine::State state;
        Intents intents;
    };
    const Row rows[] = {
        {Status::NotDetermined, {Kind::Idle, {}}, {Machine::RequestPermission{}}},
        {Status::Authorized, {Kind::Idle, {}}, {Machine::SetHasPermission{true}, Machine::StartRecorder{}}},
        {Status::Denied, denied, {Machine::SetHasPermission{false}}},
        {Status::Restricted, denied, {Machine::SetHasPermission{false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.status));
        Machine machine;
        machine.toggle(Mode::Normal);
        machine.startDue();
        EXPECT_EQ(machine.permissionNotRequested(row.status), row.intents);
        EXPECT_EQ(machine.state(), row.state);
    }

    // The answer to the permission question may come on its own, so a new machine is enough here.
    // A yes starts the recorder directly, without another ScheduleStart; a no is shown as the same
    // error as a denied status.
    Machine machine;
    EXPECT_EQ(machine.permissionAnswered(true), Intents{Machine::StartRecorder{}});
    EXPECT_EQ(machine.permissionAnswered(false), Intents{});
    EXPECT_EQ(machine.state(), denied);
    // The two arguments part ways: the first goes to the log, the second is what the user reads.
    // The new error also replaces the earlier permission error.
    EXPECT_EQ(machine.recorderFailed("noDeviceAvailable", "No microphone found"),
              (Intents{Machine::CancelMuteDelay{}, logLine("Failed to start: noDeviceAvailable")}));
    EXPECT_EQ(machine.state(), Machine::State::error("No microphone found"));
}

// The empty answer is what makes the error stay: without a ReturnToIdleLater nothing is scheduled
// to clear it. A failed upload, by contrast, schedules its return after 3000.
TEST(DictationStateMachineTest, StoppingWithoutARecordingIsAnErrorThatStays)
{
    Road road;
    road.record(Mode::Normal);
    EXPECT_EQ(road.machine.stopRecording(), stop);
    EXPECT_EQ(road.machine.recorderStopped(std::nullopt, false), Intents{});
    EXPECT_EQ(road.machine.state(), Machine::State::error("No recording to process"));
}

TEST(DictationStateMachineTest, TheRecordingWarnsFromThreeHundredSecondsAndStopsAtTheLimit)
{
    Road road;
    road.record(Mode::HandsFree);
    // Ticks 1 to 299 pass without an intent, and the state must still be the plain hands-free one
    // afterwards.
    for (int second = 1; second < 300; ++second)
        ASSERT_EQ(road.machine.recordingTick(), Intents{});
    EXPECT_EQ(road.machine.state().kind, Kind::RecordingHandsFree);
    // The 300th tick starts the countdown to the limit of 360: 360 - 300 gives "60s left".
    road.machine.recordingTick();
    EXPECT_EQ(road.machine.state(), Machine::State::recordingWarning("60s left"));
    // Ticks 301 to 359 count the message down; at 359 one second is left. The next tick reaches
    // 360 and stops the recording.
    for (int second = 301; second < 360; ++second)
        road.machine.recordingTick();
    EXPECT_EQ(road.machine.state(), Machine::State::recordingWarning("1s left"));
    EXPECT_EQ(road.machine.recordingDuration(), 359);

    Intents atLimit{logLine("Max recording duration reached, auto-stopping")};
    atLimit += stop;
    EXPECT_EQ(road.machine.recordingTick(), atLimit);
    // The machine stopped by itself, yet the recording goes the same way as one the user stopped:
    // it is attempt 1, still owned by the user who started it.
    EXPECT_EQ(road.machine.recorderStopped(recordingFile, false),
              (Intents{Machine::PlaySound{"Pop", 0.4}, Machine::StartTimer{Timer::TranscriptionTimeout},
                       logLine("Processing (mode: handsFree)..."),
                       Machine::Transcribe{1, recordingFile, ada, Mode::HandsFree}}));
    EXPECT_EQ(road.machine.state().kind, Kind::TranscribingHandsFree) << "the warning keeps the recording's mode";
}

// The same call is ignored while idle and works as a stop while recording, with the reason logged
// first. What was recorded so far is not cancelled, as StopRecorder still carries false.
TEST(DictationStateMachineTest, AVanishingMicrophoneStopsOnlyARecording)
{
    Road road;
    EXPECT_EQ(road.machine.recordingEnded("noDeviceAvailable"), Intents{});
    road.record(Mode::Normal);
    Intents ended{logLine("Recording ended: noDeviceAvailable")};
    ended += stop;
    EXPECT_EQ(road.machine.recordingEnded("noDeviceAvailable"), ended);
}

TEST(DictationStateMachineTest, AnOutcomeIsPastedOrOpenedAndDoneReturnsToIdle)
{
    const DictationResult result{{}, "raw", "Hello there.", 1200};
    for (const Mode mode : {Mode::Normal, Mode::HandsFree, Mode::Command}) {
        SCOPED_TRACE(Machine::modeName(mode).toStdString());
        Road road;
        road.transcribe(mode);
        // The single difference between the modes is where the text goes: a command opens a chat,
        // the other two paste. The rest of the answer is the same apart from the mode's name in
        // the log.
        const Machine::Intent handOff =
            mode == Mode::Command ? Machine::Intent(Machine::OpenChat{"Hello there."}) : Machine::Paste{"Hello there."};
        // RemoveFile names the temporary recording and not the history copy, which stays with the
        // entry. The log line appends three dots to the text, so "Hello there." ends in four.
        EXPECT_EQ(road.machine.transcriptionSucceeded(road.attempt, result, ada),
                  (Intents{Machine::StopTimer{Timer::TranscriptionTimeout}, Machine::AddToHistory{road.attempt, result},
                           handOff, Machine::RemoveFile{recordingFile}, Machine::ReturnToIdleLater{500, Kind::Done},
                           Machine::LogLine{"Success (" + Machine::modeName(mode) + "): Hello there...."}}));
        EXPECT_EQ(road.machine.state().kind, Kind::Done);
        EXPECT_EQ(road.machine.lastResult(), result);
        road.machine.idleDue(Kind::Done);
        EXPECT_EQ(road.machine.state().kind, Kind::Idle);
    }

    // A dictation started in the meantime is not ended by the earlier one's return to idle.
    Road road;
    // idleDue names the kind it was scheduled for. Here it arrives with Done while the machine is
    // already recording, and since the two differ it must change nothing.
    road.reach(Kind::Done);
    road.record(Mode::Normal);
    road.machine.idleDue(Kind::Done);
    EXPECT_EQ(road.machine.state().kind, Kind::Recording);
}

// The copy kept of a failed upload belongs to a failed entry of the history, saying why. Without
// one, the failure tries again to make it; when that fails too the user is told that the
// recording is not with the history, and the temporary recording stays for the next start.
TEST(DictationStateMachineTest, AFailedUploadKeepsTheCopyOrElseTheRecording)
{
    const QString reason = QStringLiteral("Server error: 500");
    // Takes the road by hand instead of through transcribe, because the copy has to be chosen per
    // case. The Road is passed in so that the caller can go on questioning its machine.
    const auto failedRoad = [&](Road& road, const std::optional<QUrl>& copy) {
        road.record(Mode::Normal);
        road.machine.stopRecording();
        road.startAttempt(road.machine.recorderStopped(recordingFile, false), copy);
        return road.machine.transcriptionFailed(road.attempt, reason, "serverError(500)");
    };
    // The answer expected once a copy exists, however late it was made. The attempt is taken by
    // value, so setting its copy leaves the caller's attempt alone, and the expected history entry
    // points at the copy even if the attempt began without one.
    const auto kept = [&](Machine::Attempt attempt) {
        attempt.historyCopy = historyCopy;
        return Intents{Machine::RemoveFile{recordingFile}, Machine::AddFailureToHistory{attempt, reason},
                       Machine::LogLine{"Kept the recording at " + historyCopy.toLocalFile()}};
    };

    Road withCopy;
    const Intents failedWithCopy = failedRoad(withCopy, historyCopy);
    EXPECT_EQ(failedWithCopy,
              (Intents{Machine::StopTimer{Timer::TranscriptionTimeout}, logLine("Error: serverError(500)")} +
               kept(withCopy.attempt) + Intents{Machine::ReturnToIdleLater{3000, Kind::Error}}));
    EXPECT_EQ(withCopy.machine.state(), Machine::State::error(reason));
    withCopy.machine.idleDue(Kind::Error);
    EXPECT_EQ(withCopy.machine.state().kind, Kind::Idle);

    Road copiedLater;
    const Intents failedWithoutCopy = failedRoad(copiedLater, std::nullopt);
    // Without a copy the temporary file is the last one left, so no RemoveFile may appear yet; it
    // follows when failedRecordingKept reports success.
    EXPECT_EQ(failedWithoutCopy,
              (Intents{Machine::StopTimer{Timer::TranscriptionTimeout}, logLine("Error: serverError(500)"),
                       Machine::KeepFailedRecording{copiedLater.attempt, reason},
                       Machine::ReturnToIdleLater{3000, Kind::Error}}));
    EXPECT_EQ(copiedLater.machine.failedRecordingKept(copiedLater.attempt, reason, historyCopy, {}), kept(copiedLater.attempt));
    EXPECT_EQ(copiedLater.machine.state(), Machine::State::error(reason));

    Road notCopied;
    failedRoad(notCopied, std::nullopt);
    // No RemoveFile here, since the temporary recording is now the one place that holds what was
    // said. The reason for the failed copy is added to the upload's error.
    EXPECT_EQ(notCopied.machine.failedRecordingKept(notCopied.attempt, reason, std::nullopt, "Permission denied"),
              (Intents{Machine::LogLine{"Kept the recording at " + recordingFile.toLocalFile() + " until the next start"}}));
    EXPECT_EQ(notCopied.machine.state(),
              Machine::State::error("Server error: 500. The recording could not be kept with your history: "
                                    "Permission denied"));
    // The message has changed since the return was scheduled, but the return goes by the kind, so
    // the longer error is cleared as well.
    notCopied.machine.idleDue(Kind::Error);
    EXPECT_EQ(notCopied.machine.state().kind, Kind::Idle);
}

// A recording the disk refused partway lives in memory and is transcribed whole; the user is
// told it was not kept, on success as on failure, and never sees the plain done state.
TEST(DictationStateMachineTest, ARecordingNotKeptOnDiskIsSaidSoWhateverTheOutcome)
{
    const QString reason = QStringLiteral("No space left on device");
    const DictationResult result{{}, "raw", "Hello there.", 6500};
    // startAttempt knows nothing of a refusal by the disk, so the reason is added afterwards and
    // the attempt reported again. The machine has then been told of the same attempt that the
    // outcome calls pass.
    const auto heldRoad = [&](Road& road) {
        road.record(Mode::Normal);
        road.machine.stopRecording();
        road.startAttempt(road.machine.recorderStopped(recordingFile, false), std::nullopt);
        road.attempt.notKeptReason = reason;
        road.machine.attemptStarted(road.attempt);
    };

    Road succeeded;
    heldRoad(succeeded);
    // The text is pasted and stored as usual; what differs is the end, where ReturnToIdleLater
    // waits 3000 for Error in place of 500 for Done.
    EXPECT_EQ(succeeded.machine.transcriptionSucceeded(succeeded.attempt, result, ada),
              (Intents{Machine::StopTimer{Timer::TranscriptionTimeout}, Machine::AddToHistory{succeeded.attempt, result},
                       Machine::Paste{"Hello there."}, Machine::RemoveFile{recordingFile},
                       Machine::ReturnToIdleLater{3000, Kind::Error}, logLine("Success (normal): Hello there....")}));
    EXPECT_EQ(succeeded.machine.state(),
              Machine::State::error("Transcribed, but the recording could not be kept on disk: " + reason));
    EXPECT_EQ(succeeded.machine.lastResult(), result);

    Road failed;
    heldRoad(failed);
    EXPECT_EQ(failed.machine.transcriptionFailed(failed.attempt, "Server error: 500", "serverError(500)"),
              (Intents{Machine::StopTimer{Timer::TranscriptionTimeout}, logLine("Error: serverError(500)"),
                       Machine::KeepFailedRecording{failed.attempt, "Server error: 500"},
                       Machine::ReturnToIdleLater{3000, Kind::Error}}));
    // Unlike a failed copy of a whole recording, this one removes the temporary file. The
    // attempt's notKeptReason makes the difference: the file on disk holds just a part, so leaving
    // it for the next start would serve nothing.
    EXPECT_EQ(failed.machine.failedRecordingKept(failed.attempt, "Server error: 500", std::nullopt, reason),
              (Intents{Machine::RemoveFile{recordingFile}, Machine::LogLine{"The recording could not be kept: " + reason}}));
    EXPECT_EQ(failed.machine.state(),
              Machine::State::error("Server error: 500. The recording could not be kept with your history: " + reason));
}

// A recording that can be written neither to disk nor into memory stops at once with the
// reason; what it holds is only part of what was said, so nothing of it is transcribed.
TEST(DictationStateMachineTest, ARecordingThatCannotBeWrittenStopsAtOnceWithTheReason)
{
    Road road;
    EXPECT_EQ(road.machine.recordingLost("Cannot allocate memory"), Intents{});
    road.record(Mode::HandsFree);
    Intents lost{logLine("Recording lost: Cannot allocate memory")};
    lost += stop;
    EXPECT_EQ(road.machine.recordingLost("Cannot allocate memory"), lost);
    // The flag is false and a file is given, as after a normal stop, yet no Transcribe follows.
    // The machine has to remember the loss from recordingLost until the recorder has stopped.
    EXPECT_EQ(road.machine.recorderStopped(recordingFile, false),
              (Intents{Machine::RemoveFile{recordingFile}, Machine::ReturnToIdleLater{3000, Kind::Error}}));
    EXPECT_EQ(road.machine.state(), Machine::State::error("Cannot allocate memory"));

    // The next recording is stopped and transcribed as usual.
    road.record(Mode::Normal);
    // A loss counts for one recording. If it were still remembered here, this file would be
    // removed instead of transcribed.
    road.machine.stopRecording();
    const Intents next = road.machine.recorderStopped(recordingFile, false);
    EXPECT_TRUE(std::any_of(next.begin(), next.end(), [](const Machine::Intent& intent) {
        return std::holds_alternative<Machine::Transcribe>(intent);
    }));
}

// Only normal transcriptions become slow; at 60 s any transcription ends in an error that
// stays, and the late outcome changes nothing and removes nothing.
TEST(DictationStateMachineTest, TranscriptionsBecomeSlowThenTimeOut)
{
    // The state a transcription should be in after one tick at the given number of seconds. The
    // values sit on both sides of the 8 second mark and just below 60.
    struct Row {
        Kind from;
        double elapsed;
        Kind after;
    };
    const Row rows[] = {
        {Kind::Transcribing, 7.999, Kind::Transcribing},
        {Kind::Transcribing, 8, Kind::TranscribingSlow},
        {Kind::TranscribingHandsFree, 20, Kind::TranscribingHandsFree},
        {Kind::TranscribingCommand, 59.999, Kind::TranscribingCommand},
        {Kind::TranscribingSlow, 59.999, Kind::TranscribingSlow},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << int(row.from) << " at " << row.elapsed << " s");
        Road road;
        road.reach(row.from);
        EXPECT_EQ(road.machine.transcriptionTick(row.elapsed), Intents{});
        EXPECT_EQ(road.machine.state().kind, row.after);
    }

    for (const Kind from : {Kind::TranscribingSlow, Kind::TranscribingHandsFree}) {
        SCOPED_TRACE(int(from));
        Road road;
        road.reach(from);
        // At 60 s the copy becomes the recording of a failed history entry and the temporary file
        // goes. There is no ReturnToIdleLater in the list, so the error stays until something else
        // replaces it.
        EXPECT_EQ(road.machine.transcriptionTick(60),
                  (Intents{Machine::StopTimer{Timer::TranscriptionTimeout}, Machine::RemoveFile{recordingFile},
                           Machine::AddFailureToHistory{road.attempt, timedOut},
                           Machine::LogLine{"Kept the recording at " + historyCopy.toLocalFile()}}));
        EXPECT_EQ(road.machine.state(), Machine::State::error(timedOut));

        // The timeout ended the wait for this attempt, so even a success is logged and dropped.
        // The history copy is left alone because the failed entry now refers to it.
        EXPECT_EQ(road.machine.transcriptionSucceeded(road.attempt, {{}, "late", "Late.", 1}, ada),
                  Intents{logLine("Dropped the outcome of an attempt no longer awaited")});
        EXPECT_EQ(road.machine.state(), Machine::State::error(timedOut));
        EXPECT_FALSE(road.machine.lastResult());
    }
}

// The user who was signed in when the recording started owns its outcome.
TEST(DictationStateMachineTest, AnOutcomeAfterAUserSwitchGoesToTheUserWhoDictated)
{
    const DictationResult result{{}, "raw", "Ada's words.", 800};
    // Another user and nobody at all are handled alike: what counts is that the current user is
    // not the one the attempt belongs to.
    for (const std::optional<QString>& now : {bob, std::optional<QString>()}) {
        SCOPED_TRACE(now.value_or("signed out").toStdString());
        Road road;
        const Intents started = road.transcribe(Mode::Normal);
        // Transcribe is the last intent after a stop, which last() relies on; std::get throws if
        // another kind stands there.
        EXPECT_EQ(std::get<Machine::Transcribe>(started.last()).userId, ada);
        // The temporary recording is not removed yet. That waits for earlierUserStored, which
        // tells whether the transcript really was saved.
        EXPECT_EQ(road.machine.transcriptionSucceeded(road.attempt, result, now),
                  (Intents{Machine::StopTimer{Timer::TranscriptionTimeout},
                           Machine::StoreForEarlierUser{road.attempt, result}}));
        EXPECT_EQ(road.machine.state().kind, Kind::Idle);
        EXPECT_EQ(road.machine.recordingDuration(), 0);
        EXPECT_FALSE(road.machine.lastResult()) << "nothing is shown or pasted to the next user";

        EXPECT_EQ(road.machine.earlierUserStored(road.attempt, true),
                  (Intents{Machine::RemoveFile{recordingFile},
                           logLine("Transcript stored for user ada, who is no longer signed in")}));
        // If storing fails, the text is lost but the recording is not: the temporary file goes,
        // and the log says where the history copy can be found.
        EXPECT_EQ(road.machine.earlierUserStored(road.attempt, false),
                  (Intents{logLine("Transcript of user ada could not be stored; dropped"),
                           Machine::RemoveFile{recordingFile},
                           Machine::LogLine{"Kept the recording at " + historyCopy.toLocalFile()}}));
    }

    // A recording started by nobody stays nobody's, also when someone signs in meanwhile.
    Machine machine;
    machine.toggle(Mode::Normal);
    machine.startDue();
    machine.recorderStarted(std::nullopt);
    machine.stopRecording();
    EXPECT_EQ(std::get<Machine::Transcribe>(machine.recorderStopped(recordingFile, false).last()).userId, std::nullopt);
}

TEST(DictationStateMachineTest, ACancelKeepsTheRecordingForAnUndoThatEndsOnItsFiftyFirstStep)
{
    Road road;
    road.record(Mode::Command);
    // The same list as for a stop except for the true in StopRecorder, which recorderStopped then
    // repeats.
    EXPECT_EQ(road.machine.cancelRecording(),
              (Intents{Machine::StopTimer{Timer::Recording}, Machine::RestoreOutput{}, Machine::StopRecorder{true}}));
    EXPECT_EQ(road.machine.recorderStopped(recordingFile, true),
              (Intents{Machine::StartTimer{Timer::Undo}, Machine::PlaySound{"Tink", 0.3},
                       logLine("Cancelled with undo option")}));
    EXPECT_EQ(road.machine.state().kind, Kind::Cancelled);
    EXPECT_EQ(road.machine.pendingCancelURL(), recordingFile);
    EXPECT_EQ(road.machine.undoCountdown(), 5);
    // Fifty steps pass in silence and the kept recording is still there. The 51st ends the undo:
    // it stops the timer, removes the file and returns to idle.
    for (int step = 0; step < 50; ++step)
        ASSERT_EQ(road.machine.undoTick(), Intents{});
    EXPECT_EQ(road.machine.state().kind, Kind::Cancelled);
    EXPECT_EQ(road.machine.undoTick(), (Intents{Machine::StopTimer{Timer::Undo}, Machine::RemoveFile{recordingFile}}));
    EXPECT_EQ(road.machine.state().kind, Kind::Idle);
    EXPECT_FALSE(road.machine.pendingCancelURL());
}

// Undo transcribes what was recorded as a new attempt, in the plain transcribing state; the
// cancelled attempt's outcome is dropped and leaves the recording the undo sends.
TEST(DictationStateMachineTest, UndoTranscribesTheKeptRecordingAsANewAttempt)
{
    Road road;
    road.transcribe(Mode::HandsFree);
    // Copied because startAttempt below overwrites road.attempt, and the late outcome has to come
    // from the first attempt.
    const Machine::Attempt cancelled = road.attempt;
    // No file is removed on this cancel, since the undo sends the same temporary recording again.
    EXPECT_EQ(road.machine.cancelTranscription(),
              (Intents{Machine::StopTimer{Timer::TranscriptionTimeout}, Machine::StartTimer{Timer::Undo},
                       logLine("Transcription cancelled with undo option")}));
    EXPECT_EQ(road.machine.state().kind, Kind::CancelledWhileTranscribing);

    const Intents undo = road.machine.undoCancel();
    // The number rises to 2, which lets the machine tell the new attempt from the cancelled one.
    // Owner and mode come from the first recording, although the state shown is the plain one.
    EXPECT_EQ(undo, (Intents{Machine::StopTimer{Timer::Undo}, Machine::StartTimer{Timer::TranscriptionTimeout},
                             Machine::Transcribe{2, recordingFile, ada, Mode::HandsFree},
                             logLine("Undo - resuming transcription")}));
    EXPECT_EQ(road.machine.state().kind, Kind::Transcribing);
    road.startAttempt(undo, QUrl::fromLocalFile("/home/ada/dictations/dictation_2.m4a"));

    // The cancelled attempt has a history copy that no entry refers to, so it is removed. The
    // shared temporary recording stays, and so does the second attempt's copy under its own name.
    EXPECT_EQ(road.machine.transcriptionFailed(cancelled, "late", "late"),
              (Intents{logLine("Dropped the outcome of an attempt no longer awaited"),
                       Machine::RemoveFile{historyCopy}}))
        << "the recording is the awaited attempt's";
    EXPECT_EQ(road.machine.state().kind, Kind::Transcribing);

    // An undo with nothing kept stops the timer and stays idle; it must not answer with a
    // Transcribe that has no file.
    Machine nothingKept;
    EXPECT_EQ(nothingKept.undoCancel(), Intents{Machine::StopTimer{Timer::Undo}});
    EXPECT_EQ(nothingKept.state().kind, Kind::Idle);
}
