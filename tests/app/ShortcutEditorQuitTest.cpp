#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>
#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "app/KelvoraApp.h"
#include "foundation/NotificationCenter.h"
#include "services/KeyboardShortcutService.h"
#include "support/ShortcutEditorPath.h"
#include "support/TestDesktop.h"

namespace {

[[noreturn]] void endWith(int code, const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    std::fflush(nullptr);
    std::_Exit(code);
}

// In a process of its own: the program is launched, its settings window opened, and the
// shortcut editor set recording; then the user holds Ctrl+Q in the editor's sheet window, the
// program's event loop ends and the program is torn down, and it says whether the recording
// outlived it. The keys are held before the loop runs, so that Ctrl+Q is what ends it.
[[noreturn]] void quitWhileTheEditorRecords()
{
    TestDesktop desktop;
    auto* app = new KelvoraApp(desktop.desktop(), NotificationCenter::shared(), AppServices::shared());
    app->launch();
    app->openSettings();
    QQuickWindow* settings = app->settingsWindow();
    if (!settings || !QTest::qWaitForWindowExposed(settings, 10000))
        endWith(2, "no settings window");
    XTestInjector pointer;
    ShortcutEditorPath(pointer).startRecording(QuickWindowHost::find(settings->contentItem(), QStringLiteral("shortcutsRow")),
                                               QStringLiteral("hands_free"));
    KeyboardShortcutService& shortcuts = KeyboardShortcutService::shared();
    if (::testing::Test::HasFatalFailure() || !QTest::qWaitFor([&] { return shortcuts.isRecording(); }, 10000))
        endWith(2, "no recording in the editor");
    const auto editorHasTheKeyboard = [] {
        auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
        return window && QuickWindowHost::find(window->contentItem(), QStringLiteral("shortcutEditorSheetContent"));
    };
    if (!QTest::qWaitFor(editorHasTheKeyboard, 10000))
        endWith(2, "the editor's sheet does not have the keyboard");

    pointer.hold({XK_Control_L, XK_q}, 150);
    QTimer::singleShot(10000, [] { endWith(3, "Ctrl+Q did not quit"); });
    QCoreApplication::exec();
    delete app;
    endWith(0, shortcuts.isRecording() ? "still recording" : "recording ended");
}

TEST(ShortcutEditorQuitTest, CtrlQInTheRecordingEditorsSheetEndsTheRecordingAndTheProgramCleanly)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWhileTheEditorRecords(), ::testing::ExitedWithCode(0), "recording ended");
}

} // namespace
