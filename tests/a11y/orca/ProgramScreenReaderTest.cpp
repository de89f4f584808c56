// What a blind user hears of the program itself: Orca on the test session, the program started
// beside it as from the desktop, its windows opened and walked by the keys a person presses.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/XTestInjector.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibleTree.h"
#include "support/RunningInstance.h"
#include "support/RunningWindowManager.h"
#include "support/ScreenReader.h"

namespace {

class ProgramScreenReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        reader = std::make_unique<ScreenReader>();
        ASSERT_TRUE(reader->isOn()) << "Orca did not say it is on";
    }

    // Holds `chord` as a person does and returns once the reader has said each of `words`.
    ::testing::AssertionResult keysToHear(const QList<xcb_keysym_t>& chord, const QStringList& words)
    {
        const qsizetype from = reader->mark();
        keys.hold(chord, 150);
        for (const QString& said : words) {
            if (::testing::AssertionResult heard = reader->hears(said, from); !heard)
                return heard;
        }
        return ::testing::AssertionSuccess();
    }

    // The headings shown in the program `pid`'s windows, among them the settings page's title.
    static QStringList headings(qint64 pid)
    {
        QStringList names;
        for (const AccessibleNode& node :
             walkAccessibleTree(AccessibilityBus::forThisProgram().address(), pid).value_or(QList<AccessibleNode>())) {
            if (node.role == QLatin1String("heading"))
                names.append(node.name);
        }
        return names;
    }

    std::unique_ptr<ScreenReader> reader;
    XTestInjector keys;
};

// The program opens on the sign-in screen, which says where the keyboard is: the e-mail field.
// Ctrl+, brings the settings to the front on General, with the keyboard on that page's tab; Tab
// then goes through the tabs and the page, each "Change" saying what it changes and what is set.
// A tab chosen through the accessibility interface, as switch access chooses it, says its page.
// Ctrl+Q then ends the program cleanly, with the reader still holding what it read of every window.
TEST_F(ProgramScreenReaderTest, WindowsSayTheirFocusedControlAndTabSaysEachSettingWithItsValue)
{
    // A desktop's window manager gives each new window the keyboard, as the user sees it.
    RunningWindowManager windowManager;
    ASSERT_TRUE(windowManager.started());
    QTemporaryDir home;
    RunningInstance program(offlineAccessibleEnvironment(home));
    const qsizetype opened = reader->mark();
    ASSERT_TRUE(program.start());
    EXPECT_TRUE(reader->hears(QStringLiteral("Email"), opened)) << "as the sign-in window opened";

    ASSERT_TRUE(keysToHear({XK_Control_L, XK_comma}, {"General page tab"}));
    const QStringList stops[] = {{"System page tab"},
                                 {"Data & Privacy page tab"},
                                 {"Your account page tab"},
                                 {"Support page tab"},
                                 {"Close push button"},
                                 {"Change Keyboard shortcuts push button", "Hold Right Ctrl and speak."},
                                 {"Change Modes push button", "Default active"},
                                 {"Change Microphone push button", "Built-in Microphone"},
                                 {"Change Language push button", "languages"}};
    for (const QStringList& stop : stops)
        ASSERT_TRUE(keysToHear({XK_Tab}, stop));

    // Switch access chooses a tab by its first action: the page changes, and the reader says it.
    for (const QString& tab : {QStringLiteral("System"), QStringLiteral("Data & Privacy")}) {
        const qsizetype from = reader->mark();
        ASSERT_TRUE(doFirstActionOf(AccessibilityBus::forThisProgram().address(), program.process.processId(),
                                    QStringLiteral("page tab"), tab))
            << "no page tab " << qPrintable(tab) << " that takes its action";
        EXPECT_TRUE(reader->hears(tab + QStringLiteral(" page tab"), from));
        EXPECT_TRUE(QTest::qWaitFor([&] { return headings(program.process.processId()).contains(tab); }, 10000))
            << "the headings shown are " << headings(program.process.processId()).join(", ").toStdString();
    }

    keys.hold({XK_Control_L, XK_q}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.isRunning(); }, 20000)) << "Ctrl+Q did not end the program";
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit) << qPrintable(program.logLines().join(u'\n'));
    EXPECT_EQ(program.process.exitCode(), 0);
}

} // namespace
