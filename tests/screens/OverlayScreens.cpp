/*
 * Pictures the overlay's menu for three kinds of context and the permission card, over a window
 * that a separate process puts up, first without and then with a compositor. The overlay runs on a
 * virtual clock, so its fades move when the test advances that clock, whereas the permission card
 * is given the shared scheduler. The two shoot helpers open a panel, wait until it is exposed,
 * picture it and put it away again, so that the next state starts with nothing open.
 */
#include <QGuiApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

#include "app/QmlModule.h"
#include "foundation/Scheduler.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/PermissionExplainerController.h"
#include "panels/UniversalOverlayController.h"
#include "platform/XTestInjector.h"
#include "platform/linux/MessageBoxAlertPresenter.h"
#include "platform/linux/X11KeyboardGrab.h"
#include "platform/linux/XInputButtonListener.h"
#include "support/RunningCompositor.h"
#include "support/ScreenCapture.h"
#include "support/TextFieldProcess.h"
#include "support/VirtualScheduler.h"
#include "support/VirtualWait.h"
#include "support/X11ContextDetection.h"
#include "theme/Theme.h"

namespace {

// The same browser page for both pictures that use it; only selectedText differs, std::nullopt
// standing for no selection.
AppContext context(std::optional<QString> selection)
{
    AppContext page;
    page.frontmostApp = {"Firefox", "org.mozilla.firefox"};
    page.browserURL = QUrl("https://example.com/");
    // Dereferences browserURL, which therefore has to be set first.
    page.contextType = ContextType::browserPage(*page.browserURL);
    page.selectedText = std::move(selection);
    return page;
}

// An application the overlay finds nothing to read in.
AppContext nothingToRead()
{
    AppContext page;
    page.frontmostApp = {"Calculator", "org.gnome.Calculator"};
    return page;
}

// The overlay's menu and the permission card over another application that covers the screen,
// in both appearances, with and without a compositor.
class OverlayScreens : public ::testing::Test {
protected:
    // The members are already constructed when this runs; the QML module is registered after them
    // but before the first panel is shown. A field that is not ready fails here, and gtest then
    // skips the test body.
    void SetUp() override
    {
        registerKelvoraQmlModule();
        ASSERT_TRUE(field.isReady());
    }
    // Also runs after a failure, when a shoot helper may have returned with its panel still up.
    // The advance lets up to 1000 ms of work queued on the virtual clock run out before the
    // members are destroyed.
    void TearDown() override
    {
        overlay.hide();
        explainer.dismiss();
        clock.advance(1000);
    }
    bool waitFor(const std::function<bool()>& done) { return waitAdvancing(clock, 0, done, 10000); }
    // The panel's window and a margin around it, once shown and settled.
    static QImage grabAround(FloatingPanelWindow& panel)
    {
        QQuickWindow& window = *panel.quickWindow();
        ScreenCapture::waitForFrame(window);
        // The rectangle is in screen coordinates and grows by 24 on every side: a window of 300 by
        // 200 at (100, 50) is grabbed as 348 by 248 from (76, 26).
        return ScreenCapture::settledGrab(QRect(window.mapToGlobal(QPoint(0, 0)), window.size()).adjusted(-24, -24, 24, 24));
    }
    void shootOverlay(const AppContext& page, const QString& name, const QString& variant)
    {
        overlay.show(page);
        // Being exposed is not enough: a height above 100 rules out a picture taken before the
        // menu has its size.
        ASSERT_TRUE(waitFor([&] { return overlay.panel() && overlay.panel()->quickWindow()->isExposed()
                                         && overlay.panel()->quickWindow()->height() > 100; }));
        // Brings the fade in to its end before the picture; the same advance after hide ends the
        // fade out, so that the next show does not meet a panel still fading.
        clock.advance(UniversalOverlayController::fadeMs);
        // The grab is passed as a callback so that it can be taken anew for each appearance.
        ScreenCapture::keepBoth(name, [&] { return grabAround(*overlay.panel()); }, variant);
        overlay.hide();
        clock.advance(UniversalOverlayController::fadeMs);
    }
    void shootExplainer(const QString& name, const QString& variant)
    {
        explainer.show(QStringLiteral("Firefox"), [] {});
        ASSERT_TRUE(waitFor([&] { return explainer.panel() && explainer.panel()->quickWindow()->isExposed(); }));
        ScreenCapture::keepBoth(name, [&] { return grabAround(*explainer.panel()); }, variant);
        explainer.dismiss();
        // Without this wait, the next show could find the old panel still exposed and picture
        // that.
        ASSERT_TRUE(waitFor([&] { return !explainer.panel(); }));
    }

    // Declared before the overlay, which is built from clock and clicks: members are destroyed in
    // reverse order, so the overlay goes first.
    VirtualScheduler clock;
    XInputButtonListener clicks;
    UniversalOverlayController overlay{UniversalOverlayController::Collaborators{
        clock,
        [](OverlayMenuModel& menu) { return UniversalOverlayController::makePanel(applicationQmlEngine(), menu); },
        nullptr,
        {},
        &X11KeyboardGrab::instance(), &clicks}};
    X11ContextDetection detection;
    MessageBoxAlertPresenter alerts{Theme::shared()};
    PermissionExplainerController explainer{
        applicationQmlEngine(), Scheduler::shared(), alerts,
        [this](const QString& name) { return detection.service.probeApplication(name); }, &X11KeyboardGrab::instance()};
    TextFieldProcess field{{.windowClass = QStringLiteral("kelvora-test-field"), .text = {}, .select = false, .fill = true}};
    XTestInjector user;
};

TEST_F(OverlayScreens, OverlayMenuAndPermissionCard)
{
    // Puts the pointer at a known place, so that the pictures do not depend on where it was left
    // before.
    user.moveTo(300, 200);
    user.sync();
    // The compositor lives inside the loop body and so ends with its round.
    for (bool composited : {false, true}) {
        std::optional<RunningCompositor> compositor;
        if (composited) {
            compositor.emplace();
            ASSERT_TRUE(compositor->started());
        }
        const QString variant = composited ? QStringLiteral("-composited") : QString();
        ASSERT_NO_FATAL_FAILURE(shootOverlay(context(std::nullopt), "overlay-page", variant));
        ASSERT_NO_FATAL_FAILURE(shootOverlay(context(QStringLiteral("A sentence the user selected.")), "overlay-selected-text", variant));
        ASSERT_NO_FATAL_FAILURE(shootOverlay(nothingToRead(), "overlay-no-content", variant));
        ASSERT_NO_FATAL_FAILURE(shootExplainer("permission-explainer", variant));
    }
}

} // namespace
