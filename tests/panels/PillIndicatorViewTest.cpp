/*
 * Checks the pill's behaviour at two levels: tables of inputs and expected results for the static
 * rules, and tests that drive live objects on a virtual clock. The rules need no object, so each
 * row goes straight into a function that picks a pill, label, width or height. The silence tests
 * drive the monitor alone by feeding it levels and moving the clock. The view tests push dictation
 * and read-aloud states into a real controller and read the result back from the view. Time passes
 * only through the clock's advance, so the warning and the fade fall on exact milliseconds without
 * real waiting.
 */
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "panels/DictationPillWithWarning.h"
#include "panels/FloatingHUDController.h"
#include "panels/PillIndicatorView.h"
#include "panels/WaveformBar.h"
#include "platform/linux/GrantedMicrophonePermission.h"
#include "services/AudioRecorderService.h"
#include "services/InstantTTSService.h"
#include "support/FakeDesktopSettings.h"
#include "support/FakeHotkeyRegistrar.h"
#include "support/FakePanelWindow.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"

namespace {

using Pill = PillIndicatorView::Pill;
using Mode = PillIndicatorView::RecordingDisplayMode;
using Kind = FloatingHUDController::HUDState::Kind;
using HUDState = FloatingHUDController::HUDState;
using DKind = FloatingHUDController::DictationState::Kind;
// Only ever inputs here: NaN is unequal to itself, so an expected value of NaN could not pass
// EXPECT_EQ.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The pill depends on the state and on both activity flags, the recording mode on the state alone.
// With both flags set the pill no longer tells the states apart, and the mode is then what still
// distinguishes a command or hands-free recording.
TEST(PillIndicatorRulesTest, ThePillAndItsRecordingModeFollowTheState)
{
    // Hidden still has to yield a pill, and shares Done with DictationDone. TranscribingCommand
    // with dictation alone is an ordinary Transcribing pill in normal mode.
    const struct {
        HUDState state;
        bool tts, dictation;
        Pill pill;
        Mode mode;
    } rows[] = {
        {HUDState::generating("Processing PDF..."), false, false, Pill::Generating, Mode::Normal},
        {HUDState::recordingWarning("59s left"), false, true, Pill::Warning, Mode::Normal},
        {{Kind::Playing, {}}, true, false, Pill::Player, Mode::Normal},
        {{Kind::Error, {}}, false, false, Pill::Error, Mode::Normal},
        {{Kind::Recording, {}}, false, true, Pill::Recording, Mode::Normal},
        {{Kind::RecordingHandsFree, {}}, false, true, Pill::Recording, Mode::HandsFree},
        {{Kind::RecordingCommand, {}}, false, true, Pill::Recording, Mode::Command},
        {{Kind::TranscribingCommand, {}}, false, true, Pill::Transcribing, Mode::Normal},
        {{Kind::TranscribingSlow, {}}, false, true, Pill::TranscribingSlow, Mode::Normal},
        {{Kind::CancelledWhileTranscribing, {}}, false, false, Pill::Cancelled, Mode::Normal},
        {{Kind::DictationDone, {}}, false, false, Pill::Done, Mode::Normal},
        {{Kind::Hidden, {}}, false, false, Pill::Done, Mode::Normal},
        // Both at once: the combined pill whatever the state; only the two recording modes
        // leave normal, so a command dictation that is transcribing reads "Done".
        {{Kind::Transcribing, {}}, true, true, Pill::Combined, Mode::Normal},
        {HUDState::recordingWarning("10s left"), true, true, Pill::Combined, Mode::Normal},
        {{Kind::TranscribingCommand, {}}, true, true, Pill::Combined, Mode::Normal},
        {{Kind::RecordingHandsFree, {}}, true, true, Pill::Combined, Mode::HandsFree},
        {{Kind::RecordingCommand, {}}, true, true, Pill::Combined, Mode::Command},
    };
    for (const auto& row : rows) {
        // Names a failing row by the number of its kind, since the structs have no text form of
        // their own.
        SCOPED_TRACE(int(row.state.kind));
        EXPECT_EQ(PillIndicatorView::pillFor(row.state, row.tts, row.dictation), row.pill);
        EXPECT_EQ(PillIndicatorView::recordingModeFor(row.state), row.mode);
    }
    // Only command mode changes the label; hands-free shares "Done" with normal.
    EXPECT_EQ(PillIndicatorView::completeLabelFor(Mode::Normal), "Done");
    EXPECT_EQ(PillIndicatorView::completeLabelFor(Mode::HandsFree), "Done");
    EXPECT_EQ(PillIndicatorView::completeLabelFor(Mode::Command), "Send");
}

TEST(PillIndicatorRulesTest, SpeedLabel)
{
    // Without the boost the multiplier is ignored, so 2.0 still reads "1x". A boost of exactly 1.0
    // also reads "1x" and not "1.0x"; the other finite values keep one decimal.
    const struct {
        bool boosted;
        double multiplier;
        const char* label;
    } rows[] = {
        {false, 2.0, "1x"}, {true, 1.0, "1x"}, {true, 1.5, "1.5x"}, {true, 2.0, "2.0x"},
        // printf rounds half to even on the binary value: 1.25 is exact and gives 1.2.
        {true, 1.25, "1.2x"}, {true, 1.75, "1.8x"}, {true, 0.5, "0.5x"},
        // A damaged settings file: still one short word, never an exception.
        {true, nan, "nanx"}, {true, infinity, "infx"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PillIndicatorView::speedLabelFor(row.boosted, row.multiplier), row.label) << row.multiplier;
    // Fixed notation writes this number out in about 300 digits, so only the ending is compared.
    // Scientific notation would end in an exponent and fail here.
    EXPECT_TRUE(PillIndicatorView::speedLabelFor(true, 1e300).endsWith(".0x"));
}

TEST(PillIndicatorRulesTest, UndoBarWidth)
{
    // The width is the full width times the progress held to 0..1: 0.5 gives 108 of 216, 1.7 gives
    // 216 and -0.2 gives 0. NaN has to be caught separately, because it compares false with both
    // bounds and std::clamp would hand it back; it counts as an empty bar.
    const struct {
        double progress, width;
    } rows[] = {{1.0, 216}, {0.5, 108}, {0.0, 0}, {1.7, 216}, {-0.2, 0}, {nan, 0}, {infinity, 216}, {-infinity, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(PillIndicatorView::undoBarWidth(216, row.progress), row.width) << row.progress;
}

// The undo bar starts where the cancelled pill's rounded corner lets it, 2 above the bottom.
TEST(PillIndicatorRulesTest, InsetInsideCorner)
{
    // The insets match a circular corner: radius - sqrt(radius² - (radius - fromBottom)²), rounded
    // up so that the bar never starts outside the curve. For 12 and 2 that is 12 - sqrt(144 - 100)
    // = 5.37, hence 6; for 16 and 2 it is 8.25, hence 9. At or above the radius the side is
    // straight and the inset is 0, as it is without any rounding.
    const struct {
        double radius, fromBottom;
        int inset;
    } rows[] = {{12, 2, 6}, {12, 4, 4}, {12, 12, 0}, {12, 20, 0}, {0, 2, 0}, {16, 2, 9}};
    for (const auto& row : rows)
        EXPECT_EQ(PillIndicatorView::insetInsideCorner(row.radius, row.fromBottom), row.inset) << row.radius << " " << row.fromBottom;
}

TEST(PillIndicatorRulesTest, PermissionErrorsAndTheirSettings)
{
    using Pane = PillIndicatorView::SettingsPane;
    // The words are found anywhere in the message and in any letter case. General is the answer
    // both for a permission error that names neither device nor accessibility and for an error
    // that is no permission matter, so the pane alone does not tell the two apart.
    const struct {
        const char* message;
        bool permission;
        Pane pane;
    } rows[] = {
        {"Microphone access denied", true, Pane::Microphone},
        {"MICROPHONE not available", true, Pane::Microphone},
        {"Accessibility is off", true, Pane::Accessibility},
        {"Missing Permission", true, Pane::General},
        // Both named: the microphone wins.
        {"Allow accessibility and the microphone", true, Pane::Microphone},
        {"Network error: timed out", false, Pane::General},
        {"", false, Pane::General},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PillIndicatorView::isPermissionErrorMessage(row.message), row.permission) << row.message;
        EXPECT_EQ(PillIndicatorView::settingsPaneFor(row.message), row.pane) << row.message;
    }
}

TEST(PillIndicatorRulesTest, CancelActsOnRecordingsAndTranscriptionsOnly)
{
    using Action = PillIndicatorView::CancelAction;
    using State = FloatingHUDController::DictationState;
    // The warning near the time limit is still a recording, so cancelling it cancels the
    // recording. States that have already ended, the error included, leave nothing to cancel.
    const struct {
        State state;
        Action action;
    } rows[] = {
        {State::recordingWarning("5s left"), Action::CancelRecording},
        {{DKind::Recording, {}}, Action::CancelRecording},
        {{DKind::RecordingHandsFree, {}}, Action::CancelRecording},
        {{DKind::RecordingCommand, {}}, Action::CancelRecording},
        {{DKind::Transcribing, {}}, Action::CancelTranscription},
        {{DKind::TranscribingCommand, {}}, Action::CancelTranscription},
        {{DKind::TranscribingSlow, {}}, Action::CancelTranscription},
        {{DKind::Idle, {}}, Action::None},
        {{DKind::Done, {}}, Action::None},
        {State::error("Failed"), Action::None},
        {{DKind::Cancelled, {}}, Action::None},
        {{DKind::CancelledWhileTranscribing, {}}, Action::None},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PillIndicatorView::cancelActionFor(row.state), row.action) << int(row.state.kind);
}

TEST(WaveformBarTest, HeightsFollowTheLevelByEachBarsFactor)
{
    // Each height is 4 plus 10 times the level times the bar's factor, so at full level these
    // values stand for the factors 0.6, 0.8, 1.0, 0.9, 1.0, 0.9, 1.0, 0.8 and 0.6.
    const double full[] = {10, 12, 14, 13, 14, 13, 14, 12, 10};
    for (int index = 0; index < 9; ++index) {
        EXPECT_DOUBLE_EQ(WaveformBar::height(index, 0.0f), 4) << index;
        EXPECT_DOUBLE_EQ(WaveformBar::height(index, 1.0f), full[index]) << index;
        // Out of range is clamped; not a number is silence.
        EXPECT_DOUBLE_EQ(WaveformBar::height(index, 7.0f), full[index]) << index;
        EXPECT_DOUBLE_EQ(WaveformBar::height(index, -1.0f), 4) << index;
        EXPECT_DOUBLE_EQ(WaveformBar::height(index, std::numeric_limits<float>::quiet_NaN()), 4) << index;
    }
    // Bar 11 takes the factor of bar 2, as 11 - 9 = 2, which is 1.0 and gives 9.
    EXPECT_DOUBLE_EQ(WaveformBar::height(11, 0.5f), 0.5 * 1.0 * 10 + 4); // the factors repeat every nine bars
    EXPECT_DOUBLE_EQ(WaveformBar::height(4, 0.5f), 9);
}

// The clock is declared before the pill because members are built in order of declaration and
// destroyed in reverse: the pill is constructed with the clock and must go first.
class SilenceTest : public ::testing::Test {
protected:
    VirtualScheduler clock;
    DictationPillWithWarning pill{clock};
};

TEST_F(SilenceTest, TheWarningShowsOnTheFirstCheckFourSecondsAfterTheLastSound)
{
    // Silence is counted from the start itself, so a recording that never receives a level is
    // warned about too.
    pill.startSilenceMonitoring();
    // One millisecond short of the fourth check; the last one ran at 3 s and found too little
    // silence.
    clock.advance(3999);
    EXPECT_FALSE(pill.showSilenceWarning());
    clock.advance(1); // the fourth check: exactly 4.0 s counts
    EXPECT_TRUE(pill.showSilenceWarning());

    // A level above the threshold hides it at once and starts the clock again.
    pill.audioLevelChanged(0.0501f);
    EXPECT_FALSE(pill.showSilenceWarning());
    // Puts the next sound between two checks. Its silence reaches 4 s at 8.5 s, but the warning
    // has to wait for the check at 9 s.
    clock.advance(500);
    pill.audioLevelChanged(0.3f); // at 4.5 s: heard at 4.5, so the check at 8 s (3.5 s) stays quiet
    clock.advance(3500);
    EXPECT_FALSE(pill.showSilenceWarning());
    clock.advance(1000); // at 9 s: 4.5 s of silence
    EXPECT_TRUE(pill.showSilenceWarning());
}

TEST_F(SilenceTest, TheThresholdItselfAndNaNAreSilence)
{
    pill.startSilenceMonitoring();
    clock.advance(1000);
    // If any of these counted as sound, the silence at the 4 s check would be only 3 s and the
    // warning would stay away. 0.05f is slightly more than 0.05 as a double, so the threshold has
    // to be compared as a float for it to count as silence.
    for (float level : {0.05f, 0.0f, std::numeric_limits<float>::quiet_NaN(), -3.0f})
        pill.audioLevelChanged(level);
    clock.advance(3000);
    EXPECT_TRUE(pill.showSilenceWarning());
    // Minutes without a level: the bubble stays, and nothing else happens.
    QSignalSpy changes(&pill, &DictationPillWithWarning::showSilenceWarningChanged);
    // The checks go on finding silence, but the signal must come only when the value changes, not
    // at each check.
    clock.advance(5 * 60 * 1000);
    EXPECT_TRUE(pill.showSilenceWarning());
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(SilenceTest, StoppingEndsTheCheckAndStartingAgainBeginsAfresh)
{
    pill.startSilenceMonitoring();
    clock.advance(4000);
    ASSERT_TRUE(pill.showSilenceWarning());
    pill.stopSilenceMonitoring();
    // Stopping has to cancel the timer as well as hide the warning; a check left pending would go
    // on running for a pill that no longer shows.
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_FALSE(pill.showSilenceWarning());
    pill.audioLevelChanged(0.9f); // off screen: ignored
    pill.startSilenceMonitoring();
    // If the second start kept the first one's time, the silence would already exceed 4 s at the
    // first check and the warning would show here.
    clock.advance(3000);
    EXPECT_FALSE(pill.showSilenceWarning());
    pill.startSilenceMonitoring(); // a second start restarts rather than adds a timer
    EXPECT_EQ(clock.pendingCount(), 1);
    // The second start came 3 s before this one. Had it still counted, the warning would have
    // shown after one more second.
    clock.advance(3999);
    EXPECT_FALSE(pill.showSilenceWarning());
}

// The view model over a real controller, read-aloud service, recorder and settings.
class PillIndicatorViewTest : public ::testing::Test {
protected:
    void show(Kind kind, bool dictationActive)
    {
        hud.handleDictationState({dictationActive ? DKind::Recording : DKind::Idle, {}});
        hud.setState({kind, {}});
    }

    // The order of declaration matters: the controller is built from the window and the clock, the
    // recorder from the settings and the permission, and the view from nearly all of them, so it
    // comes last and is destroyed first.
    VirtualScheduler clock;
    TemporarySettings local;
    FakePanelWindow window;
    FloatingHUDController hud{window, clock};
    InstantTTSService tts{&local.settings};
    GrantedMicrophonePermission microphone;
    AudioRecorderService recorder{local.settings, microphone};
    FakeDesktopSettings desktop;
    PillIndicatorView view{{hud, tts, recorder, local.settings, nullptr, desktop, clock}};
};

TEST_F(PillIndicatorViewTest, TheSilenceWatchRunsOnlyWhileARecordingPillShowsAndRestartsForEachState)
{
    EXPECT_FALSE(view.silenceMonitor().isMonitoring());
    hud.handleDictationState({DKind::Recording, {}});
    EXPECT_EQ(view.pill(), Pill::Recording);
    EXPECT_TRUE(view.silenceMonitor().isMonitoring());
    clock.advance(4000);
    EXPECT_TRUE(view.showSilenceWarning());

    // Still a recording pill, but a new state: the warning goes and the count starts again at
    // zero. Without the restart, the 3 s that follow would make 7 s of silence.
    hud.handleDictationState({DKind::RecordingHandsFree, {}});
    EXPECT_FALSE(view.showSilenceWarning());
    clock.advance(3000);
    EXPECT_FALSE(view.showSilenceWarning());

    // Read-aloud joins: the combined pill has no silence watch.
    hud.updateTTSState(false, true, false);
    EXPECT_EQ(view.pill(), Pill::Combined);
    EXPECT_FALSE(view.silenceMonitor().isMonitoring());
    // The dictation is still recording hands-free, so its own pill returns and the watch starts
    // again without a new dictation state.
    hud.updateTTSState(false, false, false);
    EXPECT_TRUE(view.silenceMonitor().isMonitoring());

    hud.handleDictationState({DKind::Transcribing, {}});
    EXPECT_FALSE(view.silenceMonitor().isMonitoring());
    hud.handleDictationState({DKind::Done, {}});
    // Long enough for the done pill to time out and fade, after which the controller is hidden by
    // itself.
    clock.advance(10000);
    EXPECT_EQ(hud.state().kind, Kind::Hidden);
    EXPECT_EQ(clock.pendingCount(), 0) << "a hidden HUD runs no timers";
}

TEST_F(PillIndicatorViewTest, OnlyAChangeOfStateStartsTheTransition)
{
    QSignalSpy transitions(&view, &PillIndicatorView::stateTransition);
    hud.showGenerating("Processing PDF...");
    hud.showGenerating("Processing PDF...");
    EXPECT_EQ(transitions.count(), 1);
    // The text is part of the state: the same kind with another message is a new state, which is
    // why the two warnings below count as two more transitions.
    hud.setState(HUDState::generating("Transcribing video..."));
    EXPECT_EQ(transitions.count(), 2);
    hud.handleDictationState(FloatingHUDController::DictationState::recordingWarning("59s left"));
    hud.handleDictationState(FloatingHUDController::DictationState::recordingWarning("58s left"));
    EXPECT_EQ(transitions.count(), 4);
    // Hover, the undo countdown and read-aloud joining the dictation update the view without
    // replacing the state, so the count stays at 4.
    view.setHovering(true);
    hud.setUndoCountdown(2.5);
    hud.updateTTSState(false, true, false);
    EXPECT_EQ(transitions.count(), 4);
}

TEST_F(PillIndicatorViewTest, ErrorPillAndOpenSettings)
{
    hud.handleDictationState(FloatingHUDController::DictationState::error("Microphone access denied"));
    EXPECT_EQ(view.pill(), Pill::Error);
    EXPECT_TRUE(view.isPermissionError());
    EXPECT_EQ(view.errorTitle(), "Permission needed");
    EXPECT_EQ(view.errorSymbol(), "lock.fill");
    EXPECT_EQ(view.errorPillSize().width(), 280);
    // Opens the desktop page that fits the message and starts hiding the HUD. The state becomes
    // Hidden only when the fade has run, hence the advance before it is checked.
    view.openSystemSettings();
    EXPECT_EQ(desktop.soundSettingsOpened, 1);
    clock.advance(FloatingHUDController::fadeMs);
    EXPECT_EQ(hud.state().kind, Kind::Hidden);

    // Accessibility and the general pane have no page of the desktop's: the HUD still hides.
    hud.handleDictationState(FloatingHUDController::DictationState::error("Accessibility permission missing"));
    view.openSystemSettings();
    clock.advance(FloatingHUDController::fadeMs);
    // Still 1 from the microphone error above: the accessibility message opened no sound settings.
    EXPECT_EQ(desktop.soundSettingsOpened, 1);
    EXPECT_EQ(hud.state().kind, Kind::Hidden);

    hud.handleDictationState(FloatingHUDController::DictationState::error("Upload failed"));
    EXPECT_FALSE(view.isPermissionError());
    EXPECT_EQ(view.errorTitle(), "Something went wrong");
    EXPECT_EQ(view.errorSymbol(), "exclamationmark.triangle.fill");
    EXPECT_EQ(view.errorPillSize().width(), 240);

    // A transcript that was pasted with its recording lost to a full disk is no failure of what was said.
    hud.handleDictationState(FloatingHUDController::DictationState::error(
        DictationStateMachine::notKeptMessage("No space left on device")));
    // The title is chosen from the message text, so this error gets its own title instead of the
    // general one.
    EXPECT_EQ(view.errorTitle(), "Recording not kept");
    EXPECT_EQ(view.announcement(), "Recording not kept");
}

// What a screen reader is told as the pill changes: the step, then what follows it. The silence
// warning is told as it shows, and the cancelled pill names its undo key while it has one.
TEST_F(PillIndicatorViewTest, TheAnnouncementFollowsThePillTheSilenceWarningAndTheUndoKey)
{
    FakeHotkeyRegistrar hotkeys;
    hud.installUndoKey(hotkeys);
    QSignalSpy changes(&view, &PillIndicatorView::announcementChanged);
    hud.handleDictationState({DKind::RecordingHandsFree, {}});
    EXPECT_EQ(view.announcement(), "Recording");
    EXPECT_EQ(view.announcementDetail(), "");

    // Drops the signal from entering the recording, so that the count below covers the silence
    // warning alone.
    changes.clear();
    clock.advance(DictationPillWithWarning::silenceMs);
    ASSERT_TRUE(view.showSilenceWarning());
    // One signal for the warning, although both the announcement and its detail change.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(view.announcement(), "No audio detected");
    EXPECT_EQ(view.announcementDetail(), "Check if your mic is muted or working.");
    // A level given to the view reaches its silence monitor: 0.5 is above the threshold, so the
    // warning ends and the announcement returns to the recording.
    view.showAudioLevel(0.5f);
    EXPECT_EQ(view.announcement(), "Recording");

    hud.handleDictationState({DKind::Cancelled, {}});
    EXPECT_EQ(view.announcement(), "Cancelled");
    EXPECT_EQ(view.announcementDetail(), "Press Super+Z to undo.");
    // Ends the cancelled state, so that the next one has to ask for the undo key again, this time
    // while it is refused.
    hud.handleDictationState({DKind::Idle, {}});

    // Another program holds the key: the pill says nothing of it.
    hotkeys.refused = {FloatingHUDController::undoHotkeyID};
    hud.handleDictationState({DKind::Recording, {}});
    hud.handleDictationState({DKind::CancelledWhileTranscribing, {}});
    EXPECT_EQ(view.announcement(), "Cancelled");
    EXPECT_EQ(view.announcementDetail(), "");

    // An error puts its title in the announcement and the message itself in the detail.
    hud.handleDictationState(FloatingHUDController::DictationState::error("Upload failed"));
    EXPECT_EQ(view.announcement(), "Something went wrong");
    EXPECT_EQ(view.announcementDetail(), "Upload failed");
}

// Nothing is being read aloud here, so the tooltip depends on the hover alone.
TEST_F(PillIndicatorViewTest, HoverReachesTheControllerAndTheTooltip)
{
    EXPECT_EQ(view.speedTooltip(), "");
    view.setHovering(true);
    EXPECT_TRUE(hud.isHovering());
    EXPECT_EQ(view.speedTooltip(), "Press 'g' to toggle speed");
    view.setHovering(false);
    EXPECT_FALSE(hud.isHovering());
    EXPECT_EQ(view.speedTooltip(), "");
}

TEST_F(PillIndicatorViewTest, TheSpeedLabelReadsTheSettingAtEachChange)
{
    QSignalSpy changes(&view, &PillIndicatorView::readAloudChanged);
    EXPECT_EQ(view.speedLabel(), "1x");
    // The symbol follows the paused state and not whether something plays: with nothing playing
    // and nothing paused it already offers a pause.
    EXPECT_EQ(view.playPauseSymbol(), "pause.fill");
    EXPECT_EQ(view.speakerSymbol(), "speaker.wave.2.fill");
    local.settings.setSpeedBoostMultiplier(2.0);
    // A new multiplier is signalled even while the boost is off and the label stays "1x". The
    // label takes the value up when the boost is switched on below.
    EXPECT_EQ(changes.count(), 1);
    tts.toggleSpeedBoost();
    EXPECT_TRUE(view.isSpeedBoosted());
    EXPECT_EQ(view.speedLabel(), "2.0x");
}

} // namespace
