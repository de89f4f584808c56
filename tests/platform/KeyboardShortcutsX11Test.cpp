#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

#include "platform/linux/X11Accessibility.h"
#include "platform/linux/X11KeyEventMonitor.h"
#include "platform/linux/XTestKeyboard.h"
#include "services/KeyboardShortcutService.h"
#include "support/LogCapture.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"
#include "XTestInjector.h"

namespace {

// The dictation shortcuts over the real X server: keys come from XTest, events from the
// XInput2 listener, callbacks on the main thread.
class KeyboardShortcutsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        service.onShortcutTriggered = [this](ShortcutAction action) { calls.append(rawValue(action)); };
        service.onPushToTalkStart = [this] { calls.append("start"); };
        service.onPushToTalkEnd = [this] { calls.append("end"); };
        service.startMonitoring();
        ASSERT_TRUE(log.contains("[Shortcuts] ✓ Global monitor active (Accessibility permission)"));
        // A second listener after the service's: once it has seen an event, so has the service.
        ASSERT_TRUE(monitors.addGlobalMonitor([this](const KeyEvent& event) { seen.append(event); }));
    }

    // Sends a marker key after the others, waits until the service has handled them all, and
    // returns the callbacks they fired.
    QStringList settle()
    {
        const qsizetype before = seen.size();
        keys.tap(XK_F12);
        keys.sync();
        const quint16 marker = virtualKeyCode(KeyCode::F12).value();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return seen.size() > before && seen.last().type == KeyEvent::Type::KeyUp
                && seen.last().virtualKeyCode == marker;
        }));
        scheduler->runPending();
        return std::exchange(calls, {});
    }

    ScopedScheduler scheduler;
    TemporarySettings store;
    AppSettings& settings = store.settings;
    X11KeyEventMonitor monitors;
    X11Accessibility desktop;
    LogCapture log;
    KeyboardShortcutService service{settings, store.center, monitors, desktop};
    XTestInjector keys;
    QList<KeyEvent> seen;
    QStringList calls;
};

TEST_F(KeyboardShortcutsX11Test, RightCtrlIsFnForHandsFreeAndPushToTalk)
{
    keys.press(XK_Control_R);
    EXPECT_EQ(settle(), QStringList{"hands_free"});
    EXPECT_EQ(service.currentlyPressedKeys(), QSet<KeyCode>{KeyCode::Fn});
    keys.press(XK_space);
    EXPECT_EQ(settle(), QStringList{"start"});
    keys.release(XK_space);
    EXPECT_EQ(settle(), QStringList{"end"});
    keys.release(XK_Control_R);
    EXPECT_EQ(settle(), QStringList{});

    // Left Ctrl is control: with Right Ctrl it is the command-mode binding.
    keys.press(XK_Control_R);
    keys.press(XK_Control_L);
    EXPECT_EQ(settle(), QStringList({"hands_free", "command_mode"}));
}

TEST_F(KeyboardShortcutsX11Test, CtrlAndSuperHeldPasteOnEveryPressOfV)
{
    keys.press(XK_Control_L);
    keys.press(XK_Super_L);
    for (int i = 0; i < 3; ++i)
        keys.tap(XK_v);
    EXPECT_EQ(settle(), QStringList(3, "paste_transcript"));
}

// A held key reaches the listener as repeated presses without releases.
TEST_F(KeyboardShortcutsX11Test, AHeldKeyFiresOnce)
{
    keys.press(XK_Control_L);
    keys.press(XK_Super_L);
    for (int i = 0; i < 4; ++i)
        keys.press(XK_v);
    keys.release(XK_v);
    EXPECT_EQ(settle(), QStringList{"paste_transcript"});
    keys.release(XK_Super_L);
    keys.release(XK_Control_L);

    keys.press(XK_Control_R);
    for (int i = 0; i < 4; ++i)
        keys.press(XK_space);
    keys.release(XK_space);
    EXPECT_EQ(settle(), QStringList({"hands_free", "start", "end"}));
}

