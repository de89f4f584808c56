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

#include "BuildOutputs.h"
#include "platform/linux/LateCopyGuard.h"
#include "platform/linux/XcbConnection.h"
#include "services/AccessibilityService.h"
#include "support/ForeignClipboard.h"
#include "support/KeyboardBundle.h"
#include "support/LogCapture.h"
#include "support/TemporarySettings.h"
#include "support/TextFieldProcess.h"
#include "XTestInjector.h"

namespace {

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

// Each application gets the copy and paste keys it binds, by the window class of the one in
// front: Ctrl+Shift in most terminals; in the xterm family Shift+Insert, and no copy key at all
// (Ctrl+Shift+C would reach the running program as ^C); in a browser the desktop's keys, as its
// highlighted text is no longer PRIMARY once another window took it.
TEST_F(AccessibilityX11Test, EachApplicationGetsTheCopyAndPasteKeysItBinds)
{
    AccessibilityService& s = make([](qint64) {});
    const struct {
        QString windowClass;
        QStringList keys;
    } cases[] = {
        {"XTerm", {"Shift+Ins"}},
        {"URxvt", {"Shift+Ins"}},
        {"kitty", {"Ctrl+Shift+V", "Ctrl+Shift+C"}},
        {"gnome-terminal-server", {"Ctrl+Shift+V", "Ctrl+Shift+C"}},
        {"Gedit", {"Ctrl+V", "Ctrl+C"}},
        {"firefox-esr", {"Ctrl+V", "Ctrl+C"}},
        {"Chromium", {"Ctrl+V", "Ctrl+C"}},
    };
    for (const auto& c : cases) {
        TextFieldProcess other({c.windowClass});
        ASSERT_TRUE(other.isReady()) << c.windowClass.toStdString();
        ASSERT_EQ(desktop.focusedApplication().value_or(FocusedApplication{}).name.toLower(), c.windowClass.toLower());
        s.pasteText(QStringLiteral("ls"));
        s.getTextViaClipboard();
        // A marker key after them shows that nothing more came.
        XTestInjector person;
        person.hold({XK_Control_L, XK_m}, 150);
        EXPECT_TRUE(other.waitFor([&] { return other.keys().endsWith("Ctrl+M"); })) << c.windowClass.toStdString();
        EXPECT_EQ(other.keys(), c.keys + QStringList{"Ctrl+M"}) << c.windowClass.toStdString();
    }
}

// PRIMARY is the selection only while the window in front owns it: text selected earlier in
// another application and left there is not what the user has selected now.
TEST_F(AccessibilityX11Test, TheSelectionIsThePrimarySelectionOfTheWindowInFront)
{
    pasteboard.setString(QStringLiteral("on the clipboard"));
    field.setText(QStringLiteral("selected"));
    const QPoint word = field.mapToGlobal(QPoint(12, field.height() / 2));
    XTestInjector person;
    person.click(word.x(), word.y(), 60);
    person.click(word.x(), word.y(), 60);
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->text(QClipboard::Selection) == "selected"; }));
    AccessibilityService& s = make([](qint64) { ADD_FAILURE() << "no keystroke expected"; });

    EXPECT_EQ(s.getSelectedText(), "selected");
    EXPECT_TRUE(log.contains("[Accessibility] Got selected text via AX: selected..."));
    EXPECT_EQ(pasteboard.string(), "on the clipboard");

    runXclip({"-selection", "primary", "-i"}, "selected in another application");
    ASSERT_TRUE(QTest::qWaitFor([] {
        return QGuiApplication::clipboard()->text(QClipboard::Selection) == "selected in another application";
    }));
    EXPECT_EQ(desktop.selectedText(), std::nullopt);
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
    EXPECT_EQ(runXclip({"-selection", "clipboard", "-o", "-t", "text/html"}), "<i>earlier</i>");
    EXPECT_EQ(runXclip({"-selection", "clipboard", "-o"}), "earlier");
}

