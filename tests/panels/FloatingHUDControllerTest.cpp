/*
 * Drives a floating HUD controller against a fake window, a virtual scheduler and fake key
 * sources, so hides and fades run as a test advances the clock. Dictation and read-aloud reports
 * go in as separate calls, and the tests read back the HUD state with the window's size, alpha,
 * visibility and mouse handling. Much of the checking is about precedence: which service owns the
 * pill, and whether an older hide or fade may still act. The key tests install callbacks that read
 * and count fixture fields, then press keys through the fakes.
 */
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

#include "panels/ErrorPillLayout.h"
#include "panels/FloatingHUDController.h"
#include "support/FakeHotkeyRegistrar.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakePanelWindow.h"
#include "support/LogCapture.h"
#include "support/VirtualScheduler.h"

namespace {

using HUD = FloatingHUDController;
using Kind = HUD::HUDState::Kind;
using Dictation = HUD::DictationState;
using DKind = Dictation::Kind;

class FloatingHUDControllerTest : public ::testing::Test {
protected:
    // The first deliveries of the observed services at start-up.
    void start()
    {
        hud.handleDictationState({});
        // The flags stand for loading, speaking and error, in that order. All false means that no
        // read-aloud is under way.
        hud.updateTTSState(false, false, false);
    }
    void dictation(DKind kind, const QString& message = {}) { hud.handleDictationState({kind, message}); }
    // Alpha already reads 0 while a fade is still running, so visibility alone could count a pill
    // that is on its way out.
    bool shown() const { return window.isVisible() && window.alpha() > 0; }
    // Runs the hide delays that fall due within `ms`, fades included.
    void wait(qint64 ms) { scheduler.advance(ms); }

