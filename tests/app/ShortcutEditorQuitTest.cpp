#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>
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
// shortcut editor set recording; then the program quits as its Quit command makes it quit,
// its event loop ending and the program torn down, and says whether the recording outlived it.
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

    QTimer::singleShot(0, app, &KelvoraApp::quit);
    QCoreApplication::exec();
    delete app;
    endWith(0, shortcuts.isRecording() ? "still recording" : "recording ended");
}

TEST(ShortcutEditorQuitTest, QuittingDuringARecordingEndsItAndTheProgramCleanly)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWhileTheEditorRecords(), ::testing::ExitedWithCode(0), "recording ended");
}

} // namespace
