/*
 * Drives the onboarding model through its steps 0 to 4 and checks when a page lets the user
 * continue, when it moves on by itself and how late or missing answers end. The fixture holds
 * fakes for the desktop, the microphone and the browser look-up; a test sets their state, then
 * calls makeModel(), which wires them into a fresh model. Delays run on the virtual scheduler, so
 * advance() places a check exactly before or on a deadline. The browser check runs on a real
 * thread instead and is awaited in real time. One test also loads the QML view over the model.
 */
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

#include "platform/DefaultBrowser.h"
#include "services/AccessibilityService.h"
#include "services/KeyboardShortcutService.h"
#include "support/FakeClipboardWatch.h"
#include "support/FakeDesktopAccessibility.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakeMicrophonePermission.h"
#include "support/FakePasteboard.h"
#include "support/FakeSyntheticKeyboard.h"
#include "support/LogCapture.h"
#include "support/QuickWindowHost.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"
#include "views/onboarding/OnboardingViewModel.h"

namespace {

using Status = OnboardingViewModel::PermissionStatus;

// A default browser that answers when the test says.
class FakeDefaultBrowser final : public DefaultBrowser {
public:
    // Only stores the request; nothing is answered before answer() is called. A second look-up
    // replaces the first, so an answer goes to whichever model asked last.
    void lookUp(QObject* context, std::function<void(std::optional<Browser>)> completion) override
    {
        this->context = context;
        pending = std::move(completion);
    }
    void answer(std::optional<Browser> browser)
    {
        // Emptying pending before the call means that a look-up is answered at most once, even if
        // its completion starts another one. When the context object has been destroyed, its
        // QPointer reads null and the completion is not run.
        if (pending && context)
            std::exchange(pending, {})(std::move(browser));
    }
    QPointer<QObject> context;
    std::function<void(std::optional<Browser>)> pending;
};

// The onboarding's model over a fake desktop, microphone and browser, on virtual time.
class OnboardingViewModelTest : public ::testing::Test {
protected:
    OnboardingViewModelTest() : shortcuts(store.settings, store.center, monitors, desktop) {}

    // Set the fakes before calling this, since tests read both permission statuses straight after
    // it. The browser look-up is already open when it returns and waits for answer(). The model
    // gets a plain pointer to the service, which the fixture owns, and the next call replaces that
    // service.
    std::unique_ptr<OnboardingViewModel> makeModel(bool wayland = false)
    {
        accessibility = std::make_unique<AccessibilityService>(desktop, keyboard, pasteboard, copies, shortcuts);
        auto model = std::make_unique<OnboardingViewModel>(microphone, browser, wayland);
        model->setAccessibility(accessibility.get());
        return model;
    }

    // Walks to a page as the footer's Continue does, running each page's arrival.
    static void goTo(OnboardingViewModel& model, int step)
    {
        // The step is set first and the arrival reported second. The arrival is what starts a
        // page's delay: after an automatic move to page 3 the model is not advancing until
        // microphoneStepAppeared() is called.
        model.setCurrentStep(step);
        if (step == OnboardingViewModel::accessibilityPage)
            model.accessibilityStepAppeared();
        if (step == OnboardingViewModel::microphonePage)
            model.microphoneStepAppeared();
    }

