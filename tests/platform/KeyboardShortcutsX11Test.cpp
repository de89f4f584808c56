#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

#include "platform/linux/X11Keymap.h"
#include "support/FakeScreenSaver.h"
#include "support/TerminalJob.h"
#include "support/KeyboardBundle.h"
#include "support/LogCapture.h"
#include "support/TemporarySettings.h"
#include "support/TextFieldProcess.h"
#include "support/VirtualScheduler.h"
#include "KeyboardLayout.h"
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
    LogCapture log;
    X11KeyboardBundle parts{settings, store.center};
    X11KeyEventMonitor& monitors = parts.monitors;
    X11Accessibility& desktop = parts.desktop;
    KeyboardShortcutService& service = parts.shortcuts;
    XTestInjector keys;
    QList<KeyEvent> seen;
    QStringList calls;
};

TEST_F(KeyboardShortcutsX11Test, RightCtrlIsFnForHandsFreeAndPushToTalk)
{
    // Held like a person, Right Ctrl alone starts hands-free when it is let go.
    keys.hold({XK_Control_R}, 150);
    EXPECT_EQ(settle(), QStringList{"hands_free"});
    keys.press(XK_Control_R);
    EXPECT_EQ(settle(), QStringList{});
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
    EXPECT_EQ(settle(), QStringList({"command_mode"}));
}

// Right Ctrl is also the Control of the user's chords: the application in front gets them,
// and no dictation starts.
TEST_F(KeyboardShortcutsX11Test, RightCtrlChordsGoToTheApplicationAndStartNothing)
{
    TextFieldProcess field;
    ASSERT_TRUE(field.isReady());
    keys.press(XK_Control_R);
    keys.hold({XK_c}, 120);
    keys.hold({XK_v}, 120);
    keys.release(XK_Control_R);
    EXPECT_TRUE(field.waitFor([&] { return field.keys().size() == 2; }));
    EXPECT_EQ(field.keys(), QStringList({"Ctrl+C", "Ctrl+V"}));
    EXPECT_EQ(settle(), QStringList{});
}

