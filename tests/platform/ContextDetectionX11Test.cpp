#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "BuildOutputs.h"
#include "foundation/MainThread.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "platform/linux/X11Accessibility.h"
#include "platform/linux/X11ClipboardWatch.h"
#include "platform/linux/X11ContextProbe.h"
#include "platform/linux/XTestKeyboard.h"
#include "platform/linux/XcbHotkeyRegistrar.h"
#include "platform/XTestInjector.h"
#include "services/ContextDetectionService.h"
#include "support/BrowserProcess.h"
#include "support/DevBackend.h"
#include "support/ForeignClipboard.h"
#include "support/KeyboardBundle.h"
#include "support/LogCapture.h"
#include "support/TaskOutcome.h"
#include "support/TemporarySettings.h"
#include "support/TextFieldProcess.h"
#include "support/X11ContextDetection.h"

namespace {

constexpr quint32 overlayHotkey = 1;
constexpr quint32 readHotkey = 2;

// Reads a selection as another client does; the event loop runs meanwhile, as this process may
// be the one holding it.
QByteArray readWithXclip(const char* selection, const char* target)
{
    return runXclip({"-selection", selection, "-t", target, "-o"});
}

// Another client takes a selection with these bytes and keeps serving them until it loses it.
void offerWithXclip(const char* selection, const QByteArray& bytes)
{
    runXclip({"-selection", selection, "-i"}, bytes);
}

// The fake browser, Firefox ESR by its window class.
class FakeBrowser : public TextFieldProcess {
public:
    explicit FakeBrowser(const QStringList& arguments = {})
        : TextFieldProcess(QStringLiteral(KELVORA_FAKE_BROWSER_BINARY), arguments)
    {
    }
};

class ContextDetectionX11Test : public ::testing::Test, protected X11ContextDetection {
protected:
    using X11ContextDetection::X11ContextDetection;

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        ASSERT_TRUE(hotkeys.install());
        ASSERT_TRUE(hotkeys.registerHotkey(overlayHotkey, Qt::Key_E, HotkeyRegistrar::Super));
    }

    // Detects as Super+E does: the user still holds the hotkey for a moment after pressing it.
    // Counts the main thread's timer ticks meanwhile.
    AppContext detectWhileHoldingTheHotkey()
    {
        HeldKeys held({XK_Super_L, XK_e}, 200);
        QTimer ticker;
        mainThreadTicks = 0;
        QObject::connect(&ticker, &QTimer::timeout, [this] { ++mainThreadTicks; });
        ticker.start(10);
        const TaskOutcome<AppContext> outcome = finish(service.detectContext());
        return outcome.value.value_or(AppContext{});
    }

    int mainThreadTicks = 0;
    LogCapture log;
};

TEST_F(ContextDetectionX11Test, ReadsTheBrowsersAddressAndPutsClipboardAndSelectionBack)
{
    auto* before = new QMimeData;
    before->setData("text/plain", "copied earlier");
    before->setData("text/html", "<b>copied</b> earlier");
    QGuiApplication::clipboard()->setMimeData(before, QClipboard::Clipboard);
    offerWithXclip("primary", "selected earlier");
    FakeBrowser firefox({"--address", "https://example.org/articles/1?x=1"});
    ASSERT_TRUE(firefox.isReady());

    const AppContext context = detectWhileHoldingTheHotkey();

    EXPECT_EQ(context.frontmostApp, (AppInfo{"Firefox", "org.mozilla.firefox"}));
    EXPECT_EQ(context.contextType, ContextType::browserPage(QUrl("https://example.org/articles/1?x=1")));
    EXPECT_FALSE(context.needsPermission);
    // The page's copy, which finds nothing highlighted, and the address's; no Super.
    EXPECT_EQ(firefox.keys(), QStringList({"Ctrl+C", "Ctrl+L", "Ctrl+C"}));
    EXPECT_EQ(readWithXclip("clipboard", "text/html"), "<b>copied</b> earlier");
    EXPECT_EQ(readWithXclip("clipboard", "text/plain"), "copied earlier");
    EXPECT_EQ(readWithXclip("primary", "UTF8_STRING"), "selected earlier");
    EXPECT_TRUE(log.contains("[ContextDetection] Got URL via osascript: https://example.org/articles/1?x=1"));
}

