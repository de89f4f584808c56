#include <QGuiApplication>
#include <QDir>
#include <QFontInfo>
#include <QProcess>
#include <QSignalSpy>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/XTestInjector.h"
#include "support/BesideRows.h"
#include "support/ButtonReleaseCounter.h"
#include "support/KeyStrokes.h"
#include "support/KeyboardBundle.h"
#include "support/LogCapture.h"
#include "support/MainViewFixture.h"
#include "support/RunningWindowManager.h"
#include "support/ScratchHome.h"
#include "support/SheetSettled.h"
#include "support/TabWalk.h"
#include "support/VirtualWait.h"
#include "views/LoginView.h"
#include "views/SheetHost.h"
#include "views/onboarding/OnboardingViewModel.h"

namespace {

using Status = OnboardingViewModel::PermissionStatus;

// The onboarding in the main window on the test session's X server, with the program's real
// trust (XTest and XInput2), the desktop's default browser and the context detection's table;
// clicked and typed with XTest, on the test's clock.
class OnboardingWindowTest : public MainViewFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        accessibility = &parts.startAccessibility();
        MainViewFixture::SetUp();
    }

    // Signs in a new user and waits for the onboarding's first page in the front window.
    void toOnboarding()
    {
        waitUntilReady();
        ASSERT_FALSE(signIn().isEmpty());
        ASSERT_TRUE(shows(Screen::Onboarding));
        onboarding = host->findObject<OnboardingViewModel>(QStringLiteral("onboardingViewModel"));
        ASSERT_TRUE(onboarding);
        host->window.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window));
        ASSERT_TRUE(waitFor([&] { return isShown("welcomeStep"); }));
    }

    bool waitFor(const std::function<bool()>& done) { return waitAdvancing(*clock, 0, done, 10000); }
    bool isShown(const char* name)
    {
        QQuickItem* item = find(name);
        return item && item->isVisible() && item->isEnabled();
    }
    // A click of the left button on the named item, held as a hand holds it.
    void click(const char* name, QQuickWindow* window = nullptr)
    {
        QQuickItem* item = window ? findIn(window->contentItem(), name) : find(name);
        ASSERT_TRUE(item && item->isVisible()) << name;
        // Layouts place what just appeared when the next frame is drawn.
        QSignalSpy frames(item->window(), &QQuickWindow::frameSwapped);
        item->window()->update();
        ASSERT_TRUE(frames.wait(5000)) << name;
        const QPoint at = item->window()->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        pointer.click(at.x(), at.y());
    }
    static QQuickItem* findIn(QQuickItem* item, const QString& name) { return QuickWindowHost::find(item, name); }
    // Clicks the named button and waits until the flow has moved to `step`.
    void clickTo(const char* name, int step)
    {
        click(name);
        ASSERT_TRUE(waitFor([&] { return onboarding->currentStep() == step; })) << name << " to " << step;
    }
    QString text(const char* name) { return find(name)->property("text").toString(); }
    int colouredDots()
    {
        int coloured = 0;
        for (QQuickItem* dot : find("progressDots")->childItems())
            coloured += dot->property("color").value<QColor>() == Theme::shared().accent();
        return coloured;
    }

    // Texts of the shown items under `root` that are cut: elided, squeezed below their own width,
    // or reaching out of the window (but for what a clipping area scrolls into view).
    static std::string cutTexts(QQuickItem* root)
    {
        QStringList cut;
        const QRectF window(QPointF(0, 0), root->window()->size());
        const std::function<void(QQuickItem*, bool)> visit = [&](QQuickItem* item, bool scrolled) {
            if (!item->isVisible() || item->opacity() == 0)
                return;
            scrolled = scrolled || item->clip();
            if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) {
                const bool wraps = item->property("wrapMode").toInt() != 0;
                const QRectF onScene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                if (item->property("truncated").toBool() || (!wraps && item->implicitWidth() > item->width() + 1) ||
                    (!scrolled && !window.contains(onScene)))
                    cut.append(item->property("text").toString());
            }
            for (QQuickItem* child : item->childItems())
                visit(child, scrolled);
        };
        visit(root, false);
        return cut.join(" | ").toStdString();
    }
    // The window as the X server shows it, kept beside the test binary for a person to look at.
    static void screenshot(QQuickWindow* window, const QString& name)
    {
        QDir().mkpath(QStringLiteral("artifacts"));
        const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                           QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height()), "-i",
                           QStringLiteral("%1+%2,%3").arg(qEnvironmentVariable("DISPLAY")).arg(frame.x()).arg(frame.y()),
                           "-frames:v", "1", QStringLiteral("artifacts/%1.png").arg(name)});
    }
    void nextFrame(QQuickWindow* window)
    {
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        window->update();
        ASSERT_TRUE(frames.wait(5000));
    }

    X11KeyboardBundle parts{local.settings, local.center};
    XTestInjector pointer;
    OnboardingViewModel* onboarding = nullptr;
};

