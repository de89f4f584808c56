// What a blind user hears of the floating panels: the program, signed in, runs beside a terminal
// the user works in, and Orca, the desktop's screen reader, listens to it. The panels never take
// the focus from the terminal; what they say must reach the user all the same.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/XTestInjector.h"
#include "platform/linux/AtSpiBrowserDocument.h"
#include "platform/linux/XcbConnection.h"
#include "services/DictationStore.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibilityEvents.h"
#include "support/AccessibleTree.h"
#include "support/BrowserProcess.h"
#include "support/PacedMicrophone.h"
#include "support/ParagraphPage.h"
#include "support/ProcessWindows.h"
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
        // A microphone that hears the room as it is: a tone while its player runs, silence while
        // the test stops it.
        ASSERT_TRUE(microphone.isReady());
        UserDefaults(defaultsPath()).setString("selectedMicrophoneId", PacedMicrophone::id);
        ASSERT_NO_FATAL_FAILURE(launch(program));
        ASSERT_TRUE(program.waitForLine("[Hotkey] Cmd+E: registered")) << log();
        const QString address = AccessibilityBus::forThisProgram().address();
        const qint64 pid = program.process.processId();
        std::optional<QList<AccessibleNode>> tree;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (tree = walkAccessibleTree(address, pid)) && !tree->isEmpty(); }, 20000))
            << "the program is not on the accessibility bus";
        programService = tree->constFirst().service;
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

    // A user of some weeks: the history holds as many dictations as it keeps, all of today.
    void keepFullHistory()
    {
        QStringList texts;
        for (int i = 0; i < DictationStore::maxItems; ++i)
            texts.append(QStringLiteral("Dictation number %1 about the week's plans.").arg(i));
        keepHistory(texts);
    }

    std::string log() { return program.logLines().join('\n').toStdString(); }
    // Waits for the `count`th line of the program's log that starts with `start`.
    bool logs(const QString& start, qsizetype count = 1)
    {
        return QTest::qWaitFor([&] {
            const QStringList lines = program.logLines();
            return std::count_if(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.startsWith(start); }) >= count;
        }, 60000);
    }
    // Whether a look at the application in front has ended since line `from` of the log.
    bool lookEnded(qsizetype from)
    {
        return !program.logLines().mid(from).filter(QStringLiteral("[ContextDetection] Final context type: ")).isEmpty();
    }
    // Nothing of a visit to a browser's address bar was said from `from` on.
    void expectNoProbeHeard(qsizetype from) const
    {
        const QString heard = reader->heardSince(from);
        for (const char* probeSpeech : {"Copied selection", "escape", "left control", "Navigation", "Address"})
            EXPECT_FALSE(heard.contains(QLatin1String(probeSpeech), Qt::CaseInsensitive)) << qPrintable(heard);
    }
    // Highlights the page's paragraph in `browser`, and then another window takes the selection,
    // as the terminal's word took it before; true once the browser, back in front, shows the
    // highlight on the accessibility bus, which it does a moment after the clicks, later on a
    // busy machine, as it does to the reader.
    static bool highlightThenSelectElsewhere(BrowserProcess& browser, const ParagraphPage& page)
    {
        if (!page.highlight())
            return false;
        QGuiApplication::clipboard()->setText(QStringLiteral("a word elsewhere"), QClipboard::Selection);
        if (!QTest::qWaitFor([] { return QGuiApplication::clipboard()->ownsSelection(); }, 10000))
            return false;
        browser.focus();
        AtSpiBrowserDocument shown;
        return QTest::qWaitFor(
            [&] {
                const auto now = shown.read(browser.processId(), QDeadlineTimer(5000));
                return now && now->highlighted.value_or(QString()).trimmed() == page.paragraph;
            },
            30000);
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

    PacedMicrophone microphone;
    RunningInstance program{environment()};
    QString programService;
    std::optional<TerminalJob> terminal;
    std::optional<ScreenReader> reader;
    XTestInjector keys;
};

