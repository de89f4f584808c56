#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMimeData>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include "app/AppDelegate.h"
#include "app/NotificationNames.h"
#include "foundation/NotificationCenter.h"
#include "panels/UniversalOverlayController.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbHotkeyRegistrar.h"
#include "services/AccessibilityService.h"
#include "support/BrowserProcess.h"
#include "support/DevBackend.h"
#include "support/FakeSoundPlayer.h"
#include "support/NotificationRecorder.h"
#include "support/ParagraphPage.h"
#include "support/TerminalJob.h"
#include "support/TextFieldProcess.h"
#include "XTestInjector.h"

namespace {

// The program's own hotkeys and services with xterm and rxvt-unicode in front, the stock
// terminals that bind neither Ctrl+Shift+C nor Ctrl+Shift+V.
class TerminalsX11Test : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        primary.clearContents();
        pasteboard.clearContents();
        delegate.setupGlobalHotkeys();
        ASSERT_TRUE(terminal.isReady());
        terminal.focus();
    }
    void TearDown() override { delegate.unregisterGlobalHotkeys(); }

    void hold(const QList<xcb_keysym_t>& keys) { HeldKeys person(keys, 200); }
    // Super+E opens the overlay and returns what it was opened with; a second Super+E closes it.
    AppContext overlayContext()
    {
        UniversalOverlayController& overlay = UniversalOverlayController::shared();
        hold({XK_Super_L, XK_e});
        EXPECT_TRUE(QTest::qWaitFor([&] { return overlay.isVisible(); }, 10000));
        const AppContext context = overlay.currentContext().value_or(AppContext{});
        hold({XK_Super_L, XK_e});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay.isVisible(); }, 10000));
        return context;
    }
    xcb_window_t primaryOwner() const
    {
        ReplyPointer<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            x11.get(), xcb_get_selection_owner(x11.get(), XCB_ATOM_PRIMARY), nullptr));
        return owner ? owner->owner : XCB_NONE;
    }
    void raise(xcb_window_t window) const
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x11.get(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        x11.sync();
    }
    bool primaryIs(const QString& text) const
    {
        return QGuiApplication::clipboard()->text(QClipboard::Selection) == text;
    }

    TerminalJob terminal{QString::fromLatin1(GetParam())};
    XcbConnection x11;
    ClipboardPasteboard pasteboard;
    ClipboardPasteboard primary{QClipboard::Selection};
    XcbHotkeyRegistrar hotkeys;
    FakeSoundPlayer sounds;
    NotificationCenter center;
    AppDelegate delegate{Desktop{pasteboard, hotkeys, sounds}, center, AppServices::shared()};
    NotificationRecorder reads{center, NotificationName::readSelectedText};
};

// The copy fallback sends these terminals no key at all: Ctrl+Shift+C would reach the job as ^C.
// So it is where the keys reach the terminal only by the pointer: a focused window that closed
// with no window manager to move the focus leaves it on the root window, or the focus follows
// the pointer.
TEST_P(TerminalsX11Test, HotkeysWithNothingSelectedLeaveTheJobRunning)
{
    const struct {
        const char* focus;
        xcb_window_t window;
    } cases[] = {
        {"on the terminal", terminal.window()},
        {"on the root window", x11.root()},
        {"following the pointer", XCB_INPUT_FOCUS_POINTER_ROOT},
    };
    XTestInjector person;
    QByteArray typed;
    for (const auto& where : cases) {
        SCOPED_TRACE(where.focus);
        person.moveTo(40, 30);
        xcb_set_input_focus(x11.get(), XCB_INPUT_FOCUS_POINTER_ROOT, where.window, XCB_CURRENT_TIME);
        x11.sync();
        const int beeps = sounds.beeps;
        hold({XK_Super_L, XK_Shift_L, XK_e});
        ASSERT_TRUE(QTest::qWaitFor([&] { return sounds.beeps == beeps + 1; }, 10000));
        EXPECT_TRUE(reads.posts.isEmpty());
        EXPECT_EQ(overlayContext().selectedText, std::nullopt);

        // The overlay had the keyboard; the window manager gives it back to the terminal, which
        // here is the test's to do, before the person types on.
        terminal.focus();
        person.tap(XK_o);
        person.tap(XK_k);
        typed += "ok";
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.input() == typed; }, 10000))
            << terminal.input().toStdString();
        ASSERT_TRUE(terminal.isRunning()) << terminal.howItEnded();
    }
}

// Text selected in the terminal is the selection only while the terminal is in front; in
// another window it is a selection left behind.
TEST_P(TerminalsX11Test, ASelectionInTheTerminalCountsOnlyWhileTheTerminalIsInFront)
{
    ASSERT_TRUE(terminal.selectWord());

    EXPECT_EQ(overlayContext().selectedText, TerminalJob::word);
    hold({XK_Super_L, XK_Shift_L, XK_e});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reads.posts.isEmpty(); }, 10000));
    EXPECT_EQ(reads.posts.first(), QVariantMap({{"text", TerminalJob::word}}));

    TextFieldProcess other;
    ASSERT_TRUE(other.isReady());
    EXPECT_EQ(overlayContext().selectedText, std::nullopt);
    hold({XK_Super_L, XK_Shift_L, XK_e});
    ASSERT_TRUE(QTest::qWaitFor([&] { return sounds.beeps == 1; }, 10000));
    EXPECT_EQ(reads.posts.size(), 1);
    EXPECT_TRUE(primaryIs(TerminalJob::word));
    EXPECT_TRUE(terminal.isRunning()) << terminal.howItEnded();
}