// Real trust on X11: page 2 shows green and moves on 0.8 s later, page 3 half a second after
// that; each page moves on by itself once, and Back during a delay makes it moot.
TEST_F(OnboardingWindowTest, PermissionPagesMoveOnByThemselvesOnceOnTheClock)
{
    toOnboarding();
    EXPECT_EQ(colouredDots(), 1);
    EXPECT_FALSE(isShown("backButton"));
    // Page 1 passes at once for the signed-in user.
    clickTo("primaryButton", 2);
    EXPECT_TRUE(isShown("enabledLabel"));
    EXPECT_TRUE(isShown("accessibilityConfirmation"));
    EXPECT_EQ(text("accessibilityConfirmation"), "Permission enabled! Right Ctrl shortcuts will work.");
    EXPECT_TRUE(isShown("primaryButton"));

    clock->advance(799);
    EXPECT_EQ(onboarding->currentStep(), 2);
    clock->advance(1);
    EXPECT_EQ(onboarding->currentStep(), 3);
    EXPECT_TRUE(isShown("practiceArea"));
    EXPECT_TRUE(isShown("skipPracticeButton"));

    // Back within page 3's half second: its advance finds page 2 and does nothing, and page 2
    // has advanced once already.
    clock->advance(200);
    clickTo("backButton", 2);
    clock->advance(2000);
    EXPECT_EQ(onboarding->currentStep(), 2);

    // Back on page 2 shows the account page only for a moment.
    QSignalSpy moves(onboarding, &OnboardingViewModel::currentStepChanged);
    click("backButton");
    ASSERT_TRUE(waitFor([&] { return moves.count() == 2; }));
    EXPECT_EQ(onboarding->currentStep(), 2);

    clickTo("primaryButton", 3);
    clock->advance(2000);
    EXPECT_EQ(onboarding->currentStep(), 3) << "page 3 moved on by itself once already";
    clickTo("skipPracticeButton", 4);
    EXPECT_EQ(colouredDots(), 5);
    EXPECT_EQ(text("primaryButton"), "Get Started");
    clickTo("backButton", 3);
    clickTo("primaryButton", 4);

    click("primaryButton");
    ASSERT_TRUE(shows(Screen::MainLayout));
    EXPECT_EQ(storedFlag("hasCompletedOnboarding_" + auth->user()->id), true);
}