// A browser held up by a loaded machine takes the look's keys in one burst: the page's copy of
// its highlighted text and the address's come too close together to be read apart, and the page
// is asked again once it has the focus back. Still catching up, it copies slowly then: it has as
// long as any application has to copy its selection, however much of the look's time is spent.
TEST_F(ContextDetectionX11Test, AHeldUpBrowsersHighlightedTextIsCopiedAgainWithTheTimeOfASelectionsCopy)
{
    copyWaitLimitMs = 3000;
    FakeBrowser firefox({"--held-up", "1200"});
    ASSERT_TRUE(firefox.isReady());

    const AppContext context = detectWhileHoldingTheHotkey();

    EXPECT_EQ(context.selectedText, QStringLiteral("The words highlighted in the page."));
    EXPECT_EQ(context.contextType, ContextType::browserPage(QUrl("https://example.org/articles/1")));
    EXPECT_EQ(firefox.keys(), QStringList({"Ctrl+C", "Ctrl+L", "Ctrl+C", "Ctrl+C"}));
}

// A browser held up by a loaded machine may also lose the page's copy in the burst, as Chromium
// does: its page copies only while it has the focus, which the address bar took first. The
// address, copied only when asked again, tells of the stall: the page is asked again once it has
// the focus back. A browser that answers at once is not asked again.
TEST_F(ContextDetectionX11Test, APageCopyLostInAHeldUpBrowsersBurstIsAskedAgain)
{
    FakeBrowser chromium({"--loses-page-copy", "100"});
    ASSERT_TRUE(chromium.isReady());

    const AppContext context = detectWhileHoldingTheHotkey();

    EXPECT_EQ(context.selectedText, QStringLiteral("The words highlighted in the page."));
    EXPECT_EQ(context.contextType, ContextType::browserPage(QUrl("https://example.org/articles/1")));
    EXPECT_EQ(chromium.keys(), QStringList({"Ctrl+C", "Ctrl+L", "Ctrl+C", "Ctrl+C", "Ctrl+C"}));
}

// A browser still catching up with an earlier look copies that look's address late, before the
// address bar's copy of this one: the page's copy seems to be the address. That is no highlighted
// text (it once was offered as the selection), and the page is asked again.
TEST_F(ContextDetectionX11Test, ALateAddressBeforeThePagesCopyIsNoHighlightedText)
{
    FakeBrowser firefox({"--page-copies-address"});
    ASSERT_TRUE(firefox.isReady());

    const AppContext context = detectWhileHoldingTheHotkey();

    EXPECT_EQ(context.selectedText, std::nullopt);
    EXPECT_EQ(context.contextType, ContextType::browserPage(QUrl("https://example.org/articles/1")));
    EXPECT_EQ(firefox.keys(), QStringList({"Ctrl+C", "Ctrl+L", "Ctrl+C", "Ctrl+C"}));
}

// Search terms typed in the address bar, or a browser that copies nothing: no address, within
// the time limit, with a huge clipboard of another application put back whole and the main
// thread answering all along.
TEST_F(ContextDetectionX11Test, WithoutAnAddressTheFailurePathRunsAndTheClipboardIsKept)
{
    const QByteArray huge = QByteArray(3 * 1024 * 1024, 'x') + "end";
    const QStringList fakes[] = {{"--address", "cheap flights to rome"}, {"--no-copy"}};
    for (const QStringList& arguments : fakes) {
        offerWithXclip("clipboard", huge);
        FakeBrowser firefox(arguments);
        ASSERT_TRUE(firefox.isReady());

        const AppContext context = detectWhileHoldingTheHotkey();

        EXPECT_EQ(context.browserURL, std::nullopt) << arguments.join(' ').toStdString();
        // There is no access to grant on this desktop: a page not read asks for none.
        EXPECT_FALSE(context.needsPermission);
        EXPECT_GT(mainThreadTicks, 0);
        EXPECT_TRUE(readWithXclip("clipboard", "UTF8_STRING") == huge) << arguments.join(' ').toStdString();
    }
}

