// What a blind user hears of the floating panels: the program, signed in, runs beside a terminal
// the user works in, and Orca, the desktop's screen reader, listens to it. The panels never take
// the focus from the terminal; what they say must reach the user all the same.
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "foundation/UserDefaults.h"
#include "models/DictationHistoryItem.h"
#include "platform/XTestInjector.h"
#include "services/DictationStore.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibilityEvents.h"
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
        keepFullHistory();
        ASSERT_NO_FATAL_FAILURE(launch(program));
        ASSERT_TRUE(program.waitForLine("[Hotkey] Cmd+E: registered")) << log();
        const QString address = AccessibilityBus::forThisProgram().address();
        const qint64 pid = program.process.processId();
        std::optional<QList<AccessibleNode>> tree;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (tree = walkAccessibleTree(address, pid)) && !tree->isEmpty(); }, 20000))
            << "the program is not on the accessibility bus";
        programService = tree->constFirst().service;
        // Started after the program, the terminal is the window in front, with a word selected.
        terminal.emplace(QStringLiteral("xterm"));
        ASSERT_TRUE(terminal->isReady());
        terminal->focus();
        ASSERT_TRUE(terminal->selectWord());
        reader.emplace();
        ASSERT_TRUE(reader->isOn()) << qPrintable(reader->diagnostics());
    }
    void TearDown() override
    {
        reader.reset();
        SignedInProgramFixture::TearDown();
    }

    // A user of some weeks: the history holds as many dictations as it keeps, all of today.
    void keepFullHistory()
    {
        QList<DictationHistoryItem> items;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < DictationStore::maxItems; ++i) {
            const QString text = QStringLiteral("Dictation number %1 about the week's plans.").arg(i);
            items.append({QUuid::createUuid(), text, text, now.addSecs(-60 * (i + 1)), {}, 1500, {}, {}});
        }
        UserDefaults(defaultsPath()).setData(DictationStore::storageKey(userId), DictationHistoryItem::storedForm(items));
    }

    std::string log() { return program.logLines().join('\n').toStdString(); }
    // Waits for a line of the program's log that starts with `start`.
    bool logs(const QString& start)
    {
        return QTest::qWaitFor([&] {
            const QStringList lines = program.logLines();
            return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.startsWith(start); });
        }, 60000);
    }
    // Right Ctrl held as a person taps it: starts a hands-free recording, or ends it.
    void tapDictationKey() { keys.hold({XK_Control_R}, 150); }
    // The utterances from `from` on that hold `words`.
    qsizetype timesHeard(const QString& words, qsizetype from) const
    {
        return reader->heard().mid(from).filter(words).size();
    }
    // Waits to hear `words` from `from` on; a failure also shows the program's log.
    ::testing::AssertionResult hears(const QString& words, qsizetype from)
    {
        ::testing::AssertionResult heard = reader->hears(words, from);
        if (!heard)
            heard << "\n" << log();
        return heard;
    }

    RunningInstance program{environment()};
    QString programService;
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

// A user with a full history dictates while the keyboard stays with the terminal. The HUD says
// each step as it shows; the program reports the new row and the HUD, not every row again, so
// the screen reader keeps up. Then the backend stops answering: the next dictation's error is
// said once, the moment it shows, and the recording after it is said as such, with nothing stray.
TEST_F(PanelsScreenReaderTest, DictationsOverAFullHistoryAreSaidStepByStep)
{
    AccessibilityEvents events(AccessibilityBus::forThisProgram().address());
    ASSERT_TRUE(events.isListening());
    ASSERT_TRUE(events.catchUpWith(programService));
    events.clear();
    const qsizetype road = reader->mark();

    qsizetype from = reader->mark();
    tapDictationKey();
    ASSERT_TRUE(logs("[Dictation] Recording started (mode: handsFree)")) << log();
    EXPECT_TRUE(hears(QStringLiteral("Recording"), from));
    // A second of speech.
    QTest::qWait(1000);
    from = reader->mark();
    tapDictationKey();
    ASSERT_TRUE(logs("[Dictation] Success (")) << log();
    ASSERT_TRUE(logs("[DictationStore] Saved 100 items")) << log();
    EXPECT_TRUE(hears(QStringLiteral("Done"), from));

    ASSERT_TRUE(events.catchUpWith(programService));
    const QMap<QString, int> sent = events.counts(programService);
    RecordProperty("events", AccessibilityEvents::describe(sent).toStdString());
    // About 1,400 when every row's buttons were reported anew.
    EXPECT_LT(events.total(programService), 150) << qPrintable(AccessibilityEvents::describe(sent));
    EXPECT_TRUE(events.misshapen().isEmpty()) << qPrintable(events.misshapen().join(u'\n'));

    ASSERT_TRUE(backend.stop());
    const qsizetype failing = reader->mark();
    tapDictationKey();
    ASSERT_TRUE(logs("[Dictation] Recording started (mode: handsFree)")) << log();
    QTest::qWait(1000);
    tapDictationKey();
    EXPECT_TRUE(hears(QStringLiteral("Connection refused"), failing));
    EXPECT_TRUE(hears(QStringLiteral("Something went wrong"), failing));

    // The next recording: what was said of the error before it was said once. Escape then
    // cancels it.
    const qsizetype next = reader->mark();
    tapDictationKey();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.logLines().filter("[Dictation] Recording started").size() == 3; }, 60000)) << log();
    EXPECT_TRUE(hears(QStringLiteral("Recording"), next));
    EXPECT_EQ(timesHeard(QStringLiteral("Connection refused"), failing), 1) << qPrintable(reader->heardSince(failing));
    from = reader->mark();
    keys.hold({XK_Escape}, 150);
    EXPECT_TRUE(hears(QStringLiteral("Cancelled"), from));

    const QStringList said = reader->heard().mid(road);
    EXPECT_FALSE(said.contains(QStringLiteral("notification."))) << qPrintable(reader->heardSince(road));
    EXPECT_FALSE(reader->debugFileHolds("FLOOD")) << "Orca dropped events";
}

} // namespace