// Worked from the keyboard alone: Return presses the page's main button, once a press
// (Continue, then Get Started), and Tab brings a ring to the footer's other buttons, which
// Space presses.
TEST_F(OnboardingWindowTest, ReturnPressesTheButtonWithTheKeyboardElseTheMainOneOnce)
{
    toOnboarding();
    KeyStrokes hand;
    ASSERT_TRUE(hand.press({XK_Return}));
    ASSERT_TRUE(waitFor([&] { return onboarding->currentStep() == 2; }));
    // Page 2 moves on by itself only on the clock: a second Continue would show as page 3.
    ASSERT_TRUE(hand.press({XK_Return}));
    ASSERT_TRUE(waitFor([&] { return onboarding->currentStep() == 3; }));
    EXPECT_EQ(onboarding->currentStep(), 3) << "one Return, one Continue";

    QQuickItem* skip = find("skipPracticeButton");
    ASSERT_TRUE(waitFor([&] { return skip->isVisible(); }));
    ASSERT_TRUE(hand.tabTo(skip));
    EXPECT_TRUE(skip->findChild<QQuickItem*>(QStringLiteral("focusRing"))->isVisible());
    ASSERT_TRUE(hand.press({XK_space}));
    ASSERT_TRUE(waitFor([&] { return onboarding->currentStep() == 4; }));
    EXPECT_EQ(text("primaryButton"), "Get Started");

    // Return on another button presses that one: the data-access sheet opens, and the
    // onboarding, which cannot be undone, is not finished.
    auto* sheetHost = host->root()->findChild<SheetHost*>(QStringLiteral("securityInfoSheetHost"));
    ASSERT_TRUE(sheetHost);
    ASSERT_TRUE(hand.tabTo(find("securityInfoButton")));
    hand.keys().hold({XK_Return}, 150); // the sheet takes the keyboard before the key is let go
    ASSERT_TRUE(waitFor([&] { return sheetHost->window() && sheetHost->window()->isExposed(); }));
    EXPECT_EQ(model->screen(), Screen::Onboarding);
    EXPECT_EQ(onboarding->currentStep(), 4);
    sheetHost->dismiss();
    ASSERT_TRUE(waitFor([&] { return !sheetHost->window(); }));
    host->window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host->window));

    // Keypad Enter on Get Started finishes it.
    ASSERT_TRUE(hand.tabTo(find("primaryButton")));
    ASSERT_TRUE(hand.press({XK_KP_Enter}));
    ASSERT_TRUE(shows(Screen::MainLayout));
}

// Signing out ends the flow on any page; its pending advance changes nothing, and the next
// sign-in starts again at the welcome. Skip finishes the onboarding as Get Started does.
TEST_F(OnboardingWindowTest, SignOutEndsTheFlowAndSkipFinishesIt)
{
    toOnboarding();
    clickTo("primaryButton", 2);
    QPointer<OnboardingViewModel> first = onboarding;
    signOutAndWait();
    clock->advance(5000);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(model->screen(), Screen::SignIn);

    ASSERT_FALSE(signIn().isEmpty());
    ASSERT_TRUE(shows(Screen::Onboarding));
    onboarding = host->findObject<OnboardingViewModel>(QStringLiteral("onboardingViewModel"));
    ASSERT_TRUE(onboarding);
    EXPECT_EQ(onboarding->currentStep(), 0);
    onboarding->setCurrentStep(4);
    ASSERT_TRUE(waitFor([&] { return isShown("skipButton"); }));
    click("skipButton");
    ASSERT_TRUE(shows(Screen::MainLayout));
}

// The browser page names the default browser that the desktop's association lists give, and the
// context detection can read Firefox's address with the program's trust on X11.
TEST_F(OnboardingWindowTest, TheBrowserPageNamesTheDefaultBrowserAndConnectsIt)
{
    ScratchHome home("firefox.desktop");
    ScratchHome::write(home.applications() + "firefox.desktop", "[Desktop Entry]\nType=Application\nName=Firefox ESR\nExec=true\n");
    toOnboarding();
    onboarding->setCurrentStep(4);
    ASSERT_TRUE(waitFor([&] { return text("connectBrowserButton") == "Connect Firefox"; }));
    click("connectBrowserButton");
    ASSERT_TRUE(waitFor([&] { return isShown("browserConnected"); }));
    EXPECT_EQ(text("browserConnectedText"), "Firefox connected");
    EXPECT_FALSE(isShown("connectBrowserButton"));
}

