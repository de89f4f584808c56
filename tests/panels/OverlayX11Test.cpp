#include <QDir>
#include <QMessageBox>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>
#include <QTcpServer>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "app/ApplicationActivation.h"
#include "app/QmlModule.h"
#include "models/AppSettings.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/OverlayMenuModel.h"
#include "panels/PermissionExplainerController.h"
#include "panels/UniversalOverlayController.h"
#include "platform/XTestInjector.h"
#include "platform/linux/MessageBoxAlertPresenter.h"
#include "platform/linux/X11KeyboardGrab.h"
#include "platform/linux/XInputButtonListener.h"
#include "platform/linux/XcbConnection.h"
#include "theme/Theme.h"
#include "support/KeyStrokes.h"
#include "support/KeyboardBundle.h"
#include "support/PanelEdges.h"
#include "support/ProcessWindows.h"
#include "support/QuickWindowHost.h"
#include "support/TabWalk.h"
#include "support/TemporarySettings.h"
#include "support/TextFieldProcess.h"
#include "support/VirtualScheduler.h"
#include "support/VirtualWait.h"

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

AppContext pageContext(std::optional<QString> selection = std::nullopt)
{
    AppContext context;
    context.frontmostApp = {"Firefox", "org.mozilla.firefox"};
    context.browserURL = QUrl("https://example.com/");
    context.contextType = ContextType::browserPage(*context.browserURL);
    context.selectedText = std::move(selection);
    return context;
}

// The overlay on the test session's desktop in front of another application that has the
// keyboard focus, its fades and timers on virtual time.
class OverlayX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        ASSERT_TRUE(field.isReady());
        focus = x.focusWindow();
        // Every key the menu does not use is offered to the hotkeys.
        overlay.setHotkeyHandler([this](QKeyCombination key) {
            hotkeys.append(key);
            return false;
        });
    }
    void TearDown() override
    {
        overlay.hide();
        explainer.dismiss();
        if (QMessageBox* box = alerts.current())
            box->close();
        clock.advance(1000);
    }
    // Shows the overlay for a page and waits until it holds the keyboard, retrying as time goes.
    bool showWithKeyboard(std::optional<QString> selection = std::nullopt)
    {
        return showWithKeyboard(pageContext(std::move(selection)));
    }
    bool showWithKeyboard(const AppContext& context)
    {
        overlay.show(context);
        return waitAdvancing(clock, UniversalOverlayController::grabRetryMs, [&] { return overlay.hasKeyboard(); }, 10000);
    }

    bool waitFor(const std::function<bool()>& done) { return waitAdvancing(clock, 0, done, 10000); }
    QQuickItem* onCard(const char* name) const
    {
        return explainer.panel() ? QuickWindowHost::find(explainer.panel()->quickWindow()->contentItem(), QString::fromLatin1(name))
                                 : nullptr;
    }
    // Opens the card for an application Kelvora may not read as a keyboard user does: Return on
    // the overlay's first row, "Enable Firefox Access". Gives it once it has the keyboard, with
    // the focus on Continue.
    FloatingPanelWindow* openCardByReturn()
    {
        AppContext context = pageContext();
        context.needsPermission = true;
        if (!showWithKeyboard(context))
            return nullptr;
        user.hold({XK_Return}, 150);
        const bool up = waitAdvancing(clock, PanelKeyboard::retryMs, [&] {
            FloatingPanelWindow* card = explainer.panel();
            return card && explainer.hasKeyboard() && QGuiApplication::focusWindow() == card->quickWindow() &&
                   onCard("continueButton")->hasActiveFocus();
        }, 10000);
        return up ? explainer.panel() : nullptr;
    }
    xcb_window_t panelWindow() const { return xcb_window_t(overlay.panel()->quickWindow()->winId()); }
    bool isViewable() const { return ::isViewable(x, panelWindow()); }
    QRect serverFrame() const { return frameOnServer(x, panelWindow()); }
    bool shownAt(QPoint pointer)
    {
        return waitFor([&] {
            if (!overlay.panel() || !isViewable())
                return false;
            // The menu measures its rows once they are laid out; the panel follows.
            const QRect frame = serverFrame();
            return frame.height() > 100 && frame.topLeft() == UniversalOverlayController::panelOrigin(
                                          pointer, frame.size(), QGuiApplication::primaryScreen()->availableGeometry());
        });
    }

    VirtualScheduler clock;
    XInputButtonListener clicks;
    // The card that "Enable ... Access" opens; its check of the application answers at once.
    MessageBoxAlertPresenter alerts{Theme::shared()};
    QStringList probed;
    PermissionExplainerController explainer{applicationQmlEngine(), clock, alerts,
                                            [this](const QString& name) {
                                                probed << name;
                                                return QtFuture::makeReadyFuture(ContextProbe::Answer{{}, 0, {}});
                                            },
                                            &X11KeyboardGrab::instance()};
    UniversalOverlayController overlay{UniversalOverlayController::Collaborators{
        clock,
        [](OverlayMenuModel& menu) { return UniversalOverlayController::makePanel(applicationQmlEngine(), menu); },
        nullptr,
        [this](const QString& appName) { explainer.show(appName); },
        &X11KeyboardGrab::instance(), &clicks}};
    QList<QKeyCombination> hotkeys;
    TextFieldProcess field{{.windowClass = QStringLiteral("kelvora-test-field"), .text = {}, .select = false, .fill = true}};
    XcbConnection x;
    XTestInjector user;
    std::optional<xcb_window_t> focus;
};

