#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>
// xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include "XTestInjector.h"
#include "platform/linux/XcbHotkeyRegistrar.h"

namespace {

void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    ASSERT_TRUE(process.waitForFinished());
}

struct AutoRepeat {
    bool enabled = false;
    int delayMs = 0;
    int intervalMs = 0;
};

// The server's auto-repeat of held keys, as XKB reports it.
AutoRepeat serverAutoRepeat()
{
    XcbConnection connection;
    xcb_connection_t* c = connection.get();
    std::free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    xcb_xkb_get_controls_reply_t* controls =
        xcb_xkb_get_controls_reply(c, xcb_xkb_get_controls(c, XCB_XKB_ID_USE_CORE_KBD), nullptr);
    if (!controls)
        return {};
    const AutoRepeat repeat{(controls->enabledControls & XCB_XKB_BOOL_CTRL_REPEAT_KEYS) != 0, controls->repeatDelay,
                            controls->repeatInterval};
    std::free(controls);
    return repeat;
}

// The ids the presses reported, once the press of `last` has come (or after 5 s without a press).
QList<quint32> idsUntil(QSignalSpy& pressed, quint32 last)
{
    while ((pressed.isEmpty() || pressed.last().first().toUInt() != last) && pressed.wait(5000)) {
    }
    QList<quint32> ids;
    for (const QList<QVariant>& press : pressed)
        ids.append(press.first().toUInt());
    return ids;
}

// Super+E, down, held past the server's auto-repeat delay and several repeats; E let go and
// pressed again, a new press; then Super+Space, the hotkey registered last, so that every press
// before it has been seen when it arrives.
void letGoAfterRepeatsAndPressAgain(XTestInjector& keyboard, const AutoRepeat& repeat)
{
    QTest::qWait(repeat.delayMs + 5 * repeat.intervalMs);
    keyboard.release(XK_e);
    keyboard.tap(XK_e);
    keyboard.tap(XK_space);
    keyboard.release(XK_Super_L);
    keyboard.sync();
}

class XcbHotkeyRegistrarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        ASSERT_TRUE(registrar.install());
    }

    XcbHotkeyRegistrar registrar;
};

TEST_F(XcbHotkeyRegistrarTest, PressesReachUsWhateverTheLockKeys)
{
    using M = HotkeyRegistrar::Modifier;
    ASSERT_TRUE(registrar.registerHotkey(1, Qt::Key_E, M::Super | M::Shift));
    ASSERT_TRUE(registrar.registerHotkey(2, Qt::Key_Space, M::Super | M::Shift));
    ASSERT_TRUE(registrar.registerHotkey(3, Qt::Key_E, M::Super));
    QSignalSpy pressed(&registrar, &HotkeyRegistrar::pressed);

    xdotool({"key", "super+shift+e"});
    xdotool({"key", "super+e"});
    xdotool({"key", "Num_Lock", "super+shift+space", "Num_Lock"});
    xdotool({"key", "Caps_Lock", "super+e", "Caps_Lock"});
    xdotool({"key", "shift+e"});
    while (pressed.size() < 4 && pressed.wait(5000)) {
    }
    QList<quint32> ids;
    for (const QList<QVariant>& press : pressed)
        ids.append(press.first().toUInt());
    EXPECT_EQ(ids, QList<quint32>({1, 3, 2, 3}));
}

TEST_F(XcbHotkeyRegistrarTest, AHeldKeyFiresOnceUntilItIsReleased)
{
    using M = HotkeyRegistrar::Modifier;
    ASSERT_TRUE(registrar.registerHotkey(3, Qt::Key_E, M::Super));
    // Pressed last, so that every press before it has been seen when it arrives.
    ASSERT_TRUE(registrar.registerHotkey(2, Qt::Key_Space, M::Super));
    QSignalSpy pressed(&registrar, &HotkeyRegistrar::pressed);
    const AutoRepeat repeat = serverAutoRepeat();
    ASSERT_TRUE(repeat.enabled);

    XTestInjector keyboard;
    keyboard.press(XK_Super_L);
    keyboard.press(XK_e);
    // A second press without a release. (The server drops it: a second XTest press of a key
    // already down is no repeat.)
    keyboard.press(XK_e);
    keyboard.sync();
    letGoAfterRepeatsAndPressAgain(keyboard, repeat);
    EXPECT_EQ(idsUntil(pressed, 2), QList<quint32>({3, 3, 2}));
}

