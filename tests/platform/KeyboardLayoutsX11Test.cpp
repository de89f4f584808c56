/*
 * Presses keys by their physical place through XTest while a non-US layout group is active, and
 * checks that global hotkeys, the key event monitor and the paste shortcut still recognise them.
 * The fixture applies one layout per test instance, and hold() keeps a chord down while the event
 * loop runs, until the expected reaction arrives or the wait ends. What the tests then compare is
 * the hotkey id, virtual key code or action name that came out, not the symbol the layout types.
 */
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

#include "KeyboardLayout.h"
#include "XTestInjector.h"
#include "platform/linux/X11Accessibility.h"
#include "platform/linux/X11KeyEventMonitor.h"
#include "platform/linux/XcbHotkeyRegistrar.h"
#include "services/KeyboardShortcutService.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"

namespace {

// Places on the keyboard (keycodes of the US layout).
constexpr xcb_keycode_t placeOfE = 26;
constexpr xcb_keycode_t placeOfC = 54;
constexpr xcb_keycode_t placeOfV = 55;
constexpr xcb_keycode_t placeOfOne = 10;
constexpr xcb_keycode_t placeOfSpace = 65;

// `group` counts from zero within the comma-separated `layouts`: {"us,ru", 1} makes Russian the
// active one.
struct Layout {
    const char* layouts;
    int group;
};

// Layouts whose active group is not the US one: a second layout switched to, first groups
// that are not Latin, and AZERTY, whose digit row types symbols without Shift.
const Layout layouts[] = {{"us,ru", 1}, {"ru", 0}, {"gr", 0}, {"il", 0}, {"fr", 0}};

class KeyboardLayoutsX11Test : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        ASSERT_TRUE(layout.applied()) << GetParam().layouts;
    }

    // Holds `modifiers` and then the key at `place` until `done`, as a user does, and lets go.
    bool hold(std::initializer_list<xcb_keysym_t> modifiers, xcb_keycode_t place, const std::function<bool()>& done)
    {
        // Modifiers go by keysym but the key itself by keycode, since a Latin letter's keysym may
        // sit elsewhere or be absent in the layout under test.
        for (xcb_keysym_t modifier : modifiers)
            keys.press(modifier);
        keys.pressKeycode(place);
        keys.sync();
        // The result is kept rather than returned at once, so the keys are let go even after a
        // timeout and cannot leak into the next hold.
        const bool happened = QTest::qWaitFor(done, 5000);
        keys.releaseKeycode(place);
        for (xcb_keysym_t modifier : modifiers)
            keys.release(modifier);
        keys.sync();
        return happened;
    }

    // Declared before `keys`, so the layout is set up before the injector exists and outlives it.
    KeyboardLayout layout{QString::fromLatin1(GetParam().layouts), GetParam().group};
    XTestInjector keys;
};

TEST_P(KeyboardLayoutsX11Test, GlobalHotkeysFire)
{
    using M = HotkeyRegistrar::Modifier;
    XcbHotkeyRegistrar registrar;
    ASSERT_TRUE(registrar.install());
    ASSERT_TRUE(registrar.registerHotkey(1, Qt::Key_E, M::Super | M::Shift));
    ASSERT_TRUE(registrar.registerHotkey(2, Qt::Key_Space, M::Super | M::Shift));
    QSignalSpy pressed(&registrar, &HotkeyRegistrar::pressed);

    EXPECT_TRUE(hold({XK_Super_L, XK_Shift_L}, placeOfE, [&] { return pressed.size() == 1; }));
    EXPECT_TRUE(hold({XK_Super_L, XK_Shift_L}, placeOfSpace, [&] { return pressed.size() == 2; }));
    ASSERT_EQ(pressed.size(), 2);
    EXPECT_EQ(pressed[0].first().toUInt(), 1u);
    EXPECT_EQ(pressed[1].first().toUInt(), 2u);
}

// The monitor names a key by its place, as the shortcuts store it.
TEST_P(KeyboardLayoutsX11Test, KeysAreNamedByTheirPlace)
{
    X11KeyEventMonitor monitors;
    QList<quint16> down;
    ASSERT_TRUE(monitors.addGlobalMonitor([&](const KeyEvent& event) {
        if (event.type == KeyEvent::Type::KeyDown)
            down.append(event.virtualKeyCode);
    }));
    const std::pair<xcb_keycode_t, KeyCode> places[] = {
        {placeOfE, KeyCode::E}, {placeOfC, KeyCode::C}, {placeOfOne, KeyCode::One}};
    for (const auto& [place, key] : places) {
        // Emptied for each place, because the check below wants exactly one press. Under "fr" the
        // place of One types an ampersand, yet the code expected is still that of One.
        down.clear();
        EXPECT_TRUE(hold({}, place, [&] { return !down.isEmpty(); })) << displayName(key).toStdString();
        EXPECT_EQ(down, QList<quint16>{virtualKeyCode(key).value()}) << displayName(key).toStdString();
    }
}

TEST_P(KeyboardLayoutsX11Test, PasteLastTranscriptBindingFires)
{
    ScopedScheduler scheduler;
    TemporarySettings store;
    X11KeyEventMonitor monitors;
    X11Accessibility desktop;
    KeyboardShortcutService service{store.settings, store.center, monitors, desktop};
    QStringList fired;
    service.onShortcutTriggered = [&](ShortcutAction action) { fired.append(rawValue(action)); };
    service.startMonitoring();

    EXPECT_TRUE(hold({XK_Control_L, XK_Super_L}, placeOfV, [&] {
        // The wait itself only turns the Qt event loop; work queued on the virtual scheduler runs
        // when it is pumped here.
        scheduler->runPending();
        return !fired.isEmpty();
    }));
    EXPECT_EQ(fired, QStringList{"paste_transcript"});
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyboardLayoutsX11Test, ::testing::ValuesIn(layouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             // Test names may not contain a comma, so {"us,ru", 1} becomes "usru2"
                             // and {"ru", 0} becomes "ru1".
                             return QString::fromLatin1(info.param.layouts).remove(',').toStdString() +
                                    std::to_string(info.param.group + 1);
                         });

} // namespace