// Super+E over a selection: the menu says where the keys are as it opens, and each Down or Up
// says the row Return would run now. Once a row ran and the menu went, nothing of it is said.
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
    from = reader->mark();
    keys.hold({XK_Up}, 150);
    ASSERT_TRUE(hears(QStringLiteral("Save this text"), from));

    AccessibilityEvents events(AccessibilityBus::forThisProgram().address());
    ASSERT_TRUE(events.isListening());
    const XcbConnection x11;
    const qint64 pid = program.process.processId();
    const auto menuShows = [&] { return shownWindowTitled(x11, pid, QStringLiteral("Kelvora Actions")) != XCB_NONE; };
    ASSERT_TRUE(menuShows());
    ASSERT_TRUE(events.catchUpWith(programService));
    events.clear();
    const qsizetype ran = reader->mark();
    keys.hold({XK_Return}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menuShows(); }, 10000));
    ASSERT_TRUE(events.catchUpWith(programService));
    EXPECT_EQ(events.counts(programService).value(QStringLiteral("Focus")), 0)
        << qPrintable(AccessibilityEvents::describe(events.counts(programService)));
    // The screen reader takes the program's events in the order they were sent: once it says the
    // dictation that starts next, it has said all it would of the menu.
    tapDictationKey();
    EXPECT_TRUE(hears(QStringLiteral("Recording"), ran));
    EXPECT_EQ(timesHeard(QStringLiteral("Open Kelvora"), ran), 0) << qPrintable(reader->heardSince(ran));
    const qsizetype cancelling = reader->mark();
    keys.hold({XK_Escape}, 150);
    EXPECT_TRUE(hears(QStringLiteral("Cancelled"), cancelling));
}