// A key that another window had when its hotkey was taken, and that is still held, is no press
// of the hotkey: neither is its auto-repeat. Its next press after it is let go is one.
TEST_F(XcbHotkeyRegistrarTest, AKeyDownBeforeItsHotkeyIsTakenFiresOnlyOnItsNextPress)
{
    using M = HotkeyRegistrar::Modifier;
    const AutoRepeat repeat = serverAutoRepeat();
    ASSERT_TRUE(repeat.enabled);
    XTestInjector keyboard;
    keyboard.press(XK_Super_L);
    keyboard.press(XK_e);
    keyboard.sync();
    ASSERT_TRUE(registrar.registerHotkey(3, Qt::Key_E, M::Super));
    ASSERT_TRUE(registrar.registerHotkey(2, Qt::Key_Space, M::Super));
    QSignalSpy pressed(&registrar, &HotkeyRegistrar::pressed);
    letGoAfterRepeatsAndPressAgain(keyboard, repeat);
    EXPECT_EQ(idsUntil(pressed, 2), QList<quint32>({3, 2}));
}

// Sending keys to another application ends the grab that a hotkey's press began while its key
// is still down: the release then goes to that application. The key must not stay "held".
TEST_F(XcbHotkeyRegistrarTest, AKeyLetGoOfAfterTheGrabEndedIsUpForTheNextPress)
{
    using M = HotkeyRegistrar::Modifier;
    ASSERT_TRUE(registrar.registerHotkey(3, Qt::Key_E, M::Super));
    ASSERT_TRUE(registrar.registerHotkey(1, Qt::Key_E, M::Super | M::Shift));
    QSignalSpy pressed(&registrar, &HotkeyRegistrar::pressed);

    XTestInjector keyboard;
    keyboard.press(XK_Super_L);
    keyboard.press(XK_e);
    keyboard.sync();
    ASSERT_TRUE(pressed.wait(5000));
    registrar.releaseActiveGrab();
    keyboard.release(XK_e);
    keyboard.release(XK_Super_L);
    keyboard.hold({XK_Super_L, XK_Shift_L, XK_e}, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.size() == 2; }, 5000));
    EXPECT_EQ(pressed.last().first().toUInt(), 1u);
}

TEST_F(XcbHotkeyRegistrarTest, ACombinationHeldByAnotherProgramFailsAndLeavesTheOthers)
{
    using M = HotkeyRegistrar::Modifier;
    XcbHotkeyRegistrar otherProgram;
    ASSERT_TRUE(otherProgram.install());
    ASSERT_TRUE(otherProgram.registerHotkey(7, Qt::Key_E, M::Super));

    EXPECT_FALSE(registrar.registerHotkey(3, Qt::Key_E, M::Super));
    EXPECT_TRUE(registrar.registerHotkey(1, Qt::Key_E, M::Super | M::Shift));

    otherProgram.uninstall();
    EXPECT_TRUE(registrar.registerHotkey(3, Qt::Key_E, M::Super));
}

// A second layout sets the group bits (13 and 14) of an event's state; they, Caps Lock and
// Num Lock never decide a match, any other modifier does.
TEST(XcbHotkeyRegistrarMatchTest, LocksAndLayoutGroupsAreIgnored)
{
    constexpr quint16 superShift = XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT;
    constexpr quint16 numLock = XCB_MOD_MASK_2;
    const struct {
        quint16 state;
        bool matches;
    } cases[] = {
        {superShift, true},
        {superShift | 0x2000, true},
        {superShift | 0x4000, true},
        {superShift | 0x6000 | XCB_MOD_MASK_LOCK | numLock, true},
        {superShift | 0x2000 | XCB_MOD_MASK_CONTROL, false},
        {XCB_MOD_MASK_4 | 0x2000, false},
        {superShift | XCB_MOD_MASK_5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XcbHotkeyRegistrar::stateMatches(superShift, c.state, numLock), c.matches) << std::hex << c.state;
}

} // namespace
