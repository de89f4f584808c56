// What a blind user hears from the first sign-in to the signed-in window, and when a signed-in
// user starts the program again: Orca on the test session, the real program on the local backend
// under a window manager, every step taken by the keys a person presses. Each window, step and
// page that comes up must say where the user is and which control has the keyboard.
#include <QTemporaryDir>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/XTestInjector.h"
#include "services/APIService.h"
#include "support/AccessibilityBus.h"
#include "support/RunningWindowManager.h"
#include "support/ScreenReader.h"
#include "support/SignedInProgram.h"

namespace {

// Orca and a window manager on the session; `program` is started by the test.
class ScreenReaderRoad {
protected:
    // Holds `chord` as a person does and returns once the reader has said each of `words`.
    ::testing::AssertionResult keysToHear(const QList<xcb_keysym_t>& chord, const QStringList& words)
    {
        const qsizetype from = reader->mark();
        keys.hold(chord, 150);
        return hearsAll(words, from);
    }
    // Holds `chord` again and again, each time until the reader has said where the keyboard went,
    // until it has said `words`; at most `most` times.
    ::testing::AssertionResult strokesToHear(const QList<xcb_keysym_t>& chord, const QString& words, int most = 20)
    {
        const qsizetype start = reader->mark();
        for (int i = 0; i < most; ++i) {
            const qsizetype from = reader->mark();
            keys.hold(chord, 150);
            // Orca echoes the keys first; the control reached comes after.
            static const QStringList echoes{"tab", "left shift", "shift", "space", "return", "escape"};
            const bool moved = QTest::qWaitFor([&] {
                const QStringList said = reader->heard().mid(from);
                return std::any_of(said.cbegin(), said.cend(), [&](const QString& line) {
                    return !echoes.contains(line.toLower()) || line.contains(words);
                });
            }, 15000);
            if (reader->heard().mid(from).join(u'|').contains(words))
                return ::testing::AssertionSuccess();
            if (!moved)
                break;
        }
        return ::testing::AssertionFailure() << "\"" << qPrintable(words) << "\" was not heard; heard "
                                             << qPrintable(reader->heardSince(start));
    }
    // Whether the reader has said each of `words` from `from` on; a failure shows the program's log.
    ::testing::AssertionResult hearsAll(const QStringList& words, qsizetype from)
    {
        for (const QString& said : words) {
            if (::testing::AssertionResult heard = reader->hears(said, from); !heard)
                return heard << "\nprogram:\n" << qPrintable(program->logLines().join(u'\n'));
        }
        return ::testing::AssertionSuccess();
    }
    // Types `text` a key at a time, each held as a finger holds it.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            QList<xcb_keysym_t> chord;
            if (c == u'@')
                chord = {XK_Shift_L, XK_2};
            else
                chord = {xcb_keysym_t(c.unicode())};
            keys.hold(chord, 100);
        }
    }

    RunningWindowManager windowManager;
    std::unique_ptr<ScreenReader> reader;
    std::unique_ptr<RunningInstance> program;
    XTestInjector keys;
};

// A new user at the local backend, with nothing stored.
class NewUserScreenReaderTest : public ::testing::Test, public ScreenReaderRoad {
protected:
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        ASSERT_TRUE(windowManager.started());
        ASSERT_FALSE(backend.baseUrl().isEmpty());
        reader = std::make_unique<ScreenReader>();
        ASSERT_TRUE(reader->isOn()) << qPrintable(reader->diagnostics());
        program = std::make_unique<RunningInstance>(backendEnvironment(home, backend));
    }
    // The session the program stored goes with the test.
    void TearDown() override
    {
        program.reset();
        finish(programKeychain.remove(AuthClient::sessionKey));
    }

    DevBackend backend;
    QTemporaryDir home;
    KeychainSecretStore programKeychain{SupabaseService::keychainService};
};

// Sign-in, the code, the onboarding's pages forth and back, and Home: each says itself and the
// control the keyboard is on. A field says what was typed in it, never its placeholder.
TEST_F(NewUserScreenReaderTest, EachStepAndPageSaysWhereTheKeyboardIs)
{
    qsizetype from = reader->mark();
    ASSERT_TRUE(program->start());
    ASSERT_TRUE(hearsAll({"Kelvora frame", "Email text"}, from)) << "as the sign-in window opened";
    type(QStringLiteral("bob@example.net"));
    ASSERT_TRUE(keysToHear({XK_Tab}, {"Continue push button"}));

    from = reader->mark();
    keys.hold({XK_Shift_L, XK_Tab}, 150);
    ASSERT_TRUE(hearsAll({"Email text", "bob@example.net"}, from));
    // The code step says what the user must type and where the code went.
    ASSERT_TRUE(keysToHear({XK_Return}, {"Verification code text", "Enter code sent to bob@example.net"}));
    EXPECT_FALSE(reader->heard().mid(from).join(u'|').contains(QStringLiteral("you@example.com")))
        << "the placeholder was said over the address typed: " << qPrintable(reader->heardSince(from));

    // The sixth digit signs in: the onboarding's first page says itself and its button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.lastSignInCode().isEmpty(); }, 20000));
    from = reader->mark();
    type(backend.lastSignInCode());
    ASSERT_TRUE(hearsAll({"Welcome to Kelvora panel", "Continue push button"}, from));

    // Continue: the pages whose permission is given already pass on by themselves, up to the
    // browser's, which alone is said.
    from = reader->mark();
    ASSERT_TRUE(keysToHear({XK_Return}, {"Connect", "panel", "Get Started push button"}));
    for (const char* passed : {"Enable Accessibility", "Try it out"})
        EXPECT_FALSE(reader->heardSince(from).contains(QLatin1String(passed))) << qPrintable(reader->heardSince(from));
    ASSERT_TRUE(keysToHear({XK_Shift_L, XK_Tab}, {"Skip push button"}));
    ASSERT_TRUE(keysToHear({XK_Shift_L, XK_Tab}, {"Back push button"}));
    ASSERT_TRUE(keysToHear({XK_space}, {"Try it out panel", "Continue push button"}));
    ASSERT_TRUE(keysToHear({XK_Return}, {"Get Started push button"}));
    // Get Started: the signed-in window has the keyboard on the page it shows.
    ASSERT_TRUE(keysToHear({XK_Return}, {"Home page tab"}));
}