TEST_F(OverlayX11Test, OpensBesideThePointerWithoutTheFocusAndFadesOut)
{
    user.moveTo(300, 200);
    user.sync();
    ASSERT_TRUE(waitFor([] { return QCursor::pos() == QPoint(300, 200); }));
    overlay.show(pageContext());
    EXPECT_TRUE(overlay.isVisible());
    ASSERT_TRUE(shownAt({300, 200}));
    EXPECT_EQ(serverFrame().width(), UniversalOverlayController::panelWidth);
    EXPECT_EQ(x.focusWindow(), focus);

    // Visible through the fade-out; gone, and its context with it, at its end.
    overlay.hide();
    EXPECT_TRUE(overlay.isVisible());
    clock.advance(UniversalOverlayController::fadeMs - 1);
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_TRUE(overlay.currentContext());
    clock.advance(1);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_FALSE(overlay.currentContext());
    EXPECT_TRUE(waitFor([&] { return !isViewable(); }));
}

// A show while the last one fades out stays: the old fade's end does not take it away.
TEST_F(OverlayX11Test, AShowDuringTheFadeOutStays)
{
    overlay.show(pageContext());
    ASSERT_TRUE(waitFor([&] { return isViewable(); }));
    overlay.hide();
    clock.advance(100);
    overlay.show(pageContext("words"));
    clock.advance(UniversalOverlayController::fadeMs);
    EXPECT_TRUE(overlay.isVisible());
    ASSERT_TRUE(overlay.currentContext());
    EXPECT_EQ(overlay.currentContext()->selectedText, "words");
    EXPECT_EQ(overlay.menu().items().first().id, "read-selection");
    EXPECT_TRUE(isViewable());
}

TEST_F(OverlayX11Test, TenIdleSecondsCloseItAndMovingOverRowsKeepsItOpen)
{
    overlay.show(pageContext());
    clock.advance(9000);
    overlay.menu().enterRow(1);
    clock.advance(9000);
    EXPECT_TRUE(overlay.isVisible());
    overlay.menu().leaveRow(1);
    clock.advance(UniversalOverlayController::dismissTimeoutMs - 1);
    EXPECT_TRUE(overlay.isVisible());
    clock.advance(1 + UniversalOverlayController::fadeMs);
    EXPECT_FALSE(overlay.isVisible());
}