// An application held up past the wait copies after the clipboard was given back, as a busy web
// browser does with its highlighted text: that copy is undone, and the user's clipboard is
// theirs again in every format.
TEST_F(AccessibilityX11Test, ACopyMadeAfterTheWaitIsUndone)
{
    const Pasteboard::Contents earlier{{"text/plain", "earlier"}, {"text/html", "<i>earlier</i>"}};
    pasteboard.setContents(earlier);
    TextFieldProcess busy(QStringLiteral(KELVORA_FAKE_BROWSER_BINARY), {"--copy-after", "1500"});
    ASSERT_TRUE(busy.isReady());
    AccessibilityService& s = make([](qint64) {});
    XcbConnection guardConnection;
    LateCopyGuard lateCopies(guardConnection, pasteboard);
    s.setLateCopyWatch(&lateCopies);

    EXPECT_EQ(s.getTextViaClipboard(), std::nullopt);
    ASSERT_TRUE(busy.waitFor([&] { return busy.keys().contains("Ctrl+C"); }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.contains("[ContextDetection] Put the clipboard back after a late copy"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lateCopies.isWatching(); }, 10000));
    EXPECT_EQ(runXclip({"-selection", "clipboard", "-o", "-t", "text/html"}), "<i>earlier</i>");
    EXPECT_EQ(runXclip({"-selection", "clipboard", "-o"}), "earlier");
}

// The user's clipboard holds a text with a picture, copied in another application. A read's copy,
// answered in time or made late and undone, leaves it as it was: every format, to every client.
TEST_F(AccessibilityX11Test, AClipboardWithTextAndAPictureComesBackWhole)
{
    TextFieldProcess::Options copying;
    copying.copiedWithAnImage = QStringLiteral("earlier");
    TextFieldProcess owner(copying);
    ASSERT_TRUE(owner.isReady());
    const auto offered = [] {
        QMap<QByteArray, QByteArray> formats;
        for (const QByteArray& target : runXclip({"-selection", "clipboard", "-o", "-t", "TARGETS"}).split('\n')) {
            if (!target.isEmpty() && target != "TARGETS" && target != "TIMESTAMP" && target != "MULTIPLE" &&
                target != "SAVE_TARGETS")
                formats.insert(target, {});
        }
        for (const char* target : {"UTF8_STRING", "text/html", "image/png"})
            formats.insert(target, runXclip({"-selection", "clipboard", "-o", "-t", target}));
        return formats;
    };
    const QMap<QByteArray, QByteArray> before = offered();
    ASSERT_EQ(before.value("UTF8_STRING"), "earlier");
    ASSERT_TRUE(before.value("image/png").startsWith("\x89PNG"));
    const auto expectWhole = [&] {
        const QMap<QByteArray, QByteArray> after = offered();
        for (auto format = before.cbegin(); format != before.cend(); ++format) {
            EXPECT_TRUE(after.contains(format.key())) << format.key().toStdString();
            EXPECT_EQ(after.value(format.key()), format.value()) << format.key().toStdString();
        }
    };
    AccessibilityService& s = make([](qint64) {});
    XcbConnection guardConnection;
    LateCopyGuard lateCopies(guardConnection, pasteboard);
    s.setLateCopyWatch(&lateCopies);

    {
        TextFieldProcess::Options selected;
        selected.text = QStringLiteral("copy this please");
        selected.select = true;
        TextFieldProcess inFront(selected);
        ASSERT_TRUE(inFront.isReady());
        // In time even for a loaded machine.
        s.setCopyWaitLimit(10000);
        EXPECT_EQ(s.getTextViaClipboard(), "copy this please");
        expectWhole();
    }
    {
        TextFieldProcess busy(QStringLiteral(KELVORA_FAKE_BROWSER_BINARY), {"--copy-after", "1500"});
        ASSERT_TRUE(busy.isReady());
        s.setCopyWaitLimit(AccessibilityService::copyWaitLimitMs);
        EXPECT_EQ(s.getTextViaClipboard(), std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return log.contains("[ContextDetection] Put the clipboard back after a late copy"); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !lateCopies.isWatching(); }, 10000));
        expectWhole();
    }
}

} // namespace
