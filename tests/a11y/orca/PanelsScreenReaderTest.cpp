// What a blind user hears of the floating panels: the program, signed in, runs beside a terminal
// the user works in, and Orca, the desktop's screen reader, listens to it. The panels never take
// the focus from the terminal; what they say must reach the user all the same.
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/XTestInjector.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibleTree.h"
#include "support/ScreenReader.h"
#include "support/SignedInProgram.h"
#include "support/TerminalJob.h"

namespace {

class PanelsScreenReaderTest : public SignedInProgramFixture {
protected:
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        SignedInProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(launch(program));
        ASSERT_TRUE(program.waitForLine("[Hotkey] Cmd+E: registered")) << log();
        const QString address = AccessibilityBus::forThisProgram().address();
        const qint64 pid = program.process.processId();
        ASSERT_TRUE(QTest::qWaitFor([&] { return walkAccessibleTree(address, pid).has_value(); }, 20000))
            << "the program is not on the accessibility bus";
        // Started after the program, the terminal is the window in front, with a word selected
        // unless the test says otherwise.
        terminal.emplace(QStringLiteral("xterm"));
        ASSERT_TRUE(terminal->isReady());
        terminal->focus();
        if (selectsAWord())
            ASSERT_TRUE(terminal->selectWord());
        reader.emplace();
        ASSERT_TRUE(reader->isOn()) << qPrintable(reader->diagnostics());
    }
    void TearDown() override
    {
        reader.reset();
        SignedInProgramFixture::TearDown();
    }

    // Whether a word of the terminal is selected as the test begins.
    virtual bool selectsAWord() const { return true; }
    std::string log() { return program.logLines().join('\n').toStdString(); }
    // Waits to hear `words` from `from` on; a failure also shows the program's log.
    ::testing::AssertionResult hears(const QString& words, qsizetype from)
    {
        ::testing::AssertionResult heard = reader->hears(words, from);
        if (!heard)
            heard << "\n" << log();
        return heard;
    }

    RunningInstance program{environment()};
    std::optional<TerminalJob> terminal;
    std::optional<ScreenReader> reader;
    XTestInjector keys;
};

// Super+E over a selection: the menu says where the keys are as it opens, and each Down says
// the row Return would run now.
TEST_F(PanelsScreenReaderTest, TheMenuSaysTheRowReturnRuns)
{
    qsizetype from = reader->mark();
    keys.hold({XK_Super_L, XK_e}, 150);
    ASSERT_TRUE(hears(QStringLiteral("Read selected text aloud"), from));
    from = reader->mark();
    keys.hold({XK_Down}, 150);
    EXPECT_TRUE(hears(QStringLiteral("Save this text"), from));
    from = reader->mark();
    keys.hold({XK_Down}, 150);
    EXPECT_TRUE(hears(QStringLiteral("Open Kelvora"), from));
    keys.hold({XK_Escape}, 150);
}

// Nothing selected in the terminal, nothing copied: the menu opens on its dimmed hint, which is
// said, and Down then says the one row there is to choose.
class NothingSelectedScreenReaderTest : public PanelsScreenReaderTest {
protected:
    bool selectsAWord() const override { return false; }
};

TEST_F(NothingSelectedScreenReaderTest, TheMenuSaysItsHintThenItsRow)
{
    qsizetype from = reader->mark();
    keys.hold({XK_Super_L, XK_e}, 150);
    ASSERT_TRUE(hears(QStringLiteral("Select text or open a webpage"), from));
    from = reader->mark();
    keys.hold({XK_Down}, 150);
    EXPECT_TRUE(hears(QStringLiteral("Open Kelvora"), from));
    keys.hold({XK_Escape}, 150);
}

// The backend stops answering while the user dictates: the error the HUD shows is said as it
// appears, though the keyboard stays with the terminal.
TEST_F(PanelsScreenReaderTest, AHudErrorIsSaidAsItAppears)
{
    ASSERT_TRUE(backend.stop());
    const qsizetype from = reader->mark();
    keys.hold({XK_Control_R}, 150);
    ASSERT_TRUE(program.waitForLine("[Dictation] Recording started (mode: handsFree)")) << log();
    QTest::qWait(1000);
    keys.hold({XK_Control_R}, 150);
    EXPECT_TRUE(hears(QStringLiteral("Connection refused"), from));
    EXPECT_TRUE(hears(QStringLiteral("Something went wrong"), from));
}

} // namespace