    // Declared first so that it exists before the members below and outlives them, as members are
    // destroyed in reverse order.
    ScopedScheduler scheduler;
    TemporarySettings store;
    FakeKeyEventMonitor monitors;
    FakeDesktopAccessibility desktop;
    // Built from the store, monitors and desktop, so it has to stay declared below all three.
    KeyboardShortcutService shortcuts;
    FakeSyntheticKeyboard keyboard;
    FakePasteboard pasteboard;
    // Takes the pasteboard in its initializer, so it must follow it.
    FakeClipboardWatch copies{pasteboard};
    std::unique_ptr<AccessibilityService> accessibility;
    // Shared with the model, so a test can still change the state or send an answer after the
    // model was built, or even after it is gone.
    std::shared_ptr<FakeMicrophonePermission> microphone = std::make_shared<FakeMicrophonePermission>();
    std::shared_ptr<FakeDefaultBrowser> browser = std::make_shared<FakeDefaultBrowser>();
};

TEST_F(OnboardingViewModelTest, StepsStayInRangeAndOnlyThePermissionPagesWaitForTheirPermission)
{
    // Both permissions are missing, which makes pages 2 and 3 the two blocked ones in the loop
    // below.
    desktop.trusted = false;
    microphone->status = MicrophonePermission::Status::Denied;
    auto model = makeModel();
    for (int step = 0; step < 5; ++step) {
        model->setCurrentStep(step);
        EXPECT_EQ(model->canProceed(), step != 2 && step != 3) << step;
    }
    // The loop ended on step 4, the last, so another step forward must change nothing; the same is
    // then tried backwards from step 0.
    model->nextStep();
    EXPECT_EQ(model->currentStep(), 4);
    model->setCurrentStep(0);
    model->previousStep();
    EXPECT_EQ(model->currentStep(), 0);

    // Two changes are due: moving from step 0, which can proceed, to the blocked step 2, and then
    // the grant that unblocks it. Further signals are tolerated, hence at least two.
    QSignalSpy proceed(model.get(), &OnboardingViewModel::canProceedChanged);
    model->setCurrentStep(2);
    model->setAccessibilityStatus(Status::Granted);
    EXPECT_TRUE(model->canProceed());
    EXPECT_GE(proceed.count(), 2);
}

// Trusted on arrival: the page moves on 0.8 s later, the microphone page 0.5 s after that, and
// each page advances by itself only once.
TEST_F(OnboardingViewModelTest, TrustedOnArrivalAdvancesAfterTheDelaysAndOnlyOnce)
{
    // The fakes keep their defaults here, which count as granted for both permissions.
    auto model = makeModel();
    EXPECT_EQ(model->accessibilityStatus(), Status::Granted);
    // Each page passed through says so while it waits to move on, so that it is not announced.
    goTo(*model, 2);
    EXPECT_TRUE(model->isAdvancing());
    // 799 ms is one short of the 800 ms delay, so the page must still be there; the single
    // millisecond that follows completes it. The microphone page is tested the same way with 499
    // and 1.
    scheduler->advance(799);
    EXPECT_EQ(model->currentStep(), 2);
    EXPECT_TRUE(model->isAdvancing());
    scheduler->advance(1);
    EXPECT_EQ(model->currentStep(), 3);
    EXPECT_FALSE(model->isAdvancing());
    // Reaching page 3 by the automatic move does not start its delay, so the test reports the
    // arrival that the page would report.
    model->microphoneStepAppeared();
    EXPECT_TRUE(model->isAdvancing());
    scheduler->advance(499);
    EXPECT_EQ(model->currentStep(), 3);
    scheduler->advance(1);
    EXPECT_EQ(model->currentStep(), 4);
    EXPECT_FALSE(model->isAdvancing()) << "the page it ends on";

    // Back to each page: nothing moves on by itself again.
    model->previousStep();
    model->microphoneStepAppeared();
    EXPECT_FALSE(model->isAdvancing());
    model->previousStep();
    model->accessibilityStepAppeared();
    EXPECT_FALSE(model->isAdvancing());
    // Far longer than both delays, so a timer started by either second arrival would have moved
    // the page by now.
    scheduler->advance(5000);
    EXPECT_EQ(model->currentStep(), 2);
}

TEST_F(OnboardingViewModelTest, LeavingThePageDuringTheDelayMakesTheAdvanceMoot)
{
    struct Case {
        const char* name;
        // How the user leaves page 2 while its advance is pending.
        std::function<void(OnboardingViewModel&)> leave;
        int expected;
    };
    const Case cases[] = {
        {"back", [](OnboardingViewModel& m) { m.previousStep(); }, 1},
        {"continue", [](OnboardingViewModel& m) { m.nextStep(); }, 3},
    };
    for (const Case& c : cases) {
        microphone->status = MicrophonePermission::Status::Denied;  // page 3 stays put
        auto model = makeModel();
        goTo(*model, 2);
        // Halfway through the 800 ms delay, so the advance is pending but not yet due.
        scheduler->advance(400);
        c.leave(*model);
        EXPECT_FALSE(model->isAdvancing()) << c.name << ": the page left to stays";
        // Passes the old deadline. An advance that still fired and took one step would end on 2
        // after going back, or on 4 after continuing, instead of on 1 and 3.
        scheduler->advance(2000);
        EXPECT_EQ(model->currentStep(), c.expected) << c.name;
        EXPECT_FALSE(model->isAdvancing()) << c.name;
    }
}

// Trust that comes while the page shows moves on 0.5 s after it came.
TEST_F(OnboardingViewModelTest, TrustGrantedWhileThePageShowsAdvancesHalfASecondLater)
{
    // Not trusted on arrival, so the page starts no advance and the shorter delay after a grant
    // can be measured alone.
    desktop.trusted = false;
    microphone->status = MicrophonePermission::Status::Denied;
    auto model = makeModel();
    goTo(*model, 2);
    EXPECT_EQ(model->accessibilityStatus(), Status::NotRequested);
    LogCapture log;
    model->requestAccessibilityPermission();
    EXPECT_TRUE(log.contains("[Onboarding] Requesting Accessibility permission (will show dialog)..."));
    scheduler->advance(3000);
    desktop.trusted = true;
    // Trust comes at 3000 ms and the model finds it by itself within this second. The page still
    // shows at 4000 ms, so the half second counts from when the model noticed the trust, not from
    // when the desktop changed.
    scheduler->advance(1000);
    EXPECT_EQ(model->accessibilityStatus(), Status::Granted);
    EXPECT_EQ(model->currentStep(), 2);
    scheduler->advance(500);
    EXPECT_EQ(model->currentStep(), 3);
}

TEST_F(OnboardingViewModelTest, AWaylandSessionIsNeverTrusted)
{
    // The fake desktop would report trust, as the test on arrival shows, so only the Wayland flag
    // can keep the status at NotRequested here.
    auto model = makeModel(true);
    EXPECT_TRUE(model->isWaylandSession());
    goTo(*model, 2);
    // Longer than the 800 ms delay of a trusted arrival, so no advance or later check may have
    // granted anything.
    scheduler->advance(2000);
    EXPECT_EQ(model->accessibilityStatus(), Status::NotRequested);
    EXPECT_FALSE(model->canProceed());
}

TEST_F(OnboardingViewModelTest, ADeniedMicrophoneKeepsThePageAndAnAnswerArrivesLater)
{
    // Restricted is reported as Denied: in both cases the page cannot be passed.
    microphone->status = MicrophonePermission::Status::Restricted;
    auto model = makeModel();
    EXPECT_EQ(model->microphoneStatus(), Status::Denied);
    goTo(*model, 3);
    scheduler->advance(2000);
    EXPECT_EQ(model->currentStep(), 3);
    EXPECT_FALSE(model->canProceed());

    microphone->status = MicrophonePermission::Status::NotDetermined;
    // The model holds its own copy of the status, so a change in the fake shows only after this
    // check.
    model->checkMicrophoneStatus();
    EXPECT_EQ(model->microphoneStatus(), Status::NotRequested);
    model->requestMicrophonePermission();
    microphone->answer(true);
    // Drains Qt's event queue and then the virtual scheduler, so that the answer has reached the
    // model before its status is read.
    QCoreApplication::processEvents();
    scheduler->runPending();
    EXPECT_EQ(model->microphoneStatus(), Status::Granted);
    // The grant came while the page was showing, so the half-second delay runs from here and leads
    // to the last step.
    scheduler->advance(500);
    EXPECT_EQ(model->currentStep(), 4);
}

TEST_F(OnboardingViewModelTest, TheBrowserIsNamedOnceTheLookUpAnswers)
{
    struct Case {
        std::optional<DefaultBrowser::Browser> answer;
        QString name;
        QString id;
    };
    // A known id gives a short name whatever the system calls the browser, even with no name at
    // all. An unknown id keeps the system's name, and without one the neutral wording stands in
    // while the id is still kept.
    const Case cases[] = {
        {DefaultBrowser::Browser{"com.brave.Browser", "Brave Web Browser"}, "Brave", "com.brave.Browser"},
        {DefaultBrowser::Browser{"com.google.Chrome", {}}, "Chrome", "com.google.Chrome"},
        {DefaultBrowser::Browser{"org.qutebrowser.qutebrowser", "qutebrowser"}, "qutebrowser", "org.qutebrowser.qutebrowser"},
        {DefaultBrowser::Browser{"nameless", {}}, "your browser", "nameless"},
        {std::nullopt, "your browser", ""},
    };
    for (const Case& c : cases) {
        auto model = makeModel();
        // Before the answer the neutral wording already stands, so text that uses the name is
        // never empty.
        EXPECT_EQ(model->defaultBrowserName(), "your browser");
        browser->answer(c.answer);
        EXPECT_EQ(model->defaultBrowserName(), c.name);
        EXPECT_EQ(model->defaultBrowserBundleId(), c.id);
    }
}

TEST_F(OnboardingViewModelTest, TheBrowserCheckRunsOffTheMainThreadAndAFailureAsksForManualSetup)
{
    auto model = makeModel();
    browser->answer(DefaultBrowser::Browser{"com.brave.Browser", {}});
    QStringList asked;
    // Written on the checking thread and read on the main one. The plain variables beside it are
    // touched by the test only while no check is running.
    std::atomic<bool> offMainThread = false;
    bool canRead = false;
    model->setBrowserCheck([&](const QString& appName) {
        offMainThread = QThread::currentThread() != qApp->thread();
        asked.append(appName);
        return canRead;
    });
    QSignalSpy alert(model.get(), &OnboardingViewModel::manualSetupAlertRequested);
    LogCapture log;
    model->requestBrowserPermission();
    // Virtual time does not drive the checking thread, so this waits in real time, up to ten
    // seconds, while events are handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->browserStatus() == Status::Denied; }, 10'000));
    EXPECT_TRUE(offMainThread);
    // The check gets the application's full name, "Brave Browser", not the short "Brave" that
    // defaultBrowserName() shows for the same id.
    EXPECT_EQ(asked, QStringList{"Brave Browser"});
    ASSERT_EQ(alert.count(), 1);
    EXPECT_EQ(alert.first().first().toString(), "Brave Browser");
    EXPECT_TRUE(log.contains("[Onboarding] Browser permission error: -1"));

    canRead = true;
    // Clears the earlier Denied, so the wait below can only end through the second check.
    model->setBrowserStatus(Status::NotRequested);
    model->requestBrowserPermission();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->browserStatus() == Status::Granted; }, 10'000));
    // Still the one alert from the failure: a check that succeeds raises none.
    EXPECT_EQ(alert.count(), 1);