// The program started by a signed-in user, past the onboarding.
class SignedInScreenReaderTest : public SignedInProgramFixture, public ScreenReaderRoad {
protected:
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        ASSERT_TRUE(windowManager.started());
        SignedInProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        reader = std::make_unique<ScreenReader>();
        ASSERT_TRUE(reader->isOn()) << qPrintable(reader->diagnostics());
        program = std::make_unique<RunningInstance>(environment());
    }
    void TearDown() override
    {
        program.reset();
        SignedInProgramFixture::TearDown();
    }
};

// The main window opens on Home with the keyboard on its page; Ctrl+, opens the settings on
// General with the keyboard on its tab; on "Your account" Tab reaches Sign Out, said with who is
// signed in, which stands beside it. On "Support", with no update checks to offer, the program's
// version is said with the first control after it.
TEST_F(SignedInScreenReaderTest, TheWindowsSayWhereTheKeyboardIsAndWhatStandsBesideIt)
{
    const qsizetype from = reader->mark();
    ASSERT_NO_FATAL_FAILURE(launch(*program));
    ASSERT_TRUE(hearsAll({"Kelvora frame", "Home page tab"}, from));

    ASSERT_TRUE(keysToHear({XK_Control_L, XK_comma}, {"Settings frame", "General page tab"}));
    ASSERT_TRUE(keysToHear({XK_Tab}, {"System page tab"}));
    ASSERT_TRUE(keysToHear({XK_Tab}, {"Data & Privacy page tab"}));
    ASSERT_TRUE(keysToHear({XK_Tab}, {"Your account page tab"}));
    keys.hold({XK_space}, 150);
    ASSERT_TRUE(keysToHear({XK_Tab}, {"Support page tab"}));
    ASSERT_TRUE(keysToHear({XK_Tab}, {"Close push button"}));
    ASSERT_TRUE(keysToHear({XK_Tab}, {"Sign Out push button", "ada@example.org"}));

    ASSERT_TRUE(keysToHear({XK_Shift_L, XK_Tab}, {"Close push button"}));
    ASSERT_TRUE(keysToHear({XK_Shift_L, XK_Tab}, {"Support page tab"}));
    keys.hold({XK_space}, 150);
    ASSERT_TRUE(keysToHear({XK_Tab}, {"Close push button"}));
    ASSERT_TRUE(keysToHear({XK_Tab}, {"push button", "Version "}));
}

// After an alert, the keyboard stays where the user is: Escape on the episode's delete alert goes
// back to "Delete episode", said. A dictation's buttons are said with their row.
TEST_F(SignedInScreenReaderTest, TheKeyboardStaysAfterAnAlertOrARowIsGone)
{
    keepHistory({QStringLiteral("Call the harbour"), QStringLiteral("Order more rope"), QStringLiteral("Check the tide table")});
    APIService api(network, *auth, backend.baseUrl());
    const TaskOutcome<ContentItem> source = finish(api.saveTextContent("Tides rise twice a day.", "Tides", "text", std::nullopt));
    ASSERT_TRUE(source.succeeded());
    ASSERT_TRUE(finish(api.createEpisode(QStringLiteral("Tides explained"), {source.value->id})).succeeded());
    const qsizetype from = reader->mark();
    ASSERT_NO_FATAL_FAILURE(launch(*program));
    ASSERT_TRUE(hearsAll({"Home page tab"}, from));

    ASSERT_TRUE(strokesToHear({XK_Tab}, QStringLiteral("Podcasts page tab")));
    keys.hold({XK_space}, 150);
    ASSERT_TRUE(strokesToHear({XK_Tab}, QStringLiteral("Tides explained")));
    ASSERT_TRUE(keysToHear({XK_Return}, {"Close push button"}));
    ASSERT_TRUE(strokesToHear({XK_Tab}, QStringLiteral("Delete episode push button")));
    ASSERT_TRUE(keysToHear({XK_space}, {"Delete Episode?", "Cancel push button"}));
    ASSERT_TRUE(keysToHear({XK_Escape}, {"Delete episode push button"}));
    ASSERT_TRUE(keysToHear({XK_Escape}, {"Tides explained"})) << "the sheet closes onto its episode";

    ASSERT_TRUE(strokesToHear({XK_Shift_L, XK_Tab}, QStringLiteral("Dictation page tab")));
    keys.hold({XK_space}, 150);
    ASSERT_TRUE(strokesToHear({XK_Tab}, QStringLiteral("Delete, Order more rope,")));
    // Space deletes the row from the keyboard, which goes on to the next row's Delete: said,
    // though the button the reader spoke of last went with its row, and so is the next key.
    ASSERT_TRUE(keysToHear({XK_space}, {"Delete, Check the tide table,"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->logLines().contains("[DictationStore] Saved 2 items"); }, 20000));
    ASSERT_TRUE(strokesToHear({XK_Shift_L, XK_Tab}, QStringLiteral("Storage location, Check the tide table,"), 1));
}

} // namespace