// A dictation's text reaches the job through Shift+Insert from PRIMARY. The clipboard keeps the
// text; PRIMARY, the user's selection, is given back once the terminal has read it.
TEST_P(TerminalsX11Test, ADictationReachesTheJobAndThePrimarySelectionIsGivenBack)
{
    const QString dictated = QStringLiteral("dictated words ✓");
    for (const bool selectedBefore : {false, true}) {
        SCOPED_TRACE(selectedBefore ? "a word selected before" : "nothing selected before");
        const QByteArray before = terminal.input();
        if (selectedBefore) {
            ASSERT_TRUE(terminal.selectWord());
        }
        {
            // The user is still on the dictation key when the paste is asked for.
            HeldKeys person({XK_Control_R}, 200);
            AccessibilityService::shared().pasteText(dictated);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.input() == before + dictated.toUtf8(); }, 10000))
            << terminal.input().toStdString();
        EXPECT_EQ(pasteboard.string(), dictated);
        if (selectedBefore)
            EXPECT_TRUE(QTest::qWaitFor([&] { return primaryIs(TerminalJob::word); }, 10000));
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return primaryOwner() == XCB_NONE; }, 10000));
        EXPECT_TRUE(terminal.isRunning()) << terminal.howItEnded();
    }
}

// The browsers' road is the same whichever terminal took PRIMARY: it is walked with xterm alone.
class HighlightedBrowserTextTest : public TerminalsX11Test {};

// A paragraph highlighted in Firefox or Chromium stays highlighted after a word selected in the
// terminal took PRIMARY. Back in the browser, the read hotkey reads the paragraph, copied from the
// browser once the hotkey is let go, and so do the overlay's looks before and after it, which
// visit the address bar and still read the page's address, also while a loaded machine holds the
// browser up. The user's clipboard and selection are theirs again.
TEST_P(HighlightedBrowserTextTest, AParagraphHighlightedInABrowserIsReadAfterTheTerminalTookPrimary)
{
    DevBackend backend;
    const ParagraphPage page(backend);
    const QString& paragraph = page.paragraph;
    // A loaded machine's browser may take longer than a user's to copy.
    AccessibilityService::shared().setCopyWaitLimit(5000);
    const auto restoreWait =
        qScopeGuard([] { AccessibilityService::shared().setCopyWaitLimit(AccessibilityService::copyWaitLimitMs); });

    for (const BrowserProcess::Kind kind : {BrowserProcess::Kind::FirefoxEsr, BrowserProcess::Kind::Chromium}) {
        SCOPED_TRACE(kind == BrowserProcess::Kind::FirefoxEsr ? "Firefox ESR" : "Chromium");
        BrowserProcess browser(kind, page.url);
        ASSERT_TRUE(browser.isReady());
        ASSERT_TRUE(page.highlight());
        raise(terminal.window());
        terminal.focus();
        ASSERT_TRUE(terminal.selectWord());
        browser.focus();
        auto* users = new QMimeData;
        users->setData("text/plain", "copied earlier");
        users->setData("text/html", "<b>copied</b> earlier");
        QGuiApplication::clipboard()->setMimeData(users, QClipboard::Clipboard);
        reads.posts.clear();

        const auto expectTheParagraphOnThePage = [&](const char* look) {
            browser.focus();
            const AppContext context = overlayContext();
            EXPECT_EQ(context.selectedText.value_or(QString()).trimmed().toStdString(), paragraph.toStdString()) << look;
            EXPECT_EQ(context.browserURL, page.url) << look;
        };
        expectTheParagraphOnThePage("look before");
        browser.focus();
        hold({XK_Super_L, XK_Shift_L, XK_e});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reads.posts.isEmpty(); }, 10000));
        EXPECT_EQ(reads.posts.first().value("text").toString().trimmed().toStdString(), paragraph.toStdString());
        expectTheParagraphOnThePage("look after");
        // A loaded machine stops the browser for a moment around the press: it takes all the look's
        // keys at once when it runs again, and copies the page after the address.
        browser.freezeFor(BrowserProcess::heldUpMs);
        expectTheParagraphOnThePage("look at a browser held up");

        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QMimeData* now = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
                return now && now->data("text/plain") == "copied earlier" &&
                       now->data("text/html") == "<b>copied</b> earlier";
            },
            10000))
            << "the clipboard holds: " << QGuiApplication::clipboard()->text().left(80).toStdString();
        // Chromium takes PRIMARY along with each copy, of its page or of its address bar.
        EXPECT_TRUE(QTest::qWaitFor([&] { return primaryIs(TerminalJob::word); }, 10000));
        EXPECT_EQ(sounds.beeps, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(StockTerminals, TerminalsX11Test, ::testing::Values("xterm", "urxvt"));
INSTANTIATE_TEST_SUITE_P(Xterm, HighlightedBrowserTextTest, ::testing::Values("xterm"));

} // namespace