// Texts from other applications are drawn as they are: markup in a selection loads nothing.
TEST_F(OverlayX11Test, MarkupInTheSelectionIsShownAsTextAndFetchesNothing)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
    const QString markup = QStringLiteral("<img src=http://127.0.0.1:%1/x><b>bold</b>").arg(server.serverPort());
    AppContext context = pageContext(markup);
    context.frontmostApp.name = markup;
    overlay.show(context);
    ASSERT_TRUE(waitFor([&] { return isViewable(); }));
    QQuickItem* excerpt = QuickWindowHost::find(overlay.panel()->quickWindow()->contentItem(), "excerpt");
    ASSERT_TRUE(excerpt);
    EXPECT_EQ(excerpt->property("text").toString(), "\"" + markup + "\"");
    // Drawn, and given time to fetch what it would have fetched.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.panel()->quickWindow()));
    ASSERT_TRUE(waitFor([&] { return excerpt->property("contentWidth").toReal() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(connections, 0);
}

// Pages in front can hold anything: a megabyte selected, an address of 100 KB. The panel opens
// as usual, no wider than its cap and inside the screen, its header on one line and the excerpt
// a quoted start.
TEST_F(OverlayX11Test, AHugeSelectionOrAddressKeepsThePanelSmall)
{
    const QString longQuery = QStringLiteral("https://example.com/search?q=") + QString(100000, u'q');
    const QString longPath = QStringLiteral("https://example.com/") + QString(100000, u'p');
    const struct {
        const char* what;
        QString url;
        std::optional<QString> selection;
    } cases[] = {
        {"a megabyte selected on a long address", longQuery, QStringLiteral("Words one after another. ").repeated(42000)},
        {"a long path, nothing selected", longPath, std::nullopt},
    };
    user.moveTo(300, 200);
    user.sync();
    ASSERT_TRUE(waitFor([] { return QCursor::pos() == QPoint(300, 200); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppContext context = pageContext(c.selection);
        context.browserURL = QUrl(c.url);
        context.contextType = ContextType::browserPage(*context.browserURL);
        overlay.show(context);
        ASSERT_TRUE(shownAt({300, 200}));
        const QRect frame = serverFrame();
        EXPECT_LE(frame.width(), UniversalOverlayController::maxPanelWidth);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame));
        QQuickItem* root = overlay.panel()->quickWindow()->contentItem();
        QQuickItem* label = QuickWindowHost::find(root, "contextLabel");
        QQuickItem* excerpt = QuickWindowHost::find(root, "excerpt");
        ASSERT_TRUE(label && excerpt);
        ASSERT_TRUE(waitFor([&] { return label->width() > 0; }));
        EXPECT_EQ(label->property("lineCount").toInt(), 1);
        EXPECT_LE(label->width(), frame.width());
        EXPECT_LE(excerpt->property("text").toString().size(), OverlayMenuModel::excerptLength + 5);
        EXPECT_LE(excerpt->height(), 2 * QFontMetricsF(excerpt->property("font").value<QFont>()).lineSpacing() + 1);
        overlay.hide();
        clock.advance(UniversalOverlayController::fadeMs);
    }
}

// The keys go to the menu while the application in front keeps its focus; none reaches it.
TEST_F(OverlayX11Test, TheMenuTakesTheKeysAndTheApplicationKeepsItsFocus)
{
    ASSERT_TRUE(showWithKeyboard());
    EXPECT_EQ(x.focusWindow(), focus);
    user.hold({XK_a}, 120);
    user.hold({XK_Down}, 120);
    ASSERT_TRUE(waitFor([&] { return overlay.menu().selectedIndex() == 1; }));
    user.hold({XK_Down}, 120);
    ASSERT_TRUE(waitFor([&] { return overlay.menu().selectedIndex() == 2; }));
    user.hold({XK_Up}, 120);
    ASSERT_TRUE(waitFor([&] { return overlay.menu().selectedIndex() == 1; }));
    // Super+E goes to the hotkeys, as their own grab would have sent it.
    user.hold({XK_Super_L, XK_e}, 150);
    ASSERT_TRUE(waitFor([&] { return hotkeys.contains(Qt::META | Qt::Key_E); }));
    user.hold({XK_Return}, 120);
    ASSERT_TRUE(waitFor([&] { return !overlay.hasKeyboard(); }));
    clock.advance(UniversalOverlayController::fadeMs);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(x.focusWindow(), focus);
    // The keyboard is the application's again.
    user.hold({XK_b}, 120);
    EXPECT_TRUE(field.waitFor([&] { return field.text() == "b"; }));
}

TEST_F(OverlayX11Test, EscapeClosesItAndGoesNoFurther)
{
    ASSERT_TRUE(showWithKeyboard());
    user.hold({XK_Escape}, 120);
    ASSERT_TRUE(waitFor([&] { return !overlay.hasKeyboard(); }));
    clock.advance(UniversalOverlayController::fadeMs);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_TRUE(field.keys().isEmpty());
}

// The program's own paste (a dictation finishing) reaches the application in front while the
// overlay holds the keyboard, which it keeps afterwards.
TEST_F(OverlayX11Test, APasteReachesTheApplicationWhileTheOverlayIsUp)
{
    TemporarySettings local;
    X11KeyboardBundle parts{local.settings, local.center};
    AccessibilityService& accessibility = parts.startAccessibility();
    ASSERT_TRUE(showWithKeyboard());
    accessibility.pasteText(QStringLiteral("Dictated while the menu was open"));
    EXPECT_TRUE(field.waitFor([&] { return field.text() == QStringLiteral("Dictated while the menu was open"); }))
        << field.text().toStdString();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_TRUE(X11KeyboardGrab::instance().isHeld());
    user.hold({XK_Down}, 120);
    EXPECT_TRUE(waitFor([&] { return overlay.menu().selectedIndex() == 1; }));
}

// Another client holds the keyboard (a screen locker): the overlay gives up asking after a
// second and still answers the pointer and its timer.
TEST_F(OverlayX11Test, AKeyboardHeldElsewhereLeavesThePointerAndTheTimer)
{
    XcbConnection locker;
    Reply<xcb_grab_keyboard_reply_t> held(
        xcb_grab_keyboard_reply(locker.get(),
                                xcb_grab_keyboard(locker.get(), 0, locker.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                                  XCB_GRAB_MODE_ASYNC),
                                nullptr),
        &std::free);
    ASSERT_TRUE(held && held->status == XCB_GRAB_STATUS_SUCCESS);
    overlay.show(pageContext());
    ASSERT_TRUE(waitFor([&] { return isViewable(); }));
    clock.advance(UniversalOverlayController::grabLimitMs + UniversalOverlayController::grabRetryMs);
    EXPECT_FALSE(overlay.hasKeyboard());
    EXPECT_TRUE(overlay.isVisible());
    overlay.menu().clickRow(4);
    clock.advance(UniversalOverlayController::fadeMs);
    EXPECT_FALSE(overlay.isVisible());
    xcb_ungrab_keyboard(locker.get(), XCB_CURRENT_TIME);
    locker.sync();
}

// A click in the application in front closes the overlay and still reaches that application;
// a click on the overlay or on another window of ours does not close it.
TEST_F(OverlayX11Test, AClickElsewhereClosesItAndOnOurWindowsItStays)
{
    QWindow ours;
    ours.setFlags(Qt::ToolTip | Qt::WindowDoesNotAcceptFocus);
    ours.setGeometry(700, 600, 120, 80);
    ours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours));
    user.moveTo(300, 200);
    ASSERT_TRUE(showWithKeyboard());
    ASSERT_TRUE(shownAt({300, 200}));
    const QRect panel = serverFrame();

    // The header (a click on a row would choose it), then the other window.
    for (const QPoint inside : {panel.topLeft() + QPoint(40, 20), QPoint(760, 640)}) {
        const int seen = clicks.clicksReported();
        user.click(inside.x(), inside.y());
        ASSERT_TRUE(waitFor([&] { return clicks.clicksReported() == seen + 1; }));
        EXPECT_TRUE(overlay.isVisible());
        EXPECT_TRUE(overlay.hasKeyboard());
    }
    const QPoint outside(100, 700);
    user.click(outside.x(), outside.y());
    ASSERT_TRUE(waitFor([&] { return !overlay.hasKeyboard(); }));
    clock.advance(UniversalOverlayController::fadeMs);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_TRUE(field.waitFor([&] { return field.clicks().contains(outside); }));
}

