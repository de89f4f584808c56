#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

#include "services/AccessibilityService.h"
#include "support/KeyboardBundle.h"
#include "support/LogCapture.h"
#include "support/TemporarySettings.h"
#include "support/TextFieldProcess.h"
#include "XTestInjector.h"

namespace {

// Runs an X client to its end while this process keeps answering the selection requests.
QByteArray runClient(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess client;
    client.start(QStringLiteral("xclip"), arguments);
    client.write(input);
    client.closeWriteChannel();
    while (!client.waitForFinished(10))
        QCoreApplication::processEvents();
    return client.readAllStandardOutput();
}

// A window of our own with a focused text field stands for the application in front.
class AccessibilityX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        field.resize(400, 40);
        field.show();
        field.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
        ASSERT_TRUE(field.hasFocus());
    }

    AccessibilityService& make(AccessibilityService::BlockingWait wait) { return parts.startAccessibility(std::move(wait)); }

    TemporarySettings store;
    AppSettings& settings = store.settings;
    // The key monitor is faked: these tests watch what the desktop receives, not the shortcuts.
    KeyboardBundle<FakeKeyEventMonitor, X11Accessibility, XTestKeyboard, ClipboardPasteboard> parts{settings, store.center};
    X11Accessibility& desktop = parts.desktop;
    ClipboardPasteboard& pasteboard = parts.pasteboard;
    LogCapture log;
    QLineEdit field;
};

TEST_F(AccessibilityX11Test, TheDisplayGrantsTrustAndNamesTheApplicationInFront)
{
    EXPECT_TRUE(desktop.isProcessTrusted());
    EXPECT_TRUE(desktop.hasFocusedElement());
    const std::optional<FocusedApplication> application = desktop.focusedApplication();
    ASSERT_TRUE(application);
    EXPECT_EQ(application->processId, QCoreApplication::applicationPid());
    EXPECT_FALSE(application->name.isEmpty());
}

// The user is often still on shortcut keys (Ctrl+Super to paste, fn being Right Ctrl): the
// paste waits until they are up, and the field sees a plain Ctrl+V.
TEST_F(AccessibilityX11Test, PastedTextReachesTheFocusedFieldOnceShortcutKeysAreReleased)
{
    AccessibilityService& s = make([](qint64) {});
    for (const QList<xcb_keysym_t>& held : {QList<xcb_keysym_t>{XK_Control_L, XK_Super_L}, {XK_Control_R}}) {
        field.clear();
        {
            HeldKeys person(held, 200);
            s.pasteText(QStringLiteral("Pasted by Kelvora ✓"));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("Pasted by Kelvora ✓"); }))
            << field.text().toStdString();
        EXPECT_EQ(pasteboard.string(), QStringLiteral("Pasted by Kelvora ✓"));
    }
}

// In a terminal Ctrl+C interrupts and Ctrl+V types a control character: there copying and
// pasting take Ctrl+Shift, chosen by the window class of the application in front.
TEST_F(AccessibilityX11Test, TerminalsGetCtrlShiftCAndCtrlShiftV)
{
    AccessibilityService& s = make([](qint64) {});
    const struct {
        QString windowClass;
        QStringList keys;
    } cases[] = {
        {"XTerm", {"Ctrl+Shift+V", "Ctrl+Shift+C"}},
        {"kitty", {"Ctrl+Shift+V", "Ctrl+Shift+C"}},
        {"gnome-terminal-server", {"Ctrl+Shift+V", "Ctrl+Shift+C"}},
        {"Gedit", {"Ctrl+V", "Ctrl+C"}},
    };
    for (const auto& c : cases) {
        TextFieldProcess other({c.windowClass});
        ASSERT_TRUE(other.isReady()) << c.windowClass.toStdString();
        ASSERT_EQ(desktop.focusedApplication().value_or(FocusedApplication{}).name.toLower(), c.windowClass.toLower());
        s.pasteText(QStringLiteral("ls"));
        s.getTextViaClipboard();
        EXPECT_TRUE(other.waitFor([&] { return other.keys().size() == 2; })) << c.windowClass.toStdString();
        EXPECT_EQ(other.keys(), c.keys) << c.windowClass.toStdString();
    }
}

TEST_F(AccessibilityX11Test, TheSelectionIsThePrimarySelection)
{
    pasteboard.setString(QStringLiteral("on the clipboard"));
    runClient({"-selection", "primary", "-i"}, "selected in another application");
    ASSERT_TRUE(QTest::qWaitFor([] {
        return QGuiApplication::clipboard()->text(QClipboard::Selection) == "selected in another application";
    }));
    AccessibilityService& s = make([](qint64) { ADD_FAILURE() << "no keystroke expected"; });

    EXPECT_EQ(s.getSelectedText(), "selected in another application");
    EXPECT_TRUE(log.contains("[Accessibility] Got selected text via AX: selected in another application..."));
    EXPECT_EQ(pasteboard.string(), "on the clipboard");
}

// With no PRIMARY selection, the field is asked to copy with a real Ctrl+C; afterwards the
// clipboard holds its earlier content again, in every format, for every client.
// Another application has text selected without offering it as the PRIMARY selection, so only
// the copy shortcut takes it; the wait ends once that application has taken the clipboard.
TEST_F(AccessibilityX11Test, TheClipboardFallbackCopiesTheSelectionAndGivesTheClipboardBack)
{
    TextFieldProcess::Options selected;
    selected.text = QStringLiteral("copy this please");
    selected.select = true;
    TextFieldProcess other(selected);
    ASSERT_TRUE(other.isReady());
    const Pasteboard::Contents earlier{{"text/plain", "earlier"},
                                       {"text/html", "<i>earlier</i>"},
                                       {"application/x-kelvora-test", QByteArray("\0\1\2", 3)}};
    pasteboard.setContents(earlier);
    AccessibilityService& s = make([](qint64) {});
    // The field answers in milliseconds on a desktop, but on a loaded test machine its process
    // may not be scheduled within the program's limit.
    s.setCopyWaitLimit(10000);

    EXPECT_EQ(s.getSelectedText(), "copy this please");
    EXPECT_TRUE(log.contains("[Accessibility] Got text via clipboard fallback: copy this please..."));
    EXPECT_EQ(pasteboard.contents(), earlier);
    EXPECT_EQ(runClient({"-selection", "clipboard", "-o", "-t", "text/html"}), "<i>earlier</i>");
    EXPECT_EQ(runClient({"-selection", "clipboard", "-o"}), "earlier");
}

} // namespace
