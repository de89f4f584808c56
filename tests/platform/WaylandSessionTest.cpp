/*
 * Checks how a Wayland session is recognised from environment variables and what the services do
 * in one. The first test puts a table of variable pairs through the static check. The second
 * builds the accessibility object while the process environment names Wayland, hands it with fakes
 * to the shortcut and accessibility services, and judges them by return values, posted keys and
 * captured log lines.
 */
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "platform/linux/X11Accessibility.h"
#include "services/AccessibilityService.h"
#include "services/KeyboardShortcutService.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakeClipboardWatch.h"
#include "support/FakePasteboard.h"
#include "support/FakeSyntheticKeyboard.h"
#include "support/LogCapture.h"
#include "support/TemporarySettings.h"

namespace {

TEST(WaylandSessionTest, TheSessionTypeDecidesElseAWaylandDisplay)
{
    struct Case {
        const char* sessionType;
        const char* waylandDisplay;
        bool wayland;
    };
    // With "x11" and "wayland-1" the result is false: a session type, once given, outranks the
    // display.
    const Case cases[] = {
        {"wayland", "", true}, {"wayland", "wayland-0", true}, {"", "wayland-0", true},
        {"x11", "", false},    {"x11", "wayland-1", false},    {"", "", false},
        {"tty", "", false},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment;
        // An empty entry leaves its variable out of the environment altogether.
        if (*c.sessionType)
            environment.insert("XDG_SESSION_TYPE", c.sessionType);
        if (*c.waylandDisplay)
            environment.insert("WAYLAND_DISPLAY", c.waylandDisplay);
        EXPECT_EQ(X11Accessibility::isWaylandSession(environment), c.wayland) << c.sessionType << " " << c.waylandDisplay;
    }
}

// The X display of a Wayland session is XWayland's: it reaches X11 programs only, so nothing
// claims the trust that dictation and the hotkeys need, and the user reads why once.
TEST(WaylandSessionTest, UnderWaylandAccessibilityIsNotGranted)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    const QByteArray before = qgetenv("XDG_SESSION_TYPE");
    qputenv("XDG_SESSION_TYPE", "wayland");
    // Capturing starts before the object is built, so lines logged by its constructor count too.
    LogCapture log;
    X11Accessibility desktop;
    // Restored before the services run, so their refusals below rest on what the object found when
    // it was built; the fresh object at the end sees the restored value.
    qputenv("XDG_SESSION_TYPE", before);

    // Locals are destroyed in reverse order, so both services go before the fakes they were given.
    TemporarySettings store;
    FakeKeyEventMonitor monitors;
    KeyboardShortcutService shortcuts{store.settings, store.center, monitors, desktop};
    FakeSyntheticKeyboard keyboard;
    FakePasteboard pasteboard;
    FakeClipboardWatch copies(pasteboard);
    AccessibilityService service(desktop, keyboard, pasteboard, copies, shortcuts);
    shortcuts.startMonitoring();
    EXPECT_FALSE(service.hasAccessibilityPermission());
    EXPECT_FALSE(service.getSelectedText());
    // Without permission, the search for selected text must not resort to sending keys.
    EXPECT_TRUE(keyboard.posted.isEmpty());
    EXPECT_TRUE(log.contains("[Shortcuts] ⚠️ No Accessibility permission - global shortcuts won't work"));
    EXPECT_EQ(log.withPrefix("[Accessibility] Wayland"),
              QStringList{"[Accessibility] Wayland session: dictation and the global hotkeys need an X11 session"});
    // The lists are compared whole, so a third permission line would fail as well as a missing
    // one.
    EXPECT_EQ(log.withPrefix("[Accessibility] Permission: "),
              QStringList(2, "[Accessibility] Permission: NOT GRANTED"));

    // The same display outside a Wayland session is trusted.
    EXPECT_TRUE(X11Accessibility().isProcessTrusted());
}

} // namespace