// The overlay's grab makes Qt call the application active; the program does not count it.
TEST_F(OverlayX11Test, TakingTheKeyboardIsNoActivation)
{
    ApplicationActivation activation;
    QSignalSpy changes(&activation, &ApplicationActivation::applicationStateChanged);
    ASSERT_TRUE(showWithKeyboard());
    user.hold({XK_Down}, 120);
    ASSERT_TRUE(waitFor([&] { return overlay.menu().selectedIndex() == 1; }));
    // Qt counts the panel holding the keys as the application being active.
    EXPECT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    user.hold({XK_Escape}, 120);
    ASSERT_TRUE(waitFor([&] { return !overlay.hasKeyboard(); }));
    EXPECT_FALSE(activation.isActive());
    EXPECT_EQ(changes.count(), 0);
}

// In both appearances the menu keeps its rounded corners: without a compositor the window's shape
// cuts them, every pixel of its stepped rim the drawn edge and nothing black around it; with one
// it casts its shadow and no corner shows black or a halo.
TEST_F(OverlayX11Test, ItsEdgesAreCleanWithoutACompositorAndShadowedWithOne)
{
    ScopedCompositor compositor(x);
    ASSERT_FALSE(compositor.runs());
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        for (bool compositing : {false, true}) {
            const QString name = QStringLiteral("overlay-%1-%2.png")
                                     .arg(mode == ThemeMode::Dark ? "dark" : "light", compositing ? "compositor" : "opaque");
            SCOPED_TRACE(name.toStdString());
            AppSettings::shared().setThemeMode(mode);
            user.moveTo(400, 300);
            user.sync();
            // What lies below, as the application draws it itself: beside the pointer, where the
            // menu shows, in its one colour once it has painted again after a compositor.
            ASSERT_TRUE(waitFor([&] { return isOneColour(grabScreen(QRect(370, 270, 400, 500))); }));
            const QImage screenBefore = grabScreen(QGuiApplication::primaryScreen()->geometry());
            if (compositing)
                ASSERT_TRUE(compositor.start());
            ASSERT_TRUE(showWithKeyboard(QStringLiteral("A few words the user selected")));
            FloatingPanelWindow* panel = overlay.panel();
            ASSERT_TRUE(waitFor([&] { return panel->frame().height() > 100 && panel->isCompositing() == compositing; }));
            const QRect frame = panel->frame();
            const QRect area = frame.adjusted(-24, -24, 24, 24).intersected(QGuiApplication::primaryScreen()->geometry());
            const QImage before = screenBefore.copy(area);
            QImage shot;
            EXPECT_TRUE(panelEdgesShown([&](const std::function<bool()>& done) { return waitFor(done); },
                                        [&] { return windowShape(x, *panel); }, area, before, frame, 12, compositing, shot));
            keepScreenshot(shot, name);
            overlay.hide();
            clock.advance(1000);
            ASSERT_TRUE(compositor.stop());
        }
    }
    AppSettings::shared().setThemeMode(ThemeMode::System);
}