// A browser held up past the look's limit copies after the look gave up and put the user's
// clipboard back: each late copy is undone.
TEST_F(ContextDetectionX11Test, ALateCopyOfTheBrowserIsUndone)
{
    auto* before = new QMimeData;
    before->setData("text/plain", "copied earlier");
    before->setData("text/html", "<b>copied</b> earlier");
    QGuiApplication::clipboard()->setMimeData(before, QClipboard::Clipboard);
    FakeBrowser firefox({"--copy-after", "1800"});
    ASSERT_TRUE(firefox.isReady());

    const AppContext context = detectWhileHoldingTheHotkey();

    EXPECT_EQ(context.browserURL, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("[ContextDetection] Put the clipboard back after a late copy"); },
                                10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probe.isGuardingTheClipboard(); }, 10000));
    EXPECT_EQ(readWithXclip("clipboard", "text/html"), "<b>copied</b> earlier");
    EXPECT_EQ(readWithXclip("clipboard", "text/plain"), "copied earlier");
}

// A client that takes the clipboard and never answers would stall every read of it: the probe
// gives up before pressing any key, and the clipboard is not read.
TEST_F(ContextDetectionX11Test, AClipboardOwnerThatNeverAnswersEndsTheProbeUntouched)
{
    XcbConnection silent;
    const xcb_window_t window = xcb_generate_id(silent.get());
    xcb_create_window(silent.get(), XCB_COPY_FROM_PARENT, window, silent.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(silent.get(), window, silent.atom("CLIPBOARD"), XCB_CURRENT_TIME);
    silent.sync();
    FakeBrowser firefox;
    ASSERT_TRUE(firefox.isReady());

    const AppContext context = detectWhileHoldingTheHotkey();

    EXPECT_FALSE(context.needsPermission);
    EXPECT_EQ(context.browserURL, std::nullopt);
    EXPECT_TRUE(firefox.keys().isEmpty());
    EXPECT_TRUE(log.contains("[ContextDetection] osascript failed with status 1: the clipboard's owner does not answer"));
    // Nothing is selected: the look does not read the silent clipboard, which would hold the
    // main thread for as long as Qt waits.
    EXPECT_EQ(context.contextType, ContextType::empty);
    EXPECT_TRUE(log.contains("[ContextDetection] The clipboard's owner does not answer"));
}

// Asked before any key is pressed: a browser on the display can be read, an application that is
// not there cannot, nor can a mail client.
TEST_F(ContextDetectionX11Test, TellsWhichApplicationsCanBeReadWithoutPressingKeys)
{
    FakeBrowser firefox;
    ASSERT_TRUE(firefox.isReady());
    EXPECT_TRUE(probe.canRead(QStringLiteral("Firefox")));
    EXPECT_FALSE(probe.canRead(QStringLiteral("Evince")));
    EXPECT_FALSE(probe.canRead(QStringLiteral("Mail")));
    EXPECT_TRUE(firefox.keys().isEmpty());
}

// No mail client can be read here: its window is only an application with a name.
TEST_F(ContextDetectionX11Test, AMailClientsWindowIsNotProbed)
{
    TextFieldProcess::Options mailClient;
    mailClient.windowClass = QStringLiteral("thunderbird");
    TextFieldProcess thunderbird(mailClient);
    ASSERT_TRUE(thunderbird.isReady());

    const AppContext context = detectWhileHoldingTheHotkey();

    EXPECT_EQ(context.frontmostApp, (AppInfo{"thunderbird", ""}));
    EXPECT_FALSE(context.needsPermission);
    EXPECT_TRUE(thunderbird.keys().isEmpty());
    EXPECT_TRUE(log.contains("[ContextDetection] isBrowser: false, isPDFViewer: false, isEmailClient: false"));
}

// A real browser, Firefox ESR or Chromium, showing a page of the local backend, with the user's
// clipboard holding a text and an image copied earlier. The selection is read as the program
// reads it: the browser's own PRIMARY selection, else a copy through the clipboard.
class RealBrowserTest : public ContextDetectionX11Test, public ::testing::WithParamInterface<BrowserProcess::Kind> {
protected:
    RealBrowserTest()
        : ContextDetectionX11Test([this](bool viaClipboard) { return parts.accessibility->getSelectedText(viaClipboard); })
    {
    }

    void SetUp() override
    {
        ContextDetectionX11Test::SetUp();
        if (IsSkipped())
            return;
        parts.startAccessibility();
        parts.accessibility->setLateCopyWatch(&lateCopies);
        parts.accessibility->setLateSelectionWatch(&lateSelections);
        ASSERT_TRUE(hotkeys.registerHotkey(readHotkey, Qt::Key_E, HotkeyRegistrar::Super | HotkeyRegistrar::Shift));
        browser.emplace(GetParam(), page);
        ASSERT_TRUE(browser->isReady());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.journal("/health").isEmpty(); }, 30000));
        copyTextAndImage();
    }

    void copyTextAndImage()
    {
        auto* data = new QMimeData;
        data->setData("text/plain", "copied earlier");
        data->setData("image/png", image);
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    }

    // The clipboard once no late copy of the browser is watched for any more.
    void expectTheUsersClipboardBack()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !probe.isGuardingTheClipboard(); }, 10000));
        EXPECT_EQ(readWithXclip("clipboard", "text/plain"), "copied earlier")
            << "the clipboard offers " << readWithXclip("clipboard", "TARGETS").toStdString();
        EXPECT_TRUE(readWithXclip("clipboard", "image/png") == image);
    }

    static QByteArray pngImage()
    {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return bytes;
    }

    TemporarySettings store;
    KeyboardBundle<FakeKeyEventMonitor, X11Accessibility, XTestKeyboard, ClipboardPasteboard> parts{store.settings,
                                                                                                     store.center};
    DevBackend backend;
    const QUrl page = backend.baseUrl().resolved(QUrl("/health?page=1"));
    const QByteArray image = pngImage();
    std::optional<BrowserProcess> browser;
};