    VirtualScheduler scheduler;
    // The controller is built from references to the window and the scheduler. Both must stay
    // declared above it, so that they exist first and are destroyed after it.
    FakePanelWindow window;
    // Outlives the controller, which removes its key monitors when it goes.
    FakeKeyEventMonitor keys;
    HUD hud{window, scheduler};
    LogCapture log;
};

// Each way into a shown state: the HUD state, the window's size and mouse handling, and when
// the HUD hides by itself (nothing: never).
TEST_F(FloatingHUDControllerTest, EachStateHasItsSizeMouseHandlingAndHideTime)
{
    // An entry that takes one report or call is enough to fix all the columns. In the dictation
    // error row, the pill is still in Error at 3999 ms and is gone at 4000 ms plus the fade.
    const struct Row {
        const char* name;
        std::function<void(HUD&)> enter;
        HUD::HUDState state;
        QSize size;
        bool takesMouse;
        std::optional<qint64> hideAfterMs;
    } rows[] = {
        {"warning", [](HUD& h) { h.handleDictationState(Dictation::recordingWarning("60s left")); },
         HUD::HUDState::recordingWarning("60s left"), {280, 56}, true, std::nullopt},
        {"dictation error", [](HUD& h) { h.handleDictationState(Dictation::error("Microphone not available")); },
         {Kind::Error, {}}, {280, 56}, true, 4000},
        {"recording", [](HUD& h) { h.handleDictationState({DKind::Recording, {}}); }, {Kind::Recording, {}}, {160, 100}, true, std::nullopt},
        {"hands-free", [](HUD& h) { h.handleDictationState({DKind::RecordingHandsFree, {}}); },
         {Kind::RecordingHandsFree, {}}, {160, 100}, true, std::nullopt},
        {"command", [](HUD& h) { h.handleDictationState({DKind::RecordingCommand, {}}); },
         {Kind::RecordingCommand, {}}, {160, 100}, true, std::nullopt},
        {"transcribing", [](HUD& h) { h.handleDictationState({DKind::Transcribing, {}}); },
         {Kind::Transcribing, {}}, {32, 32}, true, std::nullopt},
        {"transcribing hands-free", [](HUD& h) { h.handleDictationState({DKind::TranscribingHandsFree, {}}); },
         {Kind::TranscribingHandsFree, {}}, {32, 32}, true, std::nullopt},
        {"transcribing command", [](HUD& h) { h.handleDictationState({DKind::TranscribingCommand, {}}); },
         {Kind::TranscribingCommand, {}}, {32, 32}, true, std::nullopt},
        {"slow", [](HUD& h) { h.handleDictationState({DKind::TranscribingSlow, {}}); },
         {Kind::TranscribingSlow, {}}, {280, 56}, true, std::nullopt},
        {"done", [](HUD& h) { h.handleDictationState({DKind::Done, {}}); }, {Kind::DictationDone, {}}, {48, 28}, false, 300},
        {"cancelled", [](HUD& h) { h.handleDictationState({DKind::Cancelled, {}}); }, {Kind::Cancelled, {}}, {220, 40}, true, std::nullopt},
        {"cancelled while transcribing", [](HUD& h) { h.handleDictationState({DKind::CancelledWhileTranscribing, {}}); },
         {Kind::CancelledWhileTranscribing, {}}, {220, 40}, true, std::nullopt},
        {"read-aloud loading", [](HUD& h) { h.updateTTSState(true, false, false); },
         HUD::HUDState::generating("Generating..."), {210, 40}, true, std::nullopt},
        {"read-aloud speaking", [](HUD& h) { h.updateTTSState(false, true, false); }, {Kind::Playing, {}}, {140, 32}, true, std::nullopt},
        {"read-aloud error", [](HUD& h) { h.updateTTSState(false, false, true); }, {Kind::Error, {}}, {280, 38}, false, 2000},
        {"progress", [](HUD& h) { h.showGenerating("Processing PDF..."); },
         HUD::HUDState::generating("Processing PDF..."), {210, 40}, true, std::nullopt},
        {"action error", [](HUD& h) { h.showActionError("Could not save"); }, {Kind::Error, {}}, {280, 56}, true, 2000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // These shadow the fixture's members on purpose. A fresh clock, window and controller for
        // each row keep a hide left pending by one row from acting on the next.
        VirtualScheduler scheduler;
        FakePanelWindow window;
        HUD hud(window, scheduler);
        hud.handleDictationState({});
        hud.updateTTSState(false, false, false);

        row.enter(hud);
        EXPECT_EQ(hud.state(), row.state);
        EXPECT_EQ(window.size(), row.size);
        EXPECT_EQ(window.ignoresMouseEvents(), !row.takesMouse);
        // The two cancelled pills are laid out in 150 ms and the other states in 200 ms.
        EXPECT_EQ(window.lastLayoutMs, row.state.kind == Kind::Cancelled || row.state.kind == Kind::CancelledWhileTranscribing ? 150 : 200);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.alpha(), 1.0);

        // Read-aloud keeps the window up while it is active; let it end for the hide to act.
        const qint64 hideAt = row.hideAfterMs.value_or(60000);
        // One millisecond before the hide is due, nothing may have changed. A row without a hide
        // time is held for a full minute instead, which is far beyond the longest hide in the
        // table.
        scheduler.advance(hideAt - 1);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(hud.state(), row.state);
        scheduler.advance(1 + HUD::fadeMs);
        // The window and the state must agree: a row with a hide time ends ordered out and Hidden,
        // and one without is still visible and not Hidden.
        EXPECT_EQ(window.isVisible(), !row.hideAfterMs.has_value());
        EXPECT_EQ(hud.state().kind == Kind::Hidden, row.hideAfterMs.has_value());
    }
}

// The two idle reports at start-up must not bring up a pill. The generating text and a full undo
// ring are already there as defaults, before a message or a countdown has been set.
TEST_F(FloatingHUDControllerTest, StartUpLeavesTheWindowInvisibleAndCompact)
{
    start();
    EXPECT_EQ(hud.state().kind, Kind::Hidden);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.size(), HUD::compactSize);
    EXPECT_TRUE(hud.warningMessage().isEmpty());
    EXPECT_EQ(hud.generatingMessage(), "Generating...");
    EXPECT_EQ(hud.undoProgress(), 1.0);
}