    // The context detection's own table: the known browsers can be read, other programs not.
    auto plain = makeModel();
    browser->answer(DefaultBrowser::Browser{"org.mozilla.firefox", {}});
    plain->requestBrowserPermission();
    // Ends on the first status other than Unknown, so a wrong Denied fails in the comparison below
    // at once instead of running into the time limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return plain->browserStatus() != Status::Unknown; }, 10'000));
    EXPECT_EQ(plain->browserStatus(), Status::Granted);
}

// The pages a user cannot pass say why, offer nothing that cannot work, and keep Continue disabled.
TEST_F(OnboardingViewModelTest, ThePagesSayWhatIsMissingAndKeepContinueDisabled)
{
    struct Case {
        const char* name;
        bool wayland;
        MicrophonePermission::Status microphone;
        int page;
        // Object names of items that must be visible on the page, and below them those that must
        // exist but be invisible.
        QStringList shown;
        QStringList hidden;
    };
    const Case cases[] = {
        {"wayland", true, MicrophonePermission::Status::Authorized, 2,
         {"accessibilityExplanation", "backButton"}, {"enableAccessibilityButton", "accessibilityConfirmation"}},
        {"microphone denied", false, MicrophonePermission::Status::Denied, 3,
         {"microphonePermissionCard", "enableMicrophoneButton", "openMicrophoneSettingsButton"},
         {"practiceArea", "skipPracticeButton"}},
        {"microphone not asked", false, MicrophonePermission::Status::NotDetermined, 3,
         {"microphonePermissionCard", "enableMicrophoneButton"}, {"openMicrophoneSettingsButton", "skipPracticeButton"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        microphone->status = c.microphone;
        auto model = makeModel(c.wayland);
        QuickWindowHost host(QStringLiteral("views/OnboardingView.qml"), {{"viewModel", QVariant::fromValue(model.get())}},
                             QSize(520, 480));
        ASSERT_TRUE(host.root()) << host.error.toStdString();
        host.root()->setHeight(480);
        model->setCurrentStep(c.page);
        // Gives an unwanted automatic advance time to happen before the page is compared.
        scheduler->advance(2000);
        EXPECT_EQ(model->currentStep(), c.page);
        for (const QString& name : c.shown) {
            QQuickItem* item = host.find(name);
            EXPECT_TRUE(item && item->isVisible()) << name.toStdString();
        }
        for (const QString& name : c.hidden) {
            QQuickItem* item = host.find(name);
            // The item has to be found as well as invisible; a renamed item would otherwise pass
            // as hidden.
            EXPECT_TRUE(item && !item->isVisible()) << name.toStdString();
        }
        EXPECT_FALSE(host.find("primaryButton")->isEnabled());
        // The host's click must report failure too, so the button is blocked for the pointer and
        // not merely drawn as disabled.
        EXPECT_FALSE(host.click(QStringLiteral("primaryButton")));
    }
    // With the microphone authorised, the missing X11 session is the only thing left to explain.
    microphone->status = MicrophonePermission::Status::Authorized;
    auto model = makeModel(true);
    QuickWindowHost host(QStringLiteral("views/OnboardingView.qml"), {{"viewModel", QVariant::fromValue(model.get())}},
                         QSize(520, 480));
    model->setCurrentStep(2);
    EXPECT_EQ(host.find("accessibilityExplanation")->property("text").toString(),
              "Dictation and the hotkeys need an X11 session. Log out and log in again with X11 (Xorg).");
}

TEST_F(OnboardingViewModelTest, AModelThatIsGoneIgnoresLateAnswers)
{
    // Undetermined, so that the request below stays open until the fake answers.
    microphone->status = MicrophonePermission::Status::NotDetermined;
    auto model = makeModel();
    model->requestMicrophonePermission();
    model->requestAccessibilityPermission();
    // Destroyed with the browser look-up, the microphone request and the accessibility request all
    // outstanding; each answer below comes too late.
    model.reset();
    browser->answer(DefaultBrowser::Browser{"com.google.Chrome", {}});
    microphone->answer(true);
    QCoreApplication::processEvents();
    // Runs whatever timers the requests may have left for the next 70 virtual seconds. The test
    // passes if nothing reaches into the destroyed model.
    scheduler->advance(70'000);
    SUCCEED();
}

} // namespace