// A freshly started Firefox loses a copy asked for right after Ctrl+L. The hotkey's own key,
// let go while the probe had ended its grab, must not keep the next hotkey from working.
TEST_P(RealBrowserTest, EveryLookFromTheFirstReadsTheAddressAndTheNextHotkeyWorksAtOnce)
{
    for (int look = 0; look < 11; ++look) {
        const AppContext context = detectWhileHoldingTheHotkey();
        EXPECT_EQ(context.browserURL, page) << "look " << look;
        EXPECT_FALSE(context.needsPermission);
        // The address the last look left selected in the address bar is not the user's selection.
        EXPECT_EQ(context.selectedText, std::nullopt) << "look " << look;
    }
    expectTheUsersClipboardBack();

    QSignalSpy pressed(&hotkeys, &HotkeyRegistrar::pressed);
    { HeldKeys held({XK_Super_L, XK_Shift_L, XK_e}, 200); }
    ASSERT_TRUE(pressed.wait(5000));
    EXPECT_EQ(pressed.first().first().toUInt(), readHotkey);
}

// A person who keeps the hotkey down for two seconds: nothing is pressed into the browser while
// the keys are down, and the look, which counts its time from their release, reads the address.
TEST_P(RealBrowserTest, AHotkeyHeldForTwoSecondsStillReadsTheAddress)
{
    std::optional<TaskOutcome<AppContext>> outcome;
    {
        HeldKeys held({XK_Super_L, XK_e}, 2000);
        outcome = finish(service.detectContext());
    }
    ASSERT_TRUE(outcome->value.has_value());
    EXPECT_EQ(outcome->value->browserURL, page);
    EXPECT_FALSE(outcome->value->needsPermission);
    EXPECT_EQ(outcome->value->selectedText, std::nullopt);
    expectTheUsersClipboardBack();
}

// A browser held up by a loaded machine still answers in time. It stops past the look's first
// keys, which it takes in one burst when it runs again; the rest of its second and a half is the
// catching up a machine that is really loaded (as in a busy test run) needs besides.
TEST_P(RealBrowserTest, ABrowserHeldUpStillAnswersAndTheClipboardStaysTheUsers)
{
    browser->freezeFor(BrowserProcess::heldUpMs);
    EXPECT_EQ(detectWhileHoldingTheHotkey().browserURL, page);
    expectTheUsersClipboardBack();
}

INSTANTIATE_TEST_SUITE_P(FirefoxAndChromium, RealBrowserTest,
                         ::testing::Values(BrowserProcess::Kind::FirefoxEsr, BrowserProcess::Kind::Chromium),
                         [](const ::testing::TestParamInfo<BrowserProcess::Kind>& info) {
                             return info.param == BrowserProcess::Kind::FirefoxEsr ? "FirefoxEsr" : "Chromium";
                         });

} // namespace
