// What a blind user hears of the onboarding's practice dictation: the program itself, signed in
// for the first time, with Orca listening while the user dictates on the practice page.
#include <QJsonObject>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/XTestInjector.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibleTree.h"
#include "support/RunningWindowManager.h"
#include "support/ScreenReader.h"
#include "support/SignedInProgram.h"

namespace {

class OnboardingScreenReaderTest : public SignedInProgramFixture {
protected:
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        SignedInProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A new user: the onboarding comes first.
        UserDefaults(defaultsPath()).setBool("hasCompletedOnboarding_" + userId, false);
        ASSERT_TRUE(windowManager.started());
        reader.emplace();
        ASSERT_TRUE(reader->isOn()) << qPrintable(reader->diagnostics());
        ASSERT_NO_FATAL_FAILURE(launch(program));
    }
    void TearDown() override
    {
        reader.reset();
        SignedInProgramFixture::TearDown();
    }

    std::string log() { return program.logLines().join('\n').toStdString(); }
    // The shown push button named `name` of the program's window, once there.
    std::optional<AccessibleNode> button(const QString& name)
    {
        std::optional<AccessibleNode> found;
        (void)QTest::qWaitFor([&] {
            const auto tree = walkAccessibleTree(AccessibilityBus::forThisProgram().address(), program.process.processId());
            for (const AccessibleNode& node : tree.value_or(QList<AccessibleNode>())) {
                if (node.role == QLatin1String("push button") && node.name == name)
                    found = node;
            }
            return found.has_value();
        }, 30000);
        return found;
    }

    // From the browser page, Back as switch access presses it: the practice page, with the
    // keyboard on its Continue.
    void backToThePractice()
    {
        const qsizetype from = reader->mark();
        const std::optional<AccessibleNode> back = button(QStringLiteral("Back"));
        ASSERT_TRUE(back);
        ASSERT_TRUE(doFirstAction(AccessibilityBus::forThisProgram().address(), *back));
        ASSERT_TRUE(button(QStringLiteral("Skip practice"))) << log();
        ASSERT_TRUE(reader->hears(QStringLiteral("Continue push button"), from));
    }

    RunningWindowManager windowManager;
    RunningInstance program{environment()};
    std::optional<ScreenReader> reader;
    XTestInjector keys;
};

// The practice page, reached back from the browser page the flow moved on to by itself (only
// where it ends up is said on the way): the recording is said as it starts, and the transcript
// with the praise as it arrives, though the keyboard stays on the page's buttons; once, not
// again each time the page comes back.
TEST_F(OnboardingScreenReaderTest, ThePracticeSaysTheRecordingTheTranscriptAndThePraise)
{
    const QString transcript = QStringLiteral("The quick brown fox jumps over the lazy dog.");
    backend.script({{"method", "POST"}, {"path", "/api/dictation"}, {"status", 200},
                    {"body", QJsonObject{{"rawTranscript", transcript}, {"polishedText", transcript}, {"durationMs", 1500}}}});
    // Welcome, then the permissions, which this desktop grants: the flow runs on to the browser.
    ASSERT_TRUE(button(QStringLiteral("Continue")));
    qsizetype from = reader->mark();
    keys.hold({XK_Return}, 150);
    ASSERT_TRUE(button(QStringLiteral("Get Started"))) << log();
    EXPECT_TRUE(reader->hears(QStringLiteral("Get Started push button"), from));
    for (const char* passed : {"Enable Accessibility", "Try it out"})
        EXPECT_FALSE(reader->heardSince(from).contains(QLatin1String(passed))) << qPrintable(reader->heardSince(from));
    ASSERT_NO_FATAL_FAILURE(backToThePractice());

    from = reader->mark();
    keys.hold({XK_Control_R}, 150);
    ASSERT_TRUE(program.waitForLine("[Dictation] Recording started (mode: handsFree)")) << log();
    EXPECT_TRUE(reader->hears(QStringLiteral("Listening..."), from));
    QTest::qWait(1000);
    from = reader->mark();
    keys.hold({XK_Control_R}, 150);
    EXPECT_TRUE(reader->hears(transcript, from));
    EXPECT_TRUE(reader->hears(QStringLiteral("Nice! You're ready to go."), from));

    // On to the browser and back: the page shows its transcript still, and says it no more. A
    // Tab after it shows that the reader has said all that came before.
    from = reader->mark();
    keys.hold({XK_Return}, 150);
    ASSERT_TRUE(reader->hears(QStringLiteral("Get Started push button"), from));
    ASSERT_NO_FATAL_FAILURE(backToThePractice());
    const qsizetype tab = reader->mark();
    keys.hold({XK_Tab}, 150);
    EXPECT_TRUE(reader->hears(QStringLiteral("push button"), tab));
    EXPECT_FALSE(reader->heardSince(from).contains(transcript)) << qPrintable(reader->heardSince(from));
    EXPECT_FALSE(reader->heard().contains(QStringLiteral("notification."))) << qPrintable(reader->heardSince(0));
}

} // namespace