// A browser the program cannot read: the log line, the manual-setup block and its alert, and
// Try Again asks again. The data-access sheet opens and closes by both of its buttons.
TEST_F(OnboardingWindowTest, ABrowserThatCannotBeReadAsksForManualSetup)
{
    LogCapture log;
    toOnboarding();
    onboarding->setCurrentStep(4);
    ASSERT_TRUE(waitFor([&] { return isShown("connectBrowserButton"); }));
    // However the desktop answers, the check is asked of a browser the program has no probe for.
    onboarding->setBrowserCheck([](const QString&) { return false; });
    click("connectBrowserButton");
    ASSERT_TRUE(waitFor([&] { return isShown("manualSetupBlock"); }));
    EXPECT_TRUE(log.contains("[Onboarding] Browser permission error: -1"));
    QObject* alert = host->root()->findChild<QObject*>(QStringLiteral("manualSetupAlert"));
    ASSERT_TRUE(alert);
    ASSERT_TRUE(waitFor([&] { return alert->property("opened").toBool(); }));
    const auto dismissAlert = [&] {
        pointer.hold({XK_Escape}, 120);
        return waitFor([&] { return !alert->property("visible").toBool(); });
    };
    ASSERT_TRUE(dismissAlert());

    QSignalSpy statuses(onboarding, &OnboardingViewModel::browserStatusChanged);
    click("tryAgainButton");
    ASSERT_TRUE(waitFor([&] { return statuses.count() == 2; }));
    EXPECT_EQ(onboarding->browserStatus(), Status::Denied) << "asked again, refused again";
    ASSERT_TRUE(waitFor([&] { return alert->property("opened").toBool(); }));
    ASSERT_TRUE(dismissAlert());

    auto* sheetHost = host->root()->findChild<SheetHost*>(QStringLiteral("securityInfoSheetHost"));
    ASSERT_TRUE(sheetHost);
    for (const char* closer : {"securityInfoDoneButton", "securityInfoCloseButton"}) {
        click("securityInfoButton");
        ASSERT_TRUE(waitFor([&] { return sheetHost->window() && sheetHost->window()->isExposed(); })) << closer;
        ASSERT_TRUE(waitFor([&] { return findIn(sheetHost->window()->contentItem(), closer) != nullptr; }));
        click(closer, sheetHost->window());
        ASSERT_TRUE(waitFor([&] { return !sheetHost->window() && !sheetHost->isPresented(); })) << closer;
    }
}