// The card that "Enable ... Access" opens takes the keyboard as the overlay did, and is worked by
// keys alone: it starts on Continue with its ring, Tab goes round its two buttons with the ring
// on each, Escape is Not Now. The application in front then has the keyboard again.
TEST_F(OverlayX11Test, TheCardItOpensIsWalkedByTabAndClosedByEscape)
{
    KeyStrokes hand;
    for (ScreenCapture::Appearance appearance : {ScreenCapture::Appearance::Light, ScreenCapture::Appearance::Dark}) {
        SCOPED_TRACE(ScreenCapture::nameOf(appearance));
        ScreenCapture::setAppearance(appearance);
        FloatingPanelWindow* card = openCardByReturn();
        ASSERT_TRUE(card);
        EXPECT_EQ(x.focusWindow(), focus);
        QQuickItem* proceed = onCard("continueButton");
        ASSERT_TRUE(ScreenCapture::waitForFrame(*card->quickWindow()));
        EXPECT_EQ(TabWalk::faultsAt(proceed, TabWalk::grabWithoutRings(), {}), QStringList());
        keepScreenshot(grabScreen(card->frame().adjusted(-10, -10, 10, 10)),
                       QStringLiteral("explainer-ring-%1.png").arg(ScreenCapture::nameOf(appearance)));

        const QList<TabWalk::Stop> stops = TabWalk::walk(hand);
        EXPECT_EQ(TabWalk::faultsOf(stops), "");
        EXPECT_EQ(TabWalk::labelsOf(stops), QStringList({TabWalk::labelOf(onCard("notNowButton")), TabWalk::labelOf(proceed)}));

        user.hold({XK_Escape}, 120);
        ASSERT_TRUE(waitFor([&] { return !explainer.panel(); }));
        EXPECT_FALSE(X11KeyboardGrab::instance().isHeld());
        EXPECT_FALSE(alerts.current());
    }
    AppSettings::shared().setThemeMode(ThemeMode::System);
    EXPECT_TRUE(probed.isEmpty());
    EXPECT_EQ(field.text(), "");
    user.hold({XK_b}, 120);
    EXPECT_TRUE(field.waitFor([&] { return field.text() == "b"; }));
}

// Return and Enter press the card's button that has the focus, once: Continue checks the
// application and says how it went, Not Now only closes the card.
TEST_F(OverlayX11Test, ReturnOrEnterPressTheCardsFocusedButton)
{
    KeyStrokes hand;
    const struct {
        const char* what;
        bool tabToNotNow;
        xcb_keysym_t key;
    } cases[] = {
        {"Return on Continue", false, XK_Return},
        {"Enter on Continue", false, XK_KP_Enter},
        {"Return on Not Now", true, XK_Return},
        {"Enter on Not Now", true, XK_KP_Enter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(openCardByReturn());
        if (c.tabToNotNow)
            ASSERT_TRUE(hand.tabTo(onCard("notNowButton")));
        user.hold({c.key}, 150);
        ASSERT_TRUE(waitFor([&] { return !explainer.panel(); }));
        EXPECT_FALSE(X11KeyboardGrab::instance().isHeld());
        if (c.tabToNotNow) {
            EXPECT_TRUE(probed.isEmpty());
            EXPECT_FALSE(alerts.current());
        } else {
            EXPECT_EQ(probed, QStringList{"Firefox"});
            ASSERT_TRUE(waitFor([&] { return alerts.current() && alerts.current()->isVisible(); }));
            EXPECT_EQ(alerts.current()->text(), "Connected to Firefox!");
            alerts.current()->close();
            ASSERT_TRUE(waitFor([&] { return !alerts.current() || !alerts.current()->isVisible(); }));
        }
        probed.clear();
    }
    EXPECT_EQ(field.text(), "");
}

} // namespace
