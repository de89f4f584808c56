// The context overlay on the X server (Xvfb, xcb): from a finished detection to the overlay's
// first frame (target p95 50 ms once warm; the first show, which builds the panel, apart), and
// an open overlay that has finished fading in draws nothing more.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>
#include <benchmark/benchmark.h>
#include <memory>

#include "app/QmlModule.h"
#include "foundation/Scheduler.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/OverlayMenuModel.h"
#include "panels/UniversalOverlayController.h"
#include "platform/linux/X11KeyboardGrab.h"
#include "platform/linux/XInputButtonListener.h"
#include "support/EventLoop.h"
#include "support/Samples.h"

namespace {

bool onX11(benchmark::State& state)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return true;
    state.SkipWithError("needs an X server (run through make bench)");
    return false;
}

AppContext pageContext()
{
    AppContext context;
    context.frontmostApp = {"Firefox", "org.mozilla.firefox"};
    context.browserURL = QUrl("https://example.com/blog/a-long-story");
    context.contextType = ContextType::browserPage(*context.browserURL);
    context.selectedText = QStringLiteral("A sentence the user selected on the page.");
    return context;
}

// The overlay as the program makes it, keyboard grab and click listener included.
struct Overlay {
    XInputButtonListener clicks;
    UniversalOverlayController controller{UniversalOverlayController::Collaborators{
        Scheduler::shared(),
        [](OverlayMenuModel& menu) { return UniversalOverlayController::makePanel(applicationQmlEngine(), menu); },
        nullptr, {}, &X11KeyboardGrab::instance(), &clicks}};

    // Seconds from show to the first frame, or a negative value when none came.
    double showToFirstFrame()
    {
        QElapsedTimer clock;
        clock.start();
        controller.show(pageContext());
        bool drawn = false;
        const auto connection =
            QObject::connect(controller.panel()->quickWindow(), &QQuickWindow::frameSwapped, [&] { drawn = true; });
        const bool ok = runEventLoopUntil([&] { return drawn; }, 5000, 0);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        QObject::disconnect(connection);
        return ok ? seconds : -1;
    }
    void hideAndWait()
    {
        controller.hide();
        runEventLoopUntil([&] { return !controller.isVisible(); }, 5000, 0);
    }
};

void warmImports()
{
    // At launch the main window has already made the engine and loaded the modules the menu
    // imports.
    static std::unique_ptr<QObject> imported = [] {
        QQmlComponent imports(&applicationQmlEngine());
        imports.setData("import QtQuick\nimport QtQuick.Controls\nimport Kelvora\nItem { property color c: Theme.label }",
                        QUrl());
        return std::unique_ptr<QObject>(imports.create());
    }();
}

void BM_DetectionToOverlayFrame(benchmark::State& state)
{
    if (!onX11(state))
        return;
    warmImports();
    Overlay overlay;
    FirstAndLaterSamples samples;
    for (auto _ : state) {
        const double seconds = overlay.showToFirstFrame();
        if (seconds < 0) {
            state.SkipWithError("the overlay drew no frame");
            return;
        }
        state.SetIterationTime(seconds);
        samples.add(seconds * 1000);
        state.PauseTiming();
        overlay.hideAndWait();
        state.ResumeTiming();
    }
    samples.report(state, "first_show_ms");
    state.counters["target_p95_ms"] = 50;
}
BENCHMARK(BM_DetectionToOverlayFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// Frames drawn in one second by an open overlay once its fade-in is over: 0.
void BM_OpenOverlayIdleFrames(benchmark::State& state)
{
    if (!onX11(state))
        return;
    warmImports();
    Overlay overlay;
    int idle = 0;
    for (auto _ : state) {
        if (overlay.showToFirstFrame() < 0) {
            state.SkipWithError("the overlay drew no frame");
            return;
        }
        // Let the fade-in end.
        runEventLoopUntil([] { return false; }, 500, 200);
        int frames = 0;
        const auto connection =
            QObject::connect(overlay.controller.panel()->quickWindow(), &QQuickWindow::frameSwapped, [&] { ++frames; });
        runEventLoopUntil([] { return false; }, 1000, 200);
        QObject::disconnect(connection);
        idle += frames;
        overlay.hideAndWait();
    }
    state.counters["idle_frames_per_s"] = double(idle) / double(state.iterations());
}
BENCHMARK(BM_OpenOverlayIdleFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