// The keyboard alone through a refused browser: Return on the connect button asks the browser,
// whose refusal replaces the button with the manual-setup block and opens the alert; Return on
// the alert's OK leaves the keyboard on Try Again, ringed, and the next Return asks again rather
// than finishing the onboarding.
TEST_F(OnboardingWindowTest, AfterTheManualSetupAlertTheKeyboardIsOnTryAgain)
{
    toOnboarding();
    onboarding->setCurrentStep(4);
    ASSERT_TRUE(waitFor([&] { return isShown("connectBrowserButton"); }));
    onboarding->setBrowserCheck([](const QString&) { return false; });
    QObject* alert = host->root()->findChild<QObject*>(QStringLiteral("manualSetupAlert"));
    ASSERT_TRUE(alert);
    QQuickItem* tryAgain = find("tryAgainButton");
    ASSERT_TRUE(tryAgain);
    QQuickItem* ring = tryAgain->findChild<QQuickItem*>(QStringLiteral("focusRing"));
    ASSERT_TRUE(ring);
    KeyStrokes hand;
    QSignalSpy statuses(onboarding, &OnboardingViewModel::browserStatusChanged);

    ASSERT_TRUE(hand.tabTo(find("connectBrowserButton")));
    // Held: the alert may open while the key is still down.
    hand.keys().hold({XK_Return}, 150);
    ASSERT_TRUE(waitFor([&] { return alert->property("opened").toBool(); }));
    EXPECT_EQ(onboarding->browserStatus(), Status::Denied);
    // The ring is seen in either appearance.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round == 1 ? "after the first refusal, light" : "after Try Again, dark");
        AppSettings::shared().setThemeMode(round == 1 ? ThemeMode::Light : ThemeMode::Dark);
        ASSERT_TRUE(hand.press({XK_Return}));
        ASSERT_TRUE(waitFor([&] { return !alert->property("visible").toBool(); }));
        ASSERT_TRUE(waitFor([&] { return tryAgain->hasActiveFocus(); }))
            << TabWalk::labelOf(host->window.activeFocusItem()).toStdString();
        nextFrame(&host->window);
        EXPECT_TRUE(tryAgain->isVisible());
        EXPECT_TRUE(ring->isVisible()) << "the ring shows where the keyboard is";
        screenshot(&host->window, QStringLiteral("onboarding-try-again-%1").arg(round == 1 ? "light" : "dark"));

        const qsizetype before = statuses.count();
        hand.keys().hold({XK_Return}, 150);
        ASSERT_TRUE(waitFor([&] { return statuses.count() >= before + 2 && alert->property("opened").toBool(); }))
            << "Try Again asks the browser again";
        EXPECT_EQ(model->screen(), Screen::Onboarding);
        EXPECT_EQ(onboarding->browserStatus(), Status::Denied);
    }
    ASSERT_TRUE(hand.press({XK_Escape}));
    ASSERT_TRUE(waitFor([&] { return !alert->property("visible").toBool(); }));
    EXPECT_EQ(model->screen(), Screen::Onboarding);
}

// Inside the data-access sheet's scroll area, a click beside a section or in the gap under it
// closes the sheet; a click on a section's text leaves it open.
TEST_F(OnboardingWindowTest, AClickBesideTheDataAccessSectionsClosesTheSheet)
{
    toOnboarding();
    onboarding->setCurrentStep(4);
    auto* sheetHost = host->root()->findChild<SheetHost*>(QStringLiteral("securityInfoSheetHost"));
    ASSERT_TRUE(sheetHost);
    ButtonReleaseCounter releases;
    for (const bool below : {false, true}) {
        SCOPED_TRACE(below ? "below" : "beside");
        ASSERT_TRUE(waitFor([&] { return isShown("securityInfoButton"); }));
        click("securityInfoButton");
        ASSERT_TRUE(waitFor([&] { return sheetHost->window() && sheetHost->window()->isExposed() && sheetSettled(sheetHost->window()); }));
        QQuickItem* content = sheetHost->window()->contentItem();
        QQuickItem* section = findIn(content, QStringLiteral("securitySection"));
        ASSERT_TRUE(section);
        const int before = releases.count;
        click("securitySection", sheetHost->window());
        ASSERT_TRUE(waitFor([&] { return releases.count > before; }));
        ASSERT_TRUE(sheetHost->window()) << "a click on the text";
        const std::optional<BesideRow> empty = besideRow(findIn(content, QStringLiteral("securityInfoSections")), section);
        ASSERT_TRUE(empty);
        const QPoint at = below ? empty->below : empty->beside;
        pointer.click(at.x(), at.y());
        EXPECT_TRUE(waitFor([&] { return !sheetHost->window() && !sheetHost->isPresented(); }));
    }
}

