#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <functional>
#include <optional>

#include "platform/XTestInjector.h"
#include "platform/linux/XcbConnection.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibleTree.h"
#include "support/ProcessWindows.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/SignedInProgram.h"

namespace {

const QString mainWindow = QStringLiteral("Kelvora");
const QString settingsWindow = QStringLiteral("Settings");

// The signed-in program, its windows read as a screen reader reads them and clicked as a person
// clicks: where the reader says a control is drawn.
class SettingsSignOutTest : public SignedInProgramFixture {
protected:
    void SetUp() override
    {
        SignedInProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_FALSE(bus.address().isEmpty()) << "the accessibility bus did not start";
        ASSERT_NO_FATAL_FAILURE(launch(program));
        pid = program.process.processId();
        ASSERT_TRUE(QTest::qWaitFor([&] { return find(mainWindow, QStringLiteral("Settings")).has_value(); }, 20000))
            << log();
    }

    std::string log() { return program.logLines().join('\n').toStdString(); }

    // The top-level window of the program with this title, shown.
    xcb_window_t window(const QString& title) { return shownWindowTitled(x11, pid, title); }

    std::optional<AccessibleNode> find(const QString& windowTitle, const QString& name)
    {
        for (const AccessibleNode& node :
             walkAccessibleTree(bus.address(), pid, windowTitle).value_or(QList<AccessibleNode>())) {
            if (node.name == name && isControlRole(node.role) && !node.extents.isEmpty())
                return node;
        }
        return std::nullopt;
    }

    // Clicks the control named `name` in the window titled `windowTitle`, once both are shown.
    ::testing::AssertionResult click(const QString& windowTitle, const QString& name)
    {
        std::optional<AccessibleNode> node;
        xcb_window_t target = XCB_NONE;
        if (!QTest::qWaitFor([&] { return (target = window(windowTitle)) && (node = find(windowTitle, name)); }, 20000))
            return ::testing::AssertionFailure() << "no " << qPrintable(name) << " in " << qPrintable(windowTitle);
        // Just inside the top left corner: the sizes reported for some rows run past the row.
        const QPoint inside(qMin(node->extents.width() / 2, 12), qMin(node->extents.height() / 2, 10));
        const QPoint at = frameOnServer(x11, target).topLeft() + node->extents.topLeft() + inside;
        keys.click(at.x(), at.y());
        return ::testing::AssertionSuccess();
    }

    xcb_window_t keyboardWindow()
    {
        const ReplyPointer<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(x11.get(), xcb_get_input_focus(x11.get()), nullptr));
        return focus ? focus->focus : XCB_NONE;
    }

    // With the settings window open (Ctrl+, from the main window: the sidebar's Settings opens
    // the main window's own sheet, which the sign-in screen takes away with the library),
    // `signOut` signs out: the settings window closes, and the main window turns to the sign-in
    // screen.
    void expectSettingsClosedBySignOut(const std::function<void()>& signOut)
    {
        ASSERT_TRUE(click(mainWindow, QStringLiteral("Library")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyboardWindow() == window(mainWindow); }, 20000))
            << "the click gave the main window no keyboard";
        keys.hold({XK_Control_L, XK_comma}, 150);
        xcb_window_t settings = XCB_NONE;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (settings = window(settingsWindow)) != XCB_NONE; }, 20000)) << log();
        ASSERT_TRUE(x11.property(settings, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW).isEmpty())
            << "Ctrl+, opened a sheet, not the settings window";
        ASSERT_NO_FATAL_FAILURE(signOut());
        EXPECT_TRUE(program.waitForLine(QStringLiteral("[Auth] Logged out successfully"))) << log();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window(settingsWindow) == XCB_NONE && !find(settingsWindow, QStringLiteral("Sign Out")); },
            20000))
            << "the settings stay over the sign-in screen";
        EXPECT_TRUE(QTest::qWaitFor([&] { return find(mainWindow, QStringLiteral("Continue")).has_value(); }, 20000))
            << "no sign-in screen";
        EXPECT_TRUE(program.isRunning());
    }

    const ScopedEnvironmentVariable accessibility{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"};
    const AccessibilityBus bus;
    RunningInstance program{environment()};
    qint64 pid = 0;
    XcbConnection x11;
    XTestInjector keys;
};

// The settings belong to the signed-in user: their own Sign Out closes them.
TEST_F(SettingsSignOutTest, SignOutOnTheAccountPageClosesTheSettings)
{
    expectSettingsClosedBySignOut([&] {
        ASSERT_TRUE(click(settingsWindow, QStringLiteral("Your account")));
        ASSERT_TRUE(click(settingsWindow, QStringLiteral("Sign Out")));
    });
}

} // namespace