TEST_F(KeyboardShortcutsX11Test, NumLockAndCapsLockChangeNothing)
{
    keys.tap(XK_Num_Lock);
    keys.tap(XK_Caps_Lock);
    EXPECT_EQ(settle(), QStringList{});
    keys.press(XK_Control_R);
    keys.press(XK_space);
    keys.release(XK_space);
    keys.release(XK_Control_R);
    keys.press(XK_Control_L);
    keys.press(XK_Super_L);
    keys.tap(XK_v);
    keys.release(XK_Super_L);
    keys.release(XK_Control_L);
    const QStringList fired = settle();
    keys.tap(XK_Num_Lock);
    keys.tap(XK_Caps_Lock);
    EXPECT_EQ(fired, QStringList({"hands_free", "start", "end", "paste_transcript"}));
}

TEST_F(KeyboardShortcutsX11Test, WithDictationShortcutsOffTheKeysAreIgnored)
{
    settings.setDictationHotkeyEnabled(false);
    keys.press(XK_Control_R);
    keys.tap(XK_space);
    keys.press(XK_Control_L);
    keys.press(XK_Super_L);
    keys.tap(XK_v);
    EXPECT_EQ(settle(), QStringList{});
    EXPECT_TRUE(service.currentlyPressedKeys().isEmpty());
    EXPECT_FALSE(service.fnKeyHeld());
}

// The monitor sees everything typed anywhere: it may keep only what is held, and log nothing.
TEST_F(KeyboardShortcutsX11Test, TypedTextIsNeitherKeptNorLogged)
{
    log.clear();
    for (xcb_keysym_t letter : {XK_s, XK_e, XK_c, XK_r, XK_e, XK_t, XK_space, XK_7})
        keys.tap(letter);
    keys.press(XK_Shift_L);
    keys.press(XK_k);
    EXPECT_EQ(settle(), QStringList{});
    EXPECT_EQ(service.currentlyPressedKeys(), QSet<KeyCode>({KeyCode::Shift, KeyCode::K}));
    keys.release(XK_k);
    keys.release(XK_Shift_L);
    settle();
    EXPECT_TRUE(service.currentlyPressedKeys().isEmpty());
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

// A paste is a synthetic Ctrl+V, often sent while the user is still on shortcut keys. It fires
// no binding, and the keys the user holds are held again after it: Ctrl+Super held, every
// further V pastes again.
TEST_F(KeyboardShortcutsX11Test, APasteFiresNothingAndLeavesTheUsersKeysHeld)
{
    XTestKeyboard keyboard{desktop};
    const struct {
        const char* label;
        QList<xcb_keysym_t> held;
        QSet<KeyCode> pressed;
    } cases[] = {
        {"Ctrl+Super", {XK_Control_L, XK_Super_L}, {KeyCode::Control, KeyCode::Command}},
        {"fn", {XK_Control_R}, {KeyCode::Fn}},
        {"fn+Shift", {XK_Control_R, XK_Shift_L}, {KeyCode::Fn, KeyCode::Shift}},
        {"Alt+Super", {XK_Alt_L, XK_Super_L}, {KeyCode::Option, KeyCode::Command}},
    };
    for (const auto& c : cases) {
        for (xcb_keysym_t key : c.held)
            keys.press(key);
        settle();
        keyboard.postCommandShortcut(KeyCode::V);
        EXPECT_EQ(settle(), QStringList{}) << c.label;
        EXPECT_EQ(service.currentlyPressedKeys(), c.pressed) << c.label;
        for (xcb_keysym_t key : c.held)
            keys.release(key);
        settle();
    }

    // The server takes our presses and the paste's keys on two connections: each paste waits
    // until the presses before it are in, as a user's keys are long before a paste.
    keys.press(XK_Control_L);
    keys.press(XK_Super_L);
    for (int i = 0; i < 3; ++i) {
        keys.tap(XK_v);
        keys.sync();
        keyboard.postCommandShortcut(KeyCode::V);
    }
    EXPECT_EQ(settle(), QStringList(3, "paste_transcript"));
}

// Restarting the monitor (as every successful trust check does) keeps track of held keys.
TEST_F(KeyboardShortcutsX11Test, KeysHeldAcrossARestartAreStillReleased)
{
    keys.press(XK_Super_L);
    settle();
    service.stopMonitoring();
    service.startMonitoring();
    keys.release(XK_Super_L);
    settle();
    EXPECT_FALSE(service.currentlyPressedKeys().contains(KeyCode::Command));
}

} // namespace