// Nothing selected in the terminal, nothing copied: the menu opens on its dimmed hint, which is
// said, and Down then says the one row there is to choose.
class NothingSelectedScreenReaderTest : public PanelsScreenReaderTest {
protected:
    void SetUp() override
    {
        // The clipboard outlives the tests of this session: an earlier test's copy would be offered.
        QGuiApplication::clipboard()->clear();
        PanelsScreenReaderTest::SetUp();
    }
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

// A user with a full history dictates while the keyboard stays with the terminal. The HUD says
// each step as it shows, once; the program reports the new row and the HUD, not every row again,
// so the screen reader keeps up. A microphone that hears nothing is said as the pill warns of it.
// A cancel names the key that undoes it, and that key brings the dictation back and pastes it.
// Then the backend stops answering: the next dictation's error is said once, the moment it shows,
// and the recording after it is said as such, with nothing stray.
TEST_F(PanelsScreenReaderTest, DictationsOverAFullHistoryAreSaidStepByStep)
{
    AccessibilityEvents events(AccessibilityBus::forThisProgram().address());
    ASSERT_TRUE(events.isListening());
    ASSERT_TRUE(events.catchUpWith(programService));
    events.clear();
    const qsizetype road = reader->mark();

    // The microphone hears nothing until the pill warns of it.
    microphone.pause();
    qsizetype from = reader->mark();
    tapDictationKey();
    ASSERT_TRUE(logs("[Dictation] Recording started (mode: handsFree)")) << log();
    EXPECT_TRUE(hears(QStringLiteral("Recording"), from));
    EXPECT_TRUE(hears(QStringLiteral("No audio detected"), from));
    EXPECT_TRUE(hears(QStringLiteral("Check if your mic is muted or working."), from));
    microphone.resume();
    // A second of speech.
    QTest::qWait(1000);
    const qsizetype first = reader->mark();
    tapDictationKey();
    ASSERT_TRUE(logs("[Dictation] Success (")) << log();
    ASSERT_TRUE(logs("[DictationStore] Saved 100 items")) << log();
    EXPECT_TRUE(hears(QStringLiteral("Done"), first));

    ASSERT_TRUE(events.catchUpWith(programService));
    const QMap<QString, int> sent = events.counts(programService);
    RecordProperty("events", AccessibilityEvents::describe(sent).toStdString());
    // About 1,400 when every row's buttons were reported anew.
    EXPECT_LT(events.total(programService), 150) << qPrintable(AccessibilityEvents::describe(sent));
    EXPECT_TRUE(events.misshapen().isEmpty()) << qPrintable(events.misshapen().join(u'\n'));

    // Escape cancels the next recording; the key the pill names brings it back, and its words are
    // pasted into the terminal.
    from = reader->mark();
    tapDictationKey();
    ASSERT_TRUE(logs("[Dictation] Recording started (mode: handsFree)", 2)) << log();
    EXPECT_TRUE(hears(QStringLiteral("Recording"), from));
    // The screen reader takes the program's events in the order they were sent: what it would
    // say of the first dictation's end it has said by now.
    EXPECT_EQ(timesHeard(QStringLiteral("Done"), first), 1) << qPrintable(reader->heardSince(first));
    EXPECT_EQ(timesHeard(QStringLiteral("No audio detected"), road), 1) << qPrintable(reader->heardSince(road));
    QTest::qWait(1000);
    from = reader->mark();
    keys.hold({XK_Escape}, 150);
    EXPECT_TRUE(hears(QStringLiteral("Cancelled"), from));
    EXPECT_TRUE(hears(QStringLiteral("Press Super+Z to undo."), from));
    const QByteArray typed = terminal->input();
    const qsizetype undone = reader->mark();
    keys.hold({XK_Super_L, XK_z}, 150);
    ASSERT_TRUE(logs("[Dictation] Undo - resuming transcription")) << log();
    ASSERT_TRUE(logs("[Dictation] Success (", 2)) << log();
    EXPECT_TRUE(hears(QStringLiteral("Done"), undone));
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal->input().mid(typed.size()).contains("This is a dictation of"); }, 10000))
        << terminal->input().toStdString();

    ASSERT_TRUE(backend.stop());
    const qsizetype failing = reader->mark();
    tapDictationKey();
    ASSERT_TRUE(logs("[Dictation] Recording started (mode: handsFree)", 3)) << log();
    EXPECT_EQ(timesHeard(QStringLiteral("Done"), undone), 1) << qPrintable(reader->heardSince(undone));
    QTest::qWait(1000);
    tapDictationKey();
    EXPECT_TRUE(hears(QStringLiteral("Connection refused"), failing));
    EXPECT_TRUE(hears(QStringLiteral("Something went wrong"), failing));

    // The next recording: what was said of the error before it was said once. Escape then
    // cancels it.
    const qsizetype next = reader->mark();
    tapDictationKey();
    ASSERT_TRUE(logs("[Dictation] Recording started", 4)) << log();
    EXPECT_TRUE(hears(QStringLiteral("Recording"), next));
    EXPECT_EQ(timesHeard(QStringLiteral("Connection refused"), failing), 1) << qPrintable(reader->heardSince(failing));
    from = reader->mark();
    keys.hold({XK_Escape}, 150);
    EXPECT_TRUE(hears(QStringLiteral("Cancelled"), from));

    const QStringList said = reader->heard().mid(road);
    EXPECT_FALSE(said.contains(QStringLiteral("notification."))) << qPrintable(reader->heardSince(road));
    EXPECT_FALSE(reader->debugFileHolds("FLOOD")) << "Orca dropped events";
}