TEST_F(FloatingHUDControllerTest, DictationIdleHidesWhatTheDictationShowedButNotAnError)
{
    start();
    dictation(DKind::Recording);
    dictation(DKind::Idle);
    // Idle only starts the fade. The state is checked after it has run, because Hidden and the
    // ordering out belong to the fade's end.
    wait(HUD::fadeMs);
    EXPECT_EQ(hud.state().kind, Kind::Hidden);
    EXPECT_FALSE(window.isVisible());

    // An error followed by idle 3 s later stays until its own 4 s hide, with its words.
    dictation(DKind::Error, "Transcription timed out");
    EXPECT_EQ(hud.warningMessage(), "Transcription timed out");
    wait(3000);
    dictation(DKind::Idle);
    // 3000 + 999 brings the clock to 3999 ms after the error, so the idle report in between has
    // neither shortened nor restarted the 4 s hide. The next wait crosses it and lets the fade
    // finish, which also clears the message.
    wait(999);
    EXPECT_TRUE(shown());
    EXPECT_EQ(hud.state().kind, Kind::Error);
    EXPECT_EQ(hud.warningMessage(), "Transcription timed out");
    wait(1 + HUD::fadeMs);
    EXPECT_EQ(hud.state().kind, Kind::Hidden);
    EXPECT_TRUE(hud.warningMessage().isEmpty());
}

TEST_F(FloatingHUDControllerTest, DictationAndReadAloudTogether)
{
    start();
    // Read-aloud speaks first here and the recording joins it. The opposite order is covered
    // further down, and both must end at the combined size.
    hud.updateTTSState(false, true, false);
    dictation(DKind::Recording);
    EXPECT_EQ(hud.state().kind, Kind::Recording);
    EXPECT_EQ(window.size(), HUD::combinedSize);

    // Loading during a recording shows nothing new; speaking widens and takes the mouse.
    hud.updateTTSState(true, false, false);
    EXPECT_EQ(hud.state().kind, Kind::Recording);
    hud.updateTTSState(false, true, false);
    EXPECT_EQ(hud.state().kind, Kind::Recording);
    EXPECT_EQ(window.size(), HUD::combinedSize);
    EXPECT_FALSE(window.ignoresMouseEvents());

    dictation(DKind::Transcribing);
    EXPECT_EQ(window.size(), HUD::transcribingSize);
    // This repeats the flags of the last read-aloud report, yet it must not be dropped as
    // unchanged. Entering Transcribing had shrunk the window to the small size, and this report
    // widens it again for the player.
    hud.updateTTSState(false, true, false);
    EXPECT_EQ(hud.state().kind, Kind::Transcribing);
    EXPECT_EQ(window.size(), HUD::combinedSize);

    // A dictation that ends while read-aloud speaks: both hides are refused.
    dictation(DKind::Done);
    EXPECT_EQ(window.size(), HUD::compactSize);
    // The first refusal is the hide that Done scheduled for itself, and the second is the one that
    // the idle report asks for. Together they give the two log lines counted below.
    wait(HUD::dictationDoneHideMs);
    dictation(DKind::Idle);
    wait(HUD::fadeMs);
    EXPECT_EQ(log.lines().count("[HUD] Blocking hide - TTS is active"), 2);
    EXPECT_EQ(hud.state().kind, Kind::DictationDone);
    EXPECT_TRUE(shown());
    // DictationDone is no longer a running dictation, so the next speaking report may replace it
    // with the player. During Recording or Transcribing the same report left the state alone.
    hud.updateTTSState(false, true, false);
    EXPECT_EQ(hud.state().kind, Kind::Playing);
    EXPECT_EQ(window.size(), HUD::ttsPlayerSize);
    EXPECT_TRUE(log.contains("[HUD] Playing state - window visible: true, alpha: 1.0"));
}

// At a read's end the player fades out at its own size: a compact window would cut it to a
// square piece. The window is compact once the player has gone.
TEST_F(FloatingHUDControllerTest, AReadThatEndsFadesOutAtThePlayersSize)
{
    start();
    hud.updateTTSState(false, true, false);
    hud.updateTTSState(false, false, false);
    // Mouse handling and alpha change at once when the read ends, while the size waits for the
    // fade. Shrinking with them would bring back the cut-off player.
    EXPECT_TRUE(window.ignoresMouseEvents());
    EXPECT_EQ(window.alpha(), 0.0);
    EXPECT_EQ(window.size(), HUD::ttsPlayerSize);
    wait(HUD::fadeMs);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(hud.state().kind, Kind::Hidden);
    EXPECT_EQ(window.size(), HUD::compactSize);

    // The next read loads during the fade: the generating pill keeps its size.
    hud.updateTTSState(false, true, false);
    hud.updateTTSState(false, false, false);
    wait(HUD::fadeMs / 2);
    hud.updateTTSState(true, false, false);
    // The abandoned fade had half its time left, so this wait runs past its end. Had it still been
    // pending, it would have taken the window away and made it compact.
    wait(HUD::fadeMs);
    EXPECT_TRUE(shown());
    EXPECT_EQ(window.size(), HUD::generatingSize);
}

