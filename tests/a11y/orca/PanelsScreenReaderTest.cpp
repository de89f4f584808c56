// What a blind user hears of the floating panels: the program, signed in, runs beside a terminal
// the user works in, and Orca, the desktop's screen reader, listens to it. The panels never take
// the focus from the terminal; what they say must reach the user all the same.
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/XTestInjector.h"
#include "platform/linux/AtSpiBrowserDocument.h"
#include "platform/linux/XcbConnection.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibleTree.h"
#include "support/BrowserProcess.h"
#include "support/ParagraphPage.h"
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

// Super+E over Firefox and Chromium while the reader runs, with a paragraph highlighted in the
// page after another window took the selection: the program reads the page's address and the
// paragraph where the browser shows them to the reader, and sends the browser no key. So the
// reader says nothing of a visit to the address bar or of a copy, and the user's clipboard stays
// theirs, untouched.
TEST_F(PanelsScreenReaderTest, SuperEOverABrowserReadsItsPageWithoutAKey)
{
    const ParagraphPage page(backend);
    // Long before the look: the reader says so when the clipboard changes.
    QGuiApplication::clipboard()->setText(QStringLiteral("copied earlier"));
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->ownsClipboard(); }, 10000));
    const XcbConnection x11;
    const auto clipboardOwner = [&] { return x11.selectionOwner(x11.atom("CLIPBOARD")); };
    for (const BrowserProcess::Kind kind : {BrowserProcess::Kind::FirefoxEsr, BrowserProcess::Kind::Chromium}) {
        SCOPED_TRACE(kind == BrowserProcess::Kind::FirefoxEsr ? "Firefox ESR" : "Chromium");
        BrowserProcess browser(kind, page.url);
        ASSERT_TRUE(browser.isReady());
        ASSERT_TRUE(page.highlight());
        // Another window takes the selection, as the terminal's word took it before.
        QGuiApplication::clipboard()->setText(QStringLiteral("a word elsewhere"), QClipboard::Selection);
        ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->ownsSelection(); }, 10000));
        browser.focus();
        // The browser shows its highlight on the bus a moment after the clicks, later on a busy
        // machine, as it does to the reader.
        AtSpiBrowserDocument shown;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto now = shown.read(browser.processId(), QDeadlineTimer(5000));
                return now && now->highlighted.value_or(QString()).trimmed() == page.paragraph;
            },
            30000));

        const auto ownerBefore = clipboardOwner();
        const QString clipboardBefore = QGuiApplication::clipboard()->text();
        const qsizetype from = reader->mark();
        const qsizetype logFrom = program.logLines().size();
        keys.hold({XK_Super_L, XK_e}, 150);
        ASSERT_TRUE(hears(QStringLiteral("Kelvora Actions"), from));
        const QStringList lines = program.logLines().mid(logFrom);
        EXPECT_TRUE(lines.contains("[ContextDetection] Read the page on the accessibility bus")) << log();
        EXPECT_TRUE(lines.contains("[ContextDetection] Browser URL result: " + page.url.toString())) << log();
        // Chromium builds its page's objects for the bus only once something asks for them, and
        // then reports a highlight made before that only now and then: the highlight is checked
        // where the browser reports it steadily.
        if (kind == BrowserProcess::Kind::FirefoxEsr) {
            EXPECT_TRUE(lines.contains("[ContextDetection] Has selected text: " + page.paragraph.left(50) + "..."))
                << log();
        }
        const QString heard = reader->heardSince(from);
        for (const char* probeSpeech : {"Copied selection", "escape", "left control", "Navigation", "Address"})
            EXPECT_FALSE(heard.contains(QLatin1String(probeSpeech), Qt::CaseInsensitive)) << qPrintable(heard);
        EXPECT_EQ(clipboardOwner(), ownerBefore);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), clipboardBefore);
        EXPECT_TRUE(QGuiApplication::clipboard()->ownsSelection());
        keys.hold({XK_Super_L, XK_e}, 150);
    }
}

} // namespace