// Super+E over Firefox while the reader runs, with a paragraph highlighted in the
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
        ASSERT_TRUE(highlightThenSelectElsewhere(browser, page));

        const auto ownerBefore = clipboardOwner();
        const QString clipboardBefore = QGuiApplication::clipboard()->text();
        const qsizetype from = reader->mark();
        const qsizetype logFrom = program.logLines().size();
        keys.hold({XK_Super_L, XK_e}, 150);
        ASSERT_TRUE(hears(QStringLiteral("Kelvora Actions"), from));
        const QStringList lines = program.logLines().mid(logFrom);
        EXPECT_TRUE(lines.contains("[ContextDetection] Read the page on the accessibility bus")) << log();
        EXPECT_TRUE(lines.contains("[ContextDetection] Browser URL result: " + page.url.toString())) << log();
        // In Chromium the reader reads a freshly loaded page aloud and, as the keyboard comes back
        // to the page after the shortcut, now and then moves the caret to where it reads, which
        // takes the highlight away before anyone can read it: the highlight is checked where the
        // browser keeps it.
        if (kind == BrowserProcess::Kind::FirefoxEsr) {
            EXPECT_TRUE(lines.contains("[ContextDetection] Has selected text: " + page.paragraph.left(50) + "..."))
                << log();
        }
        expectNoProbeHeard(from);
        EXPECT_EQ(clipboardOwner(), ownerBefore);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), clipboardBefore);
        EXPECT_TRUE(QGuiApplication::clipboard()->ownsSelection());

        // The press that closes the menu looks at the page again while the menu holds the
        // keyboard, which the browser's window then no longer has: still without a key, which
        // would go to the menu (its Escape would close it, and the look open it again).
        const qsizetype closing = reader->mark();
        const qsizetype closeLogFrom = program.logLines().size();
        keys.hold({XK_Super_L, XK_e}, 150);
        ASSERT_TRUE(QTest::qWaitFor([&] { return lookEnded(closeLogFrom); }, 60000)) << log();
        EXPECT_TRUE(program.logLines().mid(closeLogFrom).contains("[ContextDetection] Read the page on the accessibility bus"))
            << log();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return shownWindowTitled(x11, program.process.processId(), "Kelvora Actions") == XCB_NONE; }, 10000));
        expectNoProbeHeard(closing);
    }
}

// Super+Shift+E over a browser while the reader runs, with a paragraph highlighted in the page
// after another window took the selection: the program reads the paragraph aloud as the browser
// shows it to the reader, and sends the browser no key. So the reader says nothing of a copy, and
// the user's clipboard, a text with a picture, stays theirs, untouched.
TEST_F(PanelsScreenReaderTest, SuperShiftEOverABrowserReadsItsHighlightWithoutAKey)
{
    const ParagraphPage page(backend);
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    auto* copied = new QMimeData;
    copied->setText(QStringLiteral("copied earlier"));
    copied->setImageData(picture);
    QGuiApplication::clipboard()->setMimeData(copied);
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->ownsClipboard(); }, 10000));
    const XcbConnection x11;
    const std::optional<xcb_window_t> clipboardOwner = x11.selectionOwner(x11.atom("CLIPBOARD"));
    for (const BrowserProcess::Kind kind : {BrowserProcess::Kind::FirefoxEsr, BrowserProcess::Kind::Chromium}) {
        SCOPED_TRACE(kind == BrowserProcess::Kind::FirefoxEsr ? "Firefox ESR" : "Chromium");
        BrowserProcess browser(kind, page.url);
        ASSERT_TRUE(browser.isReady());
        ASSERT_TRUE(highlightThenSelectElsewhere(browser, page));

        const qsizetype from = reader->mark();
        const qsizetype logFrom = program.logLines().size();
        keys.hold({XK_Super_L, XK_Shift_L, XK_e}, 150);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return program.logLines().mid(logFrom).contains("[InstantTTS] Playing chunk 1/1"); }, 60000))
            << log();
        const QStringList lines = program.logLines().mid(logFrom);
        EXPECT_TRUE(lines.contains("[Accessibility] Got selected text via AX: " + page.paragraph.left(50) + "..."))
            << log();
        EXPECT_TRUE(lines.contains("[Hotkey] Captured selected text: " + page.paragraph.left(50) + "...")) << log();
        EXPECT_TRUE(lines.filter("clipboard").isEmpty()) << log();
        expectNoProbeHeard(from);
        EXPECT_EQ(x11.selectionOwner(x11.atom("CLIPBOARD")), clipboardOwner);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copied earlier"));
        EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
    }
}

} // namespace