// A hide or a fade that an older state started never takes away a newer state.
TEST_F(FloatingHUDControllerTest, ANewerStateOutlivesAnOlderHideAndFade)
{
    start();
    dictation(DKind::Error, "No speech detected");
    wait(2000);
    dictation(DKind::Recording);
    // The error's hide was due 4 s after it appeared, which is 2 s into this wait. Reaching 10 s
    // proves that the recording cancelled it.
    wait(10000);
    EXPECT_EQ(hud.state().kind, Kind::Recording);
    EXPECT_TRUE(shown());

    // A recording begun while the finished dictation fades out.
    dictation(DKind::Done);
    wait(HUD::dictationDoneHideMs + HUD::fadeMs / 2);
    // The test stops here if the fade is not under way, since the recording below would then
    // interrupt nothing and the checks would pass without meaning.
    ASSERT_EQ(window.alpha(), 0.0);
    dictation(DKind::RecordingHandsFree);
    wait(HUD::fadeMs);
    EXPECT_EQ(hud.state().kind, Kind::RecordingHandsFree);
    EXPECT_TRUE(shown());

    // Read-aloud that starts during a fade abandons it without changing the state.
    dictation(DKind::Idle);
    wait(HUD::fadeMs / 2);
    hud.updateTTSState(false, true, false);
    // A direct write schedules no hide of its own, so if the window went away during the next
    // wait, only the old fade could have done it.
    hud.setState({Kind::DictationDone, {}});
    wait(HUD::fadeMs);
    EXPECT_TRUE(shown());
}

TEST_F(FloatingHUDControllerTest, AReadAloudErrorDuringARecordingGivesThePillBackToTheRecording)
{
    start();
    dictation(DKind::RecordingCommand);
    hud.updateTTSState(false, false, true);
    EXPECT_EQ(hud.state().kind, Kind::Error);
    EXPECT_EQ(window.size(), QSize(280, 38));
    EXPECT_TRUE(window.ignoresMouseEvents());
    // No dictation report arrives during this wait. The controller has to remember the running
    // command recording itself and restore its state, size and mouse handling when the error's
    // time is up.
    wait(HUD::readAloudErrorHideMs + HUD::fadeMs);
    EXPECT_EQ(hud.state().kind, Kind::RecordingCommand);
    EXPECT_EQ(window.size(), HUD::dictationSize);
    EXPECT_FALSE(window.ignoresMouseEvents());
    EXPECT_TRUE(shown());
}

TEST_F(FloatingHUDControllerTest, ContextActionsReportProgressAndErrors)
{
    start();
    // An error from a hidden HUD still shows, with its text, and goes after 2 s.
    hud.showActionError("Failed to process PDF");
    EXPECT_TRUE(shown());
    EXPECT_EQ(hud.displayText(), "Failed to process PDF");
    wait(HUD::actionErrorHideMs + HUD::fadeMs);
    EXPECT_EQ(hud.state().kind, Kind::Hidden);

    // A progress message schedules no hide: it stays until the pill's close button.
    hud.showGenerating("Transcribing video...");
    // A minute is far longer than the 2 s after which an action error goes, so a hide wrongly
    // shared by the two kinds of message would show up here.
    wait(60000);
    EXPECT_EQ(hud.state(), HUD::HUDState::generating("Transcribing video..."));
    EXPECT_TRUE(shown());
    hud.hide();
    wait(HUD::fadeMs);
    EXPECT_EQ(hud.state().kind, Kind::Hidden);

    // A direct write changes only the state: size, visibility and mouse stay.
    hud.showGenerating("Processing PDF...");
    hud.setState({Kind::Error, {}});
    EXPECT_EQ(window.size(), HUD::generatingSize);
    EXPECT_FALSE(window.ignoresMouseEvents());
    // Error normally hides by itself, but the hide is scheduled by the calls that report an error
    // and not by the state. Written directly, it stays.
    wait(60000);
    EXPECT_EQ(hud.state().kind, Kind::Error);
}