// A screen locker holds the keyboard; XInput2 still reports every key to us.
TEST_F(KeyboardShortcutsX11Test, WhileAnotherClientHoldsTheKeyboardRightCtrlStartsNothing)
{
    XcbConnection locker;
    xcb_grab_keyboard_reply_t* grab = xcb_grab_keyboard_reply(
        locker.get(),
        xcb_grab_keyboard(locker.get(), 0, locker.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    ASSERT_TRUE(grab && grab->status == XCB_GRAB_STATUS_SUCCESS);
    std::free(grab);
    keys.hold({XK_Control_R}, 150);
    keys.press(XK_Control_L);
    keys.press(XK_Super_L);
    keys.hold({XK_v}, 120);
    keys.release(XK_Super_L);
    keys.release(XK_Control_L);
    EXPECT_EQ(settle(), QStringList{});

    xcb_ungrab_keyboard(locker.get(), XCB_CURRENT_TIME);
    locker.sync();
    keys.hold({XK_Control_R}, 150);
    EXPECT_EQ(settle(), QStringList{"hands_free"});
}

TEST_F(KeyboardShortcutsX11Test, WhileTheDesktopReportsItsLockScreenRightCtrlStartsNothing)
{
    FakeScreenSaver screenSaver;
    ASSERT_TRUE(screenSaver.registered);
    screenSaver.active = true;
    keys.hold({XK_Control_R}, 150);
    EXPECT_EQ(settle(), QStringList{});
    screenSaver.active = false;
    keys.hold({XK_Control_R}, 150);
    EXPECT_EQ(settle(), QStringList{"hands_free"});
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
    EXPECT_EQ(settle(), QStringList({"start", "end"}));
}

TEST_F(KeyboardShortcutsX11Test, NumLockAndCapsLockChangeNothing)
{
    keys.tap(XK_Num_Lock);
    keys.tap(XK_Caps_Lock);
    EXPECT_EQ(settle(), QStringList{});
    keys.hold({XK_Control_R}, 100);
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

// A paste is a synthetic Ctrl+V, often asked for while the user is still on shortcut keys.
// It waits until they are let go, so the application gets a plain Ctrl+V; the user's keys are
// never pressed again (none is left down afterwards), and the paste fires no binding.
// (Under Xvfb the person shares the program's XTest device, whose releases the server would
// obey: what shows the fault here is the order of the keys, not a modifier left stuck.)
TEST_F(KeyboardShortcutsX11Test, APasteWaitsForTheUsersKeysToBeReleased)
{
    XTestKeyboard& keyboard = parts.keyboard;
    TextFieldProcess field;
    ASSERT_TRUE(field.isReady());
    const struct {
        const char* label;
        QList<xcb_keysym_t> held;
    } cases[] = {
        {"Ctrl+Super", {XK_Control_L, XK_Super_L}},
        {"Alt+Super", {XK_Alt_L, XK_Super_L}},
        {"Shift+Super+E", {XK_Shift_L, XK_Super_L, XK_e}},
        {"Right Ctrl+Shift", {XK_Control_R, XK_Shift_L}},
    };
    for (const auto& c : cases) {
        const qsizetype before = field.keys().size();
        seen.clear();
        {
            HeldKeys person(c.held, 300);
            keyboard.postCommandShortcut(KeyCode::V);
        }
        // The field also gets the held letter, as the user typed it.
        const auto pastes = [&] { return field.keys().mid(before).filter("V"); };
        EXPECT_TRUE(field.waitFor([&] { return !pastes().isEmpty(); })) << c.label;
        EXPECT_EQ(pastes(), QStringList{"Ctrl+V"}) << c.label;
        EXPECT_EQ(settle(), QStringList{}) << c.label;
        // Every key of the user's was up before the paste's own Control went down.
        const quint16 v = virtualKeyCode(KeyCode::V).value();
        QList<int> flagsBeforePaste;
        for (const KeyEvent& event : seen) {
            if (event.type == KeyEvent::Type::KeyDown && event.virtualKeyCode == v)
                break;
            if (event.type == KeyEvent::Type::FlagsChanged)
                flagsBeforePaste.append(event.modifierFlags.toInt());
        }
        EXPECT_EQ(flagsBeforePaste.mid(flagsBeforePaste.size() - 2),
                  QList<int>({0, ModifierFlags(ModifierFlag::Control).toInt()})) << c.label;
        XcbConnection server;
        EXPECT_TRUE(X11Keymap(server.get()).keysDown().isEmpty()) << c.label;
    }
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

namespace {

// A binding that is a chord is this program's alone: an xterm in front reads nothing of Alt+K
// used twice as a hands-free binding, with Caps Lock or Num Lock on and in a Russian layout
// group too, nor of Right Ctrl + Space, while Left Ctrl + Space and ordinary keys still reach it.
// Once the binding is gone, or monitoring has stopped, the chords reach the terminal again.
TEST_F(KeyboardShortcutsX11Test, ABindingsChordNeverReachesTheTerminalInFront)
{
    TerminalJob terminal(QStringLiteral("xterm"));
    ASSERT_TRUE(terminal.isReady());
    terminal.focus();
    QByteArray expected;
    // Types 1, a key that reads the same in every layout here, and waits until the terminal's job
    // has read it and the service has handled every key before it; gives what fired.
    const auto typeOne = [&] {
        expected += '1';
        keys.hold({XK_1}, 100);
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.input() == expected; }))
            << terminal.input().toHex(' ').toStdString() << " instead of " << expected.toHex(' ').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return !seen.isEmpty() && seen.last().type == KeyEvent::Type::KeyUp &&
                   seen.last().virtualKeyCode == virtualKeyCode(KeyCode::One);
        }));
        scheduler->runPending();
        return std::exchange(calls, {});
    };
    // What Alt+K and Left Ctrl + Space type there while they are no binding.
    keys.hold({XK_Alt_L, XK_k}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !terminal.input().isEmpty(); }));
    const QByteArray altK = terminal.input();
    expected = altK;
    EXPECT_EQ(typeOne(), QStringList{});

    const QList<CustomKeyboardShortcut> defaults = settings.shortcuts();
    settings.setShortcuts(defaults + QList<CustomKeyboardShortcut>{
                                         {QUuid::createUuid(), {KeyCode::Option, KeyCode::K}, ShortcutAction::HandsFree}});
    const struct {
        const char* name;
        xcb_keysym_t lock;
        bool russian;
    } cases[] = {{"no lock", XCB_NO_SYMBOL, false}, {"Caps Lock", XK_Caps_Lock, false},
                 {"Num Lock", XK_Num_Lock, false}, {"Russian group", XCB_NO_SYMBOL, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::optional<KeyboardLayout> layout;
        if (each.russian) {
            ASSERT_TRUE(layout.emplace(QStringLiteral("us,ru"), 1).applied());
        }
        if (each.lock != XCB_NO_SYMBOL)
            keys.tap(each.lock);
        keys.hold({XK_Alt_L, XK_k}, 150);
        keys.hold({XK_Alt_L, XK_k}, 150);
        EXPECT_EQ(typeOne(), QStringList({"hands_free", "hands_free"}));
        if (each.lock != XCB_NO_SYMBOL)
            keys.tap(each.lock);
    }

    // Right Ctrl + Space is push-to-talk and stays here; Left Ctrl + Space is the terminal's NUL.
    keys.hold({XK_Control_R, XK_space}, 150);
    keys.hold({XK_Control_L, XK_space}, 150);
    expected += '\0';
    EXPECT_EQ(typeOne(), QStringList({"start", "end"}));

    settings.setShortcuts(defaults);
    keys.hold({XK_Alt_L, XK_k}, 150);
    expected += altK;
    EXPECT_EQ(typeOne(), QStringList{});
    service.stopMonitoring();
    ASSERT_TRUE(monitors.addGlobalMonitor([this](const KeyEvent& event) { seen.append(event); }));
    keys.hold({XK_Control_R, XK_space}, 150);
    expected += '\0';
    EXPECT_EQ(typeOne(), QStringList{});
}

} // namespace
