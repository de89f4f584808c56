#include "panels/FloatingHUDX11Fixture.h"
#include "support/RunningCompositor.h"
#include "support/ScreenCapture.h"
#include "support/ScreenRecorder.h"

namespace {

// The HUD's pills over another application that covers the screen, each state in both
// appearances, with and without a compositor.
class PanelScreens : public FloatingHUDX11Test {
protected:
    void reset()
    {
        hud.updateTTSState(false, false, false);
        hud.handleDictationState({Kind::Idle, {}});
        clock->advance(HUD::fadeMs);
    }
    // The HUD's window and a margin around it, where a shadow or a stray pixel would show.
    QImage grabAround()
    {
        waitFor([&] { return pillFadedIn(); });
        ScreenCapture::waitForFrame(*panel.quickWindow());
        return ScreenCapture::settledGrab(pillFrameWithShadow().adjusted(-24, -24, 24, 24));
    }
};

TEST_F(PanelScreens, HUDPillStates)
{
    const std::pair<const char*, std::function<void()>> states[] = {
        {"hud-recording", [&] { hud.handleDictationState({Kind::Recording, {}}); }},
        {"hud-recording-warning", [&] { hud.handleDictationState(DictationService::State::recordingWarning("59s left")); }},
        {"hud-processing", [&] { hud.handleDictationState({Kind::TranscribingHandsFree, {}}); }},
        {"hud-processing-slow", [&] { hud.handleDictationState({Kind::TranscribingSlow, {}}); }},
        {"hud-generating", [&] { hud.showGenerating("Processing PDF..."); }},
        {"hud-error-message", [&] {
             hud.handleDictationState(DictationService::State::error("Request timed out. Check your connection and try again."));
         }},
        {"hud-error-not-kept", [&] {
             hud.handleDictationState(DictationService::State::error(
                 DictationStateMachine::notKeptMessage("No space left on device")));
         }},
        {"hud-error-no-message", [&] { hud.handleDictationState(DictationService::State::error(QString())); }},
        {"hud-error-permission", [&] { hud.handleDictationState(DictationService::State::error("Microphone access denied")); }},
        {"hud-undo-bar", [&] { hud.handleDictationState({Kind::CancelledWhileTranscribing, {}}); }},
        {"hud-done", [&] { hud.handleDictationState({Kind::Done, {}}); }},
        {"hud-player", [&] { hud.updateTTSState(false, true, false); }},
    };
    startRecording();
    for (bool composited : {false, true}) {
        std::optional<RunningCompositor> compositor;
        if (composited) {
            compositor.emplace();
            ASSERT_TRUE(compositor->started());
        }
        for (const auto& [name, enter] : states) {
            SCOPED_TRACE(name);
            reset();
            enter();
            ScreenCapture::keepBoth(QString::fromLatin1(name), [&] { return grabAround(); },
                                    composited ? QStringLiteral("-composited") : QString());
        }
        // The player's speed tool tip, opened by resting the pointer on the speed label.
        reset();
        hud.updateTTSState(false, true, false);
        QQuickItem* speed = waitForItem("speedLabel");
        ASSERT_TRUE(speed);
        const QPoint on = onScreen(speed);
        xcb_test_fake_input(pointer.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, pointer.root(), qint16(on.x()), qint16(on.y()), 0);
        pointer.sync();
        EXPECT_TRUE(waitFor([&] { return panel.toolTip() && panel.toolTip()->quickWindow()->isExposed(); }));
        ScreenCapture::keepBoth(QStringLiteral("hud-player-speed-tooltip"), [&] {
            ScreenCapture::waitForFrame(*panel.quickWindow());
            return ScreenCapture::settledGrab(pillFrameWithShadow().adjusted(-120, -80, 120, 24));
        }, composited ? QStringLiteral("-composited") : QString());
        xcb_test_fake_input(pointer.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, pointer.root(), 5, 5, 0);
        pointer.sync();
        reset();
    }
}

// A short dictation frame by frame, as the screen showed it (every picture of the HUD's area that
// differed from the one before, in order), in both appearances, with and without a compositor.
TEST_F(PanelScreens, HUDDictationFrameByFrame)
{
    for (bool composited : {false, true}) {
        std::optional<RunningCompositor> compositor;
        if (composited) {
            compositor.emplace();
            ASSERT_TRUE(compositor->started());
        }
        ScreenCapture::keepBoth(QStringLiteral("hud-dictation-frames"), [&] {
            reset();
            ScreenRecorder recorder(hudArea().adjusted(150, 100, -150, 0));
            recorder.start();
            showADictation();
            return ScreenRecorder::sheetOf(recorder.stop());
        }, composited ? QStringLiteral("-composited") : QString());
    }
}

} // namespace