TEST_F(FloatingHUDControllerTest, LoadingShowsTheLatestGeneratingText)
{
    start();
    hud.showGenerating("Processing PDF...");
    hud.hide();
    wait(HUD::fadeMs);
    // Loading carries no text of its own and takes the last one given, even though the pill that
    // showed it has been hidden since.
    hud.updateTTSState(true, false, false);
    EXPECT_EQ(hud.state(), HUD::HUDState::generating("Processing PDF..."));
    // An empty message falls back to "Generating audio...", which is not the "Generating..." that
    // the controller starts with.
    hud.setGeneratingMessage({});
    hud.updateTTSState(true, false, false);
    EXPECT_EQ(hud.state(), HUD::HUDState::generating("Generating audio..."));
}

TEST_F(FloatingHUDControllerTest, UndoProgressIsTheShareOfFiveSecondsLeft)
{
    const struct {
        double countdown;
        double progress;
    } cases[] = {{5.0, 1.0}, {2.5, 0.5}, {0.0, 0.0}, {std::nan(""), 0.0}, {INFINITY, 0.0}};
    for (const auto& c : cases) {
        hud.setUndoCountdown(c.countdown);
        EXPECT_EQ(hud.undoProgress(), c.progress) << c.countdown;
    }
}

TEST_F(FloatingHUDControllerTest, HideOfAnOrderedOutWindowChangesNothing)
{
    start();
    // The direct write sets the state without bringing the window in. The hide then finds nothing
    // on screen and returns before it touches the state, so Recording survives the wait.
    hud.setState({Kind::Recording, {}});
    hud.hide();
    wait(HUD::fadeMs);
    EXPECT_EQ(hud.state().kind, Kind::Recording);
}

// The error window takes the lines its message needs, up to three: none without a message, the
// warning layout's 56 for one line.
TEST_F(FloatingHUDControllerTest, AnErrorWindowTakesTheLinesOfItsMessage)
{
    const struct {
        QString message;
        int lines;
    } rows[] = {{QString(), 0},
                {QStringLiteral("Upload failed"), 1},
                {QStringLiteral("Microphone access denied"), 1},
                {QStringLiteral("Request timed out. Check your connection and try again."), 2},
                {QString("x").repeated(10 * 1024), 3}};
    start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message.left(40).toStdString());
        // Each call replaces an error that is still showing, so the window must be resized from
        // one message to the next and not only on its first appearance.
        hud.showActionError(row.message);
        // The layout takes a separate flag for permission errors. The expected values have to be
        // computed with the same flag that the controller derives from the message, or the line
        // count and the height could differ.
        const bool permission = row.message.startsWith(QLatin1String("Microphone"));
        EXPECT_EQ(ErrorPillLayout::messageLines(row.message, permission), row.lines);
        // Only the height comes from the layout. The window is 280 wide, while the layout's own
        // size is 240 wide, as the two fixed sizes below show.
        EXPECT_EQ(window.size(), QSize(280, ErrorPillLayout::size(row.message, permission).height()));
        EXPECT_EQ(hud.warningMessage(), row.message);
    }
    EXPECT_EQ(ErrorPillLayout::size(QStringLiteral("Upload failed"), false), QSize(240, 56));
    EXPECT_EQ(ErrorPillLayout::size({}, false), QSize(240, 38));
}

class FloatingHUDKeysTest : public FloatingHUDControllerTest {
protected:
    void SetUp() override
    {
        // The callbacks read the fixture's fields at the moment of a press, so a test changes the
        // situation by assigning a field. No dictation report is sent: the key handling asks for
        // the state through the first callback.
        hud.installKeyMonitors(keys, {[this] { return dictationState; }, [this] { ++cancelledRecordings; },
                                      [this] { ++cancelledTranscriptions; }, [this] { return speaking; },
                                      [this] { ++boostToggles; }, [this] { return ownFocus; }});
    }
    // Offers the key to the local handlers in turn and stops at the first that takes it. The
    // result tells whether the application would have been denied the key.
    bool pressInApplication(quint16 code, bool repeat = false)
    {
        const KeyEvent event{KeyEvent::Type::KeyDown, code, repeat, {}};
        for (const auto& handler : keys.consumingHandlers.values()) {
            if (handler(event))
                return true;
        }
        return false;
    }
    // Global handlers only watch: each one gets the event, and nothing is returned, because a key
    // pressed in another application cannot be consumed here.
    void pressGlobally(quint16 code, bool repeat = false)
    {
        for (const auto& handler : keys.globalHandlers.values())
            handler({KeyEvent::Type::KeyDown, code, repeat, {}});
    }

