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
// then each Tab says the control reached.
TEST_F(ScreenReaderTest, SignInScreenByTab)
{
    waitUntilReady();
    ASSERT_TRUE(shows(Screen::SignIn));
    EXPECT_TRUE(reader->hears("Email", opened)) << "as the window opened";

    auto* login = host->findObject<LoginView>(QStringLiteral("loginViewModel"));
    ASSERT_TRUE(login);
    login->setEmail(QStringLiteral("ada@example.org"));
    EXPECT_TRUE(tabToHear("Continue push button"));
    EXPECT_TRUE(tabToHear("Email", {XK_Shift_L, XK_Tab}));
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