// A keyboard-only user goes round the sign-in's two steps and each page by Tab, every stop shown,
// in view and ringed. The data-access sheet, opened by Space, starts on its sections with a ring,
// where the arrows scroll them; Tab reaches every control in it; Escape or its Close button give
// the focus back to the button that opened it, ringed.
TEST_F(OnboardingWindowTest, TabGoesRoundEveryScreenWithTheFocusSeen)
{
    // A desktop's window manager gives the keyboard back to the window below a closed sheet.
    RunningWindowManager windowManager;
    ASSERT_TRUE(windowManager.started());
    waitUntilReady();
    ASSERT_TRUE(shows(Screen::SignIn));
    host->window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host->window));
    KeyStrokes hand;
    const auto walkRound = [&](const QString& screen, QQuickWindow* window) {
        nextFrame(window);
        const QList<TabWalk::Stop> stops = TabWalk::walk(hand);
        EXPECT_EQ(TabWalk::faultsOf(stops), "") << screen.toStdString() << ": " << TabWalk::labelsOf(stops).join(" | ").toStdString();
        return stops;
    };
    auto* login = host->findObject<LoginView>(QStringLiteral("loginViewModel"));
    ASSERT_TRUE(login);
    login->setEmail(QStringLiteral("ada@example.org"));
    EXPECT_EQ(walkRound("the email step", &host->window).size(), 2);
    login->sendCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->showOTPInput() && !login->isLoading(); }, 10000));
    EXPECT_EQ(walkRound("the code step", &host->window).size(), 2);

    ASSERT_FALSE(signIn().isEmpty());
    ASSERT_TRUE(shows(Screen::Onboarding));
    onboarding = host->findObject<OnboardingViewModel>(QStringLiteral("onboardingViewModel"));
    ASSERT_TRUE(onboarding);
    // The account page passes on by itself for a signed-in user.
    for (int page : {0, 2, 3, 4}) {
        onboarding->setCurrentStep(page);
        walkRound(QStringLiteral("page %1").arg(page), &host->window);
    }

    auto* sheetHost = host->root()->findChild<SheetHost*>(QStringLiteral("securityInfoSheetHost"));
    QQuickItem* opener = find("securityInfoButton");
    const auto openByKeyboard = [&]() -> QQuickWindow* {
        if (!hand.tabTo(opener) || !hand.press({XK_space}))
            return nullptr;
        if (!QTest::qWaitFor([&] { return sheetHost->window() && QGuiApplication::focusWindow() == sheetHost->window(); }, 10000))
            return nullptr;
        return sheetHost->window();
    };
    const auto focusCameBack = [&](const char* how) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheetHost->window() && opener->hasActiveFocus(); }, 10000)) << how;
        nextFrame(&host->window);
        EXPECT_TRUE(opener->findChild<QQuickItem*>(QStringLiteral("focusRing"))->isVisible()) << how;
    };

    QQuickWindow* sheet = openByKeyboard();
    ASSERT_TRUE(sheet);
    QQuickItem* sections = findIn(sheet->contentItem(), "securityInfoSections");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sections->hasActiveFocus(); }, 10000))
        << TabWalk::labelOf(sheet->activeFocusItem()).toStdString();
    nextFrame(sheet);
    EXPECT_EQ(TabWalk::faultsAt(sections, QImage(), {}), QStringList()) << "the first stop in the sheet";
    auto* flickable = qobject_cast<QQuickItem*>(sections->property("contentItem").value<QObject*>());
    ASSERT_TRUE(flickable);
    ASSERT_TRUE(hand.press({XK_Page_Down}));
    EXPECT_GT(flickable->property("contentY").toDouble(), 100) << "Page Down reads on";
    ASSERT_TRUE(hand.press({XK_Home}));
    EXPECT_EQ(flickable->property("contentY").toDouble(), 0);

    const QList<TabWalk::Stop> stops = walkRound("the data-access sheet", sheet);
    EXPECT_TRUE(TabWalk::reaches(stops, findIn(sheet->contentItem(), "privacyPolicyButton")))
        << TabWalk::labelsOf(stops).join(" | ").toStdString();
    EXPECT_EQ(stops.size(), 4) << TabWalk::labelsOf(stops).join(" | ").toStdString();
    // The release may reach the window below once the sheet has gone: wait for that instead.
    hand.press({XK_Escape});
    focusCameBack("Escape");

    sheet = openByKeyboard();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(hand.tabTo(findIn(sheet->contentItem(), "securityInfoCloseButton")));
    hand.press({XK_space});
    focusCameBack("Close");
}