    Dictation dictationState;
    bool speaking = false;
    bool ownFocus = false;
    int cancelledRecordings = 0;
    int cancelledTranscriptions = 0;
    int boostToggles = 0;
};

TEST_F(FloatingHUDKeysTest, EscapeCancelsARunningDictationOnce)
{
    // The two numbers are the cancels expected from one press. A recording that shows its time
    // warning still counts as a recording, and a slow transcription as a transcription.
    const struct {
        DKind state;
        int recordings;
        int transcriptions;
    } cases[] = {
        {DKind::Idle, 0, 0},          {DKind::Done, 0, 0},          {DKind::Error, 0, 0},
        {DKind::Cancelled, 0, 0},     {DKind::CancelledWhileTranscribing, 0, 0},
        {DKind::RecordingWarning, 1, 0}, {DKind::Recording, 1, 0}, {DKind::RecordingHandsFree, 1, 0},
        {DKind::RecordingCommand, 1, 0}, {DKind::Transcribing, 0, 1}, {DKind::TranscribingHandsFree, 0, 1},
        {DKind::TranscribingCommand, 0, 1}, {DKind::TranscribingSlow, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.state));
        dictationState = {c.state, {}};
        cancelledRecordings = cancelledTranscriptions = 0;
        // Another application focused: the global monitor; a held key's repeats do nothing.
        ownFocus = false;
        pressGlobally(HUD::escapeKeyCode);
        pressGlobally(HUD::escapeKeyCode, true);
        EXPECT_EQ(cancelledRecordings, c.recordings);
        EXPECT_EQ(cancelledTranscriptions, c.transcriptions);
        // Our window focused: the raw event is ignored, the local handler acts and consumes.
        ownFocus = true;
        pressGlobally(HUD::escapeKeyCode);
        // Escape is consumed only when it cancelled something. In Idle or after an error it must
        // pass on to the focused window.
        EXPECT_EQ(pressInApplication(HUD::escapeKeyCode), c.recordings + c.transcriptions > 0);
        // For Recording, the first global press gives 1, the repeat and the global press with our
        // own focus add nothing, and the local press makes 2. If both monitors acted on the same
        // press, the count would be 3.
        EXPECT_EQ(cancelledRecordings, 2 * c.recordings);
        EXPECT_EQ(cancelledTranscriptions, 2 * c.transcriptions);
    }
}

