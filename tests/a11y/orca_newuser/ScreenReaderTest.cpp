// What a blind user hears: the real screen reader (Orca) listening to the program's windows over
// the desktop's accessibility bus while a person's keys move through them.
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "support/AccessibilityBus.h"
#include "support/KeyStrokes.h"
#include "support/MainViewFixture.h"
#include "support/ScreenReader.h"
#include "views/LoginView.h"
#include "views/SheetHost.h"
#include "views/onboarding/OnboardingViewModel.h"

namespace {

class ScreenReaderTest : public MainViewFixture {
protected:
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        // Started once this program is on the bus, as a screen reader finds a running desktop.
        reader = std::make_unique<ScreenReader>();
        ASSERT_TRUE(reader->isOn()) << "Orca did not say it is on";
        // The window comes to the front once the reader listens.
        opened = reader->mark();
        ASSERT_NO_FATAL_FAILURE(MainViewFixture::SetUp());
        ASSERT_TRUE(activate(host->window));
    }
    void TearDown() override
    {
        // The reader goes first: its windows' events are then reported to no one.
        reader.reset();
        settings.reset();
        MainViewFixture::TearDown();
    }

    // Brings `window` to the front, as a click on it would.
    static bool activate(QWindow& window)
    {
        window.requestActivate();
        return QTest::qWaitForWindowActive(&window, 10000);
    }
    // Presses Tab as a person does and returns once the reader has said `words`.
    ::testing::AssertionResult tabToHear(const QString& words, QList<xcb_keysym_t> chord = {XK_Tab})
    {
        const qsizetype from = reader->mark();
        if (!keys.press(chord))
            return ::testing::AssertionFailure() << "the keys did not reach the window";
        return reader->hears(words, from);
    }

    QuickWindowHost* openSettings()
    {
        settings = settingsWindow();
        if (!settings->root() || !activate(settings->window))
            return nullptr;
        return settings.get();
    }
    std::unique_ptr<ScreenReader> reader;
    qsizetype opened = 0;
    std::unique_ptr<QuickWindowHost> settings;
    KeyStrokes keys;
};

// The sign-in screen by keys: the window says where the keyboard is as it comes to the front,
// then each Tab says the control reached. On the code step the hint that comes after 20 s is said
// as it shows, with its button, and once. Signed in, the onboarding's data-access sheet reads its
// sections as it opens, before the control that has the keyboard.
TEST_F(ScreenReaderTest, SignInByTabItsLateHintAndTheDataAccessSheet)
{
    waitUntilReady();
    ASSERT_TRUE(shows(Screen::SignIn));
    EXPECT_TRUE(reader->hears("Email", opened)) << "as the window opened";

    auto* login = host->findObject<LoginView>(QStringLiteral("loginViewModel"));
    ASSERT_TRUE(login);
    login->setEmail(QStringLiteral("ada@example.org"));
    EXPECT_TRUE(tabToHear("Continue push button"));
    EXPECT_TRUE(tabToHear("Email", {XK_Shift_L, XK_Tab}));

    ASSERT_TRUE(tabToHear("Verification code", {XK_Return}));
    qsizetype from = reader->mark();
    clock->advance(LoginView::slowEmailHintDelayMs);
    const QString hint = QStringLiteral("Emails can take a few minutes to arrive.");
    EXPECT_TRUE(reader->hears("notification " + hint, from));
    EXPECT_TRUE(reader->hears("Send a new code", from));
    // Tab goes on to the hint's button: by then the hint was said once, not again.
    EXPECT_TRUE(tabToHear("Send a new code push button"));
    EXPECT_EQ(reader->heard().mid(from).filter(hint).size(), 1) << qPrintable(reader->heardSince(from));

    ASSERT_FALSE(signIn().isEmpty());
    ASSERT_TRUE(shows(Screen::Onboarding));
    auto* onboarding = host->findObject<OnboardingViewModel>(QStringLiteral("onboardingViewModel"));
    ASSERT_TRUE(onboarding);
    onboarding->setCurrentStep(4);
    from = reader->mark();
    ASSERT_TRUE(host->click(QStringLiteral("securityInfoButton")));
    EXPECT_TRUE(reader->hears("How Browser Access Works dialog What does this permission do? When you press Super+E", from));
    EXPECT_TRUE(reader->hears("How do I revoke access?", from));
    EXPECT_TRUE(reader->hears("Close push button", from));
    auto* sheet = host->root()->findChild<SheetHost*>(QStringLiteral("securityInfoSheetHost"));
    ASSERT_TRUE(sheet);
    sheet->setPresented(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->window(); }, 10000));
}

// An alert says its title and its message, and opens on its default button: for "Delete All",
// Cancel, so that no stray key deletes anything.
TEST_F(ScreenReaderTest, AlertSaysTitleMessageAndDefaultButton)
{
    waitUntilReady();
    ASSERT_FALSE(signIn().isEmpty());
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(settings->click(QStringLiteral("tabRow_Data & Privacy")));
    const qsizetype from = reader->mark();
    ASSERT_TRUE(settings->click(QStringLiteral("deleteHistoryButton")));
    EXPECT_TRUE(reader->hears("Delete All Dictation History? dialog This will permanently delete all your dictation "
                              "transcripts and audio recordings from this device. This cannot be undone.", from));
    EXPECT_TRUE(reader->hears("Cancel push button", from));
}

} // namespace