// Every page, the manual-setup block and the data-access sheet, in both appearances: no text is
// cut or out of the window.
TEST_F(OnboardingWindowTest, EveryPageShowsItsTextsWholeInBothAppearances)
{
    toOnboarding();
    onboarding->setBrowserCheck([](const QString&) { return false; });
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        AppSettings::shared().setThemeMode(mode);
        const QString appearance = mode == ThemeMode::Light ? "light" : "dark";
        for (int page : {0, 1, 2, 3, 4}) {
            onboarding->setCurrentStep(page);
            nextFrame(&host->window);
            EXPECT_EQ(cutTexts(find("onboardingView")), "") << appearance.toStdString() << " page " << page;
            if (page == 0) {
                const QList<QQuickItem*> caps = find("onboardingView")->findChildren<QQuickItem*>(QStringLiteral("keyCap"));
                ASSERT_EQ(caps.size(), 2);
                EXPECT_EQ(caps[0]->width(), caps[1]->width()) << "the titles beside the key caps line up";
                for (QQuickItem* cap : caps) {
                    auto* label = cap->findChild<QQuickItem*>(QStringLiteral("keyCapLabel"));
                    ASSERT_TRUE(label);
                    const QFont font = label->property("font").value<QFont>();
                    EXPECT_TRUE(QFontInfo(font).fixedPitch()) << qPrintable(QFontInfo(font).family()) << " is not fixed-pitch";
                    EXPECT_EQ(font.pixelSize(), 13);
                }
            }
            if (page == 3) {
                ASSERT_TRUE(isShown("keyHint")) << "the practice page's hint on the dictation key";
                EXPECT_EQ(find("keyHintText")->property("lineCount").toInt(), 1) << "one row beside its icon";
                // What is drawn, from the icon's left edge to the text's end, is centred under the box.
                QQuickItem* box = find("practiceBox");
                QQuickItem* text = find("keyHintText");
                const qreal drawnLeft = find("keyHint")->mapToScene(QPointF(0, 0)).x();
                const qreal drawnRight = text->mapToScene(QPointF(text->property("contentWidth").toReal(), 0)).x();
                EXPECT_NEAR((drawnLeft + drawnRight) / 2, box->mapToScene(QPointF(box->width() / 2, 0)).x(), 1.0);
            }
            screenshot(&host->window, QStringLiteral("onboarding-%1-page%2").arg(appearance).arg(page));
        }
        onboarding->setBrowserStatus(OnboardingViewModel::PermissionStatus::NotRequested);
        click("connectBrowserButton");
        QObject* alert = host->root()->findChild<QObject*>(QStringLiteral("manualSetupAlert"));
        ASSERT_TRUE(waitFor([&] { return alert->property("opened").toBool(); }));
        nextFrame(&host->window);
        screenshot(&host->window, QStringLiteral("onboarding-%1-alert").arg(appearance));
        pointer.hold({XK_Escape}, 120);
        ASSERT_TRUE(waitFor([&] { return !alert->property("visible").toBool(); }));
        nextFrame(&host->window);
        EXPECT_EQ(cutTexts(find("onboardingView")), "") << appearance.toStdString() << " manual setup";
        screenshot(&host->window, QStringLiteral("onboarding-%1-manual-setup").arg(appearance));

        auto* sheetHost = host->root()->findChild<SheetHost*>(QStringLiteral("securityInfoSheetHost"));
        click("securityInfoButton");
        ASSERT_TRUE(waitFor([&] { return sheetHost->window() && sheetHost->window()->isExposed(); }));
        nextFrame(sheetHost->window());
        EXPECT_EQ(cutTexts(sheetHost->window()->contentItem()), "") << appearance.toStdString() << " sheet";
        screenshot(sheetHost->window(), QStringLiteral("onboarding-%1-sheet").arg(appearance));
        click("securityInfoDoneButton", sheetHost->window());
        ASSERT_TRUE(waitFor([&] { return !sheetHost->window(); }));
    }
}

} // namespace
