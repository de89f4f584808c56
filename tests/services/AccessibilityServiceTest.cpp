#include <algorithm>
#include <QGuiApplication>
#include <QTest>
#include <QThread>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include "platform/linux/X11Accessibility.h"
#include "services/AccessibilityService.h"
#include "services/KeyboardShortcutService.h"
#include "support/KeyboardBundle.h"
#include "support/LogCapture.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"

namespace {

// Offscreen there is no X server to read from or type into.
TEST(X11AccessibilityTest, WithoutAnX11DisplayThereIsNoAccess)
{
    ASSERT_NE(QGuiApplication::platformName(), "xcb");
    EXPECT_FALSE(X11Accessibility().isProcessTrusted());
}

class AccessibilityServiceTest : public ::testing::Test {
protected:
    AccessibilityService& make() { return parts.startAccessibility([this](qint64 ms) { waits.append(ms); }); }
    QStringList accessibilityLog() const { return log.withPrefix("[Accessibility]"); }
    bool globalMonitorInstalled() const { return !parts.monitors.globalHandlers.isEmpty(); }

    ScopedScheduler scheduler;
    TemporarySettings store;
    AppSettings& settings = store.settings;
    FakeKeyboardBundle parts{settings, store.center};
    FakeDesktopAccessibility& desktop = parts.desktop;
    FakeSyntheticKeyboard& keyboard = parts.keyboard;
    FakePasteboard& pasteboard = parts.pasteboard;
    QList<qint64> waits;
    LogCapture log;
};

TEST_F(AccessibilityServiceTest, CreationChecksTrustAndRestartsTheShortcutMonitor)
{
    AccessibilityService& s = make();
    EXPECT_TRUE(s.hasAccessibilityPermission());
    EXPECT_EQ(accessibilityLog(), QStringList{"[Accessibility] Permission: GRANTED"});
    EXPECT_TRUE(globalMonitorInstalled());
    EXPECT_TRUE(log.contains("[Shortcuts] Stopped monitoring"));
}

TEST_F(AccessibilityServiceTest, ARequestPollsEverySecondUntilTrustArrives)
{
    desktop.trusted = false;
    AccessibilityService& s = make();
    log.clear();
    s.requestPermission();
    EXPECT_TRUE(s.isPollingForPermission());
    EXPECT_EQ(accessibilityLog(), QStringList({"[Accessibility] Requesting permission (will show dialog)...",
                                               "[Accessibility] Dialog shown, current status: pending",
                                               "[Accessibility] Started polling for permission..."}));
    scheduler->advance(30'000);
    EXPECT_EQ(accessibilityLog().count("[Accessibility] Permission: NOT GRANTED"), 30);
    EXPECT_FALSE(globalMonitorInstalled());

    desktop.trusted = true;
    log.clear();
    scheduler->advance(1'000);
    EXPECT_EQ(accessibilityLog(),
              QStringList({"[Accessibility] Permission: GRANTED", "[Accessibility] Permission detected!"}));
    EXPECT_TRUE(s.hasAccessibilityPermission());
    EXPECT_FALSE(s.isPollingForPermission());
    EXPECT_TRUE(globalMonitorInstalled());
    EXPECT_EQ(scheduler->pendingCount(), 0);
}

TEST_F(AccessibilityServiceTest, APollGivesUpOnTheFirstTickAfterTwoMinutesAndARequestRestartsIt)
{
    desktop.trusted = false;
    AccessibilityService& s = make();
    s.requestPermission();
    scheduler->advance(60'000);
    s.requestPermission();
    log.clear();
    scheduler->advance(120'000);
    EXPECT_TRUE(s.isPollingForPermission());
    scheduler->advance(1'000);
    EXPECT_FALSE(s.isPollingForPermission());
    EXPECT_EQ(accessibilityLog().count("[Accessibility] Permission: NOT GRANTED"), 120);
    EXPECT_EQ(accessibilityLog().last(), "[Accessibility] Stopped polling (timeout)");
    EXPECT_EQ(scheduler->pendingCount(), 0);
}

TEST_F(AccessibilityServiceTest, ARequestThatFindsTrustNeitherPollsNorRestartsTheMonitor)
{
    AccessibilityService& s = make();
    parts.shortcuts.stopMonitoring();
    log.clear();
    s.requestPermission();
    EXPECT_FALSE(s.isPollingForPermission());
    EXPECT_EQ(accessibilityLog().last(), "[Accessibility] Dialog shown, current status: granted");
    EXPECT_FALSE(globalMonitorInstalled());
}

// The selection, or the highlight the application in front shows to assistive technology (a
// browser's, to a screen reader), is read without the copy's keys, which a screen reader would
// speak, and without a touch of the clipboard.
TEST_F(AccessibilityServiceTest, TheSelectionIsReadWithoutTouchingTheClipboard)
{
    AccessibilityService& s = make();
    const QString text = QString("0123456789").repeated(8);
    for (std::optional<QString>* shown : {&desktop.selection, &desktop.highlight}) {
        desktop.selection.reset();
        desktop.highlight.reset();
        *shown = text;
        pasteboard.setString("kept");
        log.clear();
        EXPECT_EQ(s.getSelectedText(), text);
        EXPECT_EQ(accessibilityLog().last(), "[Accessibility] Got selected text via AX: " + text.left(50) + "...");
        EXPECT_TRUE(keyboard.posted.isEmpty());
        EXPECT_EQ(pasteboard.string(), "kept");
    }
    // A caller that copies the page itself reads its highlight on its own; with nothing
    // highlighted, the copy follows.
    EXPECT_EQ(s.getSelectedText(false), std::nullopt);
    EXPECT_TRUE(keyboard.posted.isEmpty());
    desktop.highlight = QString();
    EXPECT_EQ(s.getSelectedText(), std::nullopt);
    EXPECT_EQ(keyboard.posted, QList<KeyCode>{KeyCode::C});
    EXPECT_EQ(pasteboard.string(), "kept");

    desktop.trusted = false;
    keyboard.posted.clear();
    log.clear();
    EXPECT_EQ(s.getSelectedText(), std::nullopt);
    EXPECT_EQ(accessibilityLog().last(), "[Accessibility] Cannot get selection - no permission");
    EXPECT_TRUE(keyboard.posted.isEmpty());
}

// Without a selection to read, the application in front is asked to copy; the clipboard's
// earlier content comes back in every one of its formats.
TEST_F(AccessibilityServiceTest, TheClipboardFallbackCopiesAndGivesEveryFormatBack)
{
    AccessibilityService& s = make();
    const Pasteboard::Contents earlier{{"text/plain", "earlier"},
                                       {"text/html", "<b>earlier</b>"},
                                       {"image/png", QByteArray("\x89PNG\r\n", 6)}};
    keyboard.onPost = [this](KeyCode key) {
        EXPECT_TRUE(pasteboard.contents().isEmpty());
        if (key == KeyCode::C)
            pasteboard.setString("copied in the editor");
    };
    const struct {
        const char* name;
        std::function<void()> arrange;
        QString logLine;
    } cases[] = {
        {"no focused application", [this] { desktop.application.reset(); },
         "[Accessibility] Could not get focused application"},
        {"no focused element", [this] { desktop.focusedElement = false; },
         "[Accessibility] Could not get focused element"},
        {"no selection", [] {}, "[Accessibility] No selected text found via AX, trying clipboard method"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.application = FocusedApplication{"Editor", 1};
        desktop.focusedElement = true;
        c.arrange();
        pasteboard.setContents(earlier);
        keyboard.posted.clear();
        waits.clear();
        log.clear();

        EXPECT_EQ(s.getSelectedText(), "copied in the editor");
        EXPECT_EQ(keyboard.posted, QList<KeyCode>{KeyCode::C});
        EXPECT_TRUE(waits.isEmpty());
        EXPECT_EQ(pasteboard.contents(), earlier);
        EXPECT_EQ(accessibilityLog().mid(1),
                  QStringList({c.logLine, "[Accessibility] Got text via clipboard fallback: copied in the editor..."}));
    }

    // An empty clipboard stays empty; nothing copied gives nothing.
    pasteboard.clearContents();
    EXPECT_EQ(s.getTextViaClipboard(), "copied in the editor");
    EXPECT_TRUE(pasteboard.contents().isEmpty());
    keyboard.onPost = nullptr;
    pasteboard.setContents(earlier);
    EXPECT_EQ(s.getTextViaClipboard(), std::nullopt);
    EXPECT_EQ(pasteboard.contents(), earlier);
    // Each copy waits for the clipboard to be taken, for half a second at most.
    EXPECT_TRUE(std::ranges::all_of(parts.copies.waitLimits, [](qint64 ms) { return ms > 0 && ms <= 500; }));

    // An application without a copy shortcut (xterm) gets no key, and no copy is waited for.
    keyboard.sends = false;
    parts.copies.waitLimits.clear();
    EXPECT_EQ(s.getTextViaClipboard(), std::nullopt);
    EXPECT_TRUE(parts.copies.waitLimits.isEmpty());
    EXPECT_EQ(pasteboard.contents(), earlier);
}

// The copy must not cost the user what the clipboard holds: with an owner that does not answer,
// what it holds cannot be kept, so nothing is copied; and a copy that another application made
// meanwhile (the user's, in another window) stays, in place of the content of before.
TEST_F(AccessibilityServiceTest, TheCopyLeavesAClipboardItCouldNotKeepOrThatTheUserChanged)
{
    AccessibilityService& s = make();
    const Pasteboard::Contents earlier{{"text/plain", "earlier"}, {"image/png", QByteArray("\x89PNG\r\n", 6)}};
    pasteboard.setContents(earlier);
    parts.copies.answers = false;
    log.clear();
    EXPECT_EQ(s.getTextViaClipboard(), std::nullopt);
    EXPECT_TRUE(keyboard.posted.isEmpty());
    EXPECT_EQ(pasteboard.contents(), earlier);
    EXPECT_EQ(accessibilityLog(), QStringList{"[Accessibility] The clipboard's owner does not answer: nothing is copied"});

    parts.copies.answers = true;
    parts.copies.copiedInFront = false;
    keyboard.onPost = [this](KeyCode) { pasteboard.setString("copied in another window"); };
    EXPECT_EQ(s.getTextViaClipboard(), std::nullopt);
    EXPECT_EQ(pasteboard.string(), "copied in another window");
}

TEST_F(AccessibilityServiceTest, PastingLeavesTheTextOnTheClipboardThenSendsThePasteShortcut)
{
    AccessibilityService& s = make();
    QStringList steps;
    keyboard.onPost = [&](KeyCode key) { steps.append(rawValue(key) + " with " + pasteboard.string().value_or("")); };
    const QString text = QStringLiteral("Grüße aus Köln 👋🏽, und noch viel mehr Text");
    log.clear();
    s.pasteText(text);
    EXPECT_EQ(waits, QList<qint64>{50});
    EXPECT_EQ(steps, QStringList{"V with " + text});
    EXPECT_EQ(pasteboard.string(), text);
    // Thirty characters, the emoji with its skin tone counting as one.
    EXPECT_EQ(accessibilityLog(), QStringList{QStringLiteral("[Accessibility] Pasted text: Grüße aus Köln 👋🏽, und noch vie...")});
}

// Context detection asks from a worker thread; the answer is the same and the trust check's
// effects happen on the main thread.
TEST_F(AccessibilityServiceTest, ASelectionAskedForFromAnotherThreadIsReadOnTheMainThread)
{
    AccessibilityService& s = make();
    desktop.selection = QStringLiteral("from a worker");
    QThread* checkedOn = nullptr;
    QObject::connect(&s, &AccessibilityService::hasAccessibilityPermissionChanged,
                     [&] { checkedOn = QThread::currentThread(); });
    QFuture<std::optional<QString>> answer = QtConcurrent::run([&] { return s.getSelectedText(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }));
    EXPECT_EQ(answer.result(), "from a worker");
    EXPECT_EQ(checkedOn, QThread::currentThread());
}

} // namespace
