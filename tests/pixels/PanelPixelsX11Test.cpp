#include "panels/FloatingHUDX11Fixture.h"
#include "support/BusyTerminal.h"
#include "support/PixelMeasure.h"
#include "support/RunningCompositor.h"
#include "support/ScreenCapture.h"

namespace {

using Appearance = ScreenCapture::Appearance;

// Around the HUD lies another application's window in one colour: whatever the HUD draws must
// stay inside its own window, with a compositor (its shadow included) and without one.
class PanelPixelsX11Test : public FloatingHUDX11Test {
protected:
    void reset()
    {
        hud.updateTTSState(false, false, false);
        hud.handleDictationState({Kind::Idle, {}});
        clock->advance(HUD::fadeMs);
    }
    // The area as the application below draws it, before any HUD has shown: its upper half, far
    // above any pill, in the application's one colour once it has drawn itself. Null when it never does.
    QImage areaBelow()
    {
        QImage below;
        const bool drawn = waitFor([&] {
            below = ScreenCapture::grabRoot(hudArea());
            return isOneColour(below.copy(0, 0, below.width(), below.height() / 2));
        });
        return drawn ? below : QImage();
    }
    // The pixels of `area` outside the HUD's pill frame (and its shadow's room) that differ from
    // `below`, what the area showed before the HUD came.
    int strayPixels(const QImage& below)
    {
        waitFor([&] { return pillFadedIn(); });
        ScreenCapture::waitForFrame(*panel.quickWindow());
        const QRect frame = pillFrameWithShadow();
        const QImage shot = ScreenCapture::settledGrab(hudArea());
        int stray = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (!frame.contains(hudArea().topLeft() + QPoint(x, y))
                    && PixelMeasure::distance(shot.pixelColor(x, y), below.pixelColor(x, y)) > 8)
                    ++stray;
            }
        }
        return stray;
    }
};

TEST_F(PanelPixelsX11Test, TheHUDDrawsNothingOutsideItsWindow)
{
    const std::pair<const char*, std::function<void()>> states[] = {
        {"recording", [&] { hud.handleDictationState({Kind::Recording, {}}); }},
        {"error with a message", [&] { hud.handleDictationState(DictationService::State::error("Upload failed")); }},
        {"error without a message", [&] { hud.handleDictationState(DictationService::State::error(QString())); }},
        {"undo bar", [&] { hud.handleDictationState({Kind::CancelledWhileTranscribing, {}}); }},
        {"player", [&] { hud.updateTTSState(false, true, false); }},
    };
    const QImage below = areaBelow();
    ASSERT_FALSE(below.isNull()) << "the application below never drew itself";
    startRecording();
    for (bool composited : {false, true}) {
        std::optional<RunningCompositor> compositor;
        if (composited) {
            compositor.emplace();
            ASSERT_TRUE(compositor->started());
        }
        for (const auto& [name, enter] : states) {
            for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
                ScreenCapture::setAppearance(appearance);
                reset();
                ASSERT_TRUE(waitFor([&] { return !isViewable(); }));
                // Where the last pill was, the application below paints again in its own time: until
                // it has, the screen there still shows that pill.
                ASSERT_TRUE(waitFor([&] { return ScreenCapture::grabRoot(hudArea()) == below; }))
                    << "the application below never painted again where the HUD was";
                enter();
                EXPECT_EQ(strayPixels(below), 0) << name << ", " << ScreenCapture::nameOf(appearance)
                                                 << (composited ? ", with a compositor" : ", without a compositor");
            }
        }
        reset();
    }
}

// Over a terminal full of text, with a compositor blending the panel: nothing of that text shows
// through the pill, and the pill's own text keeps its contrast.
TEST_F(PanelPixelsX11Test, NoTextBelowShowsThroughAPill)
{
    RunningCompositor compositor;
    ASSERT_TRUE(compositor.started());
    for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        SCOPED_TRACE(ScreenCapture::nameOf(appearance));
        ScreenCapture::setAppearance(appearance);
        reset();
        BusyTerminal terminal;
        ASSERT_TRUE(terminal.isReady());
        hud.handleDictationState(DictationService::State::error("Request timed out. Check your connection and try again."));
        QQuickItem* title = waitForItem("errorTitle");
        QQuickItem* surface = item("errorPill");
        ASSERT_TRUE(title && surface);
        ASSERT_TRUE(waitFor([&] { return pillFadedIn(); }));
        ScreenCapture::waitForFrame(*panel.quickWindow());
        const QRect pill = PixelMeasure::sceneRect(surface).translated(serverFrame().topLeft());
        const BusyTerminal::Through through = terminal.seenThroughPanel(pill, 16);
        keepScreenshot(through.overText, QStringLiteral("pill-over-text-%1.png").arg(ScreenCapture::nameOf(appearance)));
        ASSERT_GE(through.levels, 0) << "the terminal never blanked or the screen never settled";
        EXPECT_LE(through.levels, 2) << "levels of the text below seen through the pill";
        const QRect text = PixelMeasure::textRect(title).translated(-PixelMeasure::sceneRect(surface).topLeft());
        const QImage& overText = through.overText;
        const QColor glass = PixelMeasure::dominant(overText, text.adjusted(-2, -2, 2, 2));
        EXPECT_GE(PixelMeasure::contrast(PixelMeasure::glyphColour(overText, text, glass), glass), 4.5);
    }
    reset();
}

} // namespace