TEST_F(FloatingHUDKeysTest, GTogglesTheBoostOnlyOverThePillWhileSpeaking)
{
    const struct {
        bool hovering;
        bool speaking;
        bool acts;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
    for (const auto& c : cases) {
        hud.setIsHovering(c.hovering);
        speaking = c.speaking;
        boostToggles = 0;
        EXPECT_EQ(pressInApplication(HUD::speedBoostKeyCode), c.acts);
        // A held key's repeats are consumed like the first press, so the letter does not leak into
        // the application, but they do not toggle again. The count therefore stays at 1.
        EXPECT_EQ(pressInApplication(HUD::speedBoostKeyCode, true), c.acts);
        EXPECT_EQ(boostToggles, c.acts ? 1 : 0);
    }
    // Other keys pass.
    hud.setIsHovering(true);
    speaking = true;
    // Hovering and speaking both hold here, so the key code alone decides that this press passes.
    EXPECT_FALSE(pressInApplication(4));
}

// The pill never takes the keyboard: its Undo has Super+Z, held from the desktop only while
// the cancelled pill shows, so the key is the application's the rest of the time.
class FloatingHUDUndoKeyTest : public FloatingHUDControllerTest {
protected:
    void SetUp() override
    {
        start();
        // Only the state query and the undo callback are supplied, as these tests press no Escape
        // or boost key. The undo handler goes in here, while the key itself is managed through the
        // registrar on the next line.
        hud.installKeyMonitors(keys, {[this] { return dictationState; }, {}, {}, {}, {}, {}, [this] { ++undos; }});
        hud.installUndoKey(hotkeys);
    }
    // Hides the base fixture's helper of the same name. The field is set before the report, so the
    // state callback and the reported state agree while the controller handles it.
    void dictation(DKind kind)
    {
        dictationState = {kind, {}};
        hud.handleDictationState(dictationState);
    }
    bool keyTaken() const { return hotkeys.registered.contains(HUD::undoHotkeyID); }

    FakeHotkeyRegistrar hotkeys;
    Dictation dictationState;
    int undos = 0;
};

TEST_F(FloatingHUDUndoKeyTest, TheKeyIsHeldOnlyWhileTheCancelledPillShows)
{
    const struct {
        const char* name;
        DKind cancelled;
        std::function<void()> leave;
    } roads[] = {
        {"undone by the key", DKind::Cancelled,
         [this] {
             // The press only calls the undo callback. The key goes back when the dictation moves
             // on to Transcribing, as it would once the undo takes effect.
             hotkeys.press(HUD::undoHotkeyID);
             EXPECT_EQ(undos, 1);
             dictation(DKind::Transcribing);
         }},
        {"closed", DKind::CancelledWhileTranscribing, [this] { dictation(DKind::Idle); }},
        {"countdown run out", DKind::Cancelled,
         [this] {
             hud.setUndoCountdown(0);
             dictation(DKind::Idle);
         }},
        {"read-aloud took the pill", DKind::Cancelled, [this] { hud.updateTTSState(false, true, false); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        undos = 0;
        // Ends any speech left over from another road, so that each road starts from the same
        // point whatever their order in the table.
        hud.updateTTSState(false, false, false);
        dictation(DKind::Recording);
        EXPECT_FALSE(keyTaken());
        // Created after the recording has begun, so it counts this road alone: one change when the
        // key gets its name and one when the name is cleared.
        QSignalSpy named(&hud, &HUD::undoKeyNameChanged);
        dictation(road.cancelled);
        ASSERT_TRUE(keyTaken());
        EXPECT_EQ(hotkeys.registered.value(HUD::undoHotkeyID), qMakePair(int(Qt::Key_Z), HotkeyRegistrar::Modifiers(HotkeyRegistrar::Super)));
        EXPECT_EQ(hud.undoKeyName(), "Super+Z");
        // Another hotkey's press is not the undo key's.
        hotkeys.press(HUD::undoHotkeyID + 1);
        EXPECT_EQ(undos, 0);
        road.leave();
        EXPECT_FALSE(keyTaken());
        EXPECT_EQ(hud.undoKeyName(), "");
        EXPECT_EQ(named.count(), 2);
        // A press read after the key went back undoes nothing.
        const int before = undos;
        hotkeys.press(HUD::undoHotkeyID);
        EXPECT_EQ(undos, before);
    }
}

TEST_F(FloatingHUDUndoKeyTest, AKeyHeldElsewhereIsNeitherNamedNorTriedAgain)
{
    hotkeys.refused = {HUD::undoHotkeyID};
    dictation(DKind::Recording);
    dictation(DKind::Cancelled);
    EXPECT_EQ(hud.undoKeyName(), "");
    EXPECT_TRUE(log.contains("[HUD] Undo key Super+Z not available"));
    // The countdown's redraws and the pill's own state do not try again.
    hotkeys.refused.clear();
    hud.setUndoCountdown(2.5);
    hud.handleDictationState(dictationState);
    EXPECT_FALSE(keyTaken());
    hotkeys.press(HUD::undoHotkeyID);
    EXPECT_EQ(undos, 0);
}

TEST_F(FloatingHUDUndoKeyTest, AControllerThatGoesGivesTheKeyBack)
{
    {
        VirtualScheduler scheduler;
        FakePanelWindow window;
        HUD other(window, scheduler);
        // This controller is given no key monitors and no undo callback. Holding the key and
        // returning it on destruction depend on the registrar alone.
        other.installUndoKey(hotkeys);
        other.handleDictationState({DKind::Cancelled, {}});
        EXPECT_TRUE(keyTaken());
    }
    EXPECT_FALSE(keyTaken());
}

TEST_F(FloatingHUDKeysTest, ReleasingTheControllerRemovesItsMonitors)
{
    {
        VirtualScheduler scheduler;
        FakePanelWindow window;
        HUD other(window, scheduler);
        other.installKeyMonitors(keys, {});
        // Each controller adds two consuming handlers, so the fixture's and this one make four.
        // After the inner scope ends, the fixture's two and its single global handler must remain:
        // a controller removes its own monitors and no others.
        EXPECT_EQ(keys.consumingHandlers.size(), 4);
    }
    EXPECT_EQ(keys.consumingHandlers.size(), 2);
    EXPECT_EQ(keys.globalHandlers.size(), 1);
}

} // namespace
