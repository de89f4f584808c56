// The signed-in window: from a sign-in to the layout's first frame, a page switch to its frame,
// and a confetti burst's first frame and frame rate, beside a bare Qt Quick window animating
// on the same display. The window runs on the session's display (Xvfb with xcb under `make
// bench`); QT_QPA_PLATFORM=offscreen gives the off-screen figures.
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <benchmark/benchmark.h>
#include <memory>

#include "support/EventLoop.h"
#include "support/Samples.h"
#include "support/SignedInWindow.h"
#include "support/TaskOutcome.h"

namespace {

// The code is sent and typed; from its check to the layout's first frame on screen.
void BM_SignInToLayoutFirstFrame(benchmark::State& state)
{
    SignedInWindow signedIn;
    if (!signedIn.ready) {
        state.SkipWithError("no sign-in on the local backend; run inside scripts/test-session.sh");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        finish(signedIn.auth.signOut());
        runEventLoopUntil([&] { return signedIn.model->screen() == MainView::Screen::SignIn; });
        finish(signedIn.auth.sendOTP(signedIn.email));
        const QString code = signedIn.backend.lastSignInCode();
        QSignalSpy frames(&signedIn.window, &QQuickWindow::frameSwapped);
        QElapsedTimer clock;
        clock.start();
        signedIn.auth.verifyOTP(signedIn.email, code);
        bool shown = false;
        double ms = -1;
        runEventLoopUntil([&] {
            if (!shown && signedIn.model->screen() == MainView::Screen::MainLayout) {
                shown = true;
                frames.clear();
            }
            if (shown && !frames.isEmpty())
                ms = double(clock.nsecsElapsed()) / 1e6;
            return ms >= 0;
        }, 10000, 0);
        if (ms < 0) {
            state.SkipWithError("the layout drew no frame");
            return;
        }
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_SignInToLayoutFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The current page set to the next one, to the frame that shows it.
void BM_PageSwitchToFrame(benchmark::State& state)
{
    SignedInWindow signedIn;
    if (!signedIn.ready) {
        state.SkipWithError("no sign-in on the local backend; run inside scripts/test-session.sh");
        return;
    }
    std::vector<double> samples;
    int page = 0;
    for (auto _ : state) {
        page = (page + 1) % 6;
        QSignalSpy frames(&signedIn.window, &QQuickWindow::frameSwapped);
        QElapsedTimer clock;
        clock.start();
        signedIn.model->setCurrentView(static_cast<MainView::SidebarTab>(page));
        if (!frames.wait(10000)) {
            state.SkipWithError("no frame after the switch");
            return;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
    }
    state.counters["median_ms"] = median(samples);
    state.counters["p95_ms"] = percentile(samples, 0.95);
}
BENCHMARK(BM_PageSwitchToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(120);

// Frames drawn over the first three seconds after `start`, and the wait for the first of them.
struct BurstFrames {
    double firstFrameMs = -1;
    double framesPerSecond = 0;
};
BurstFrames countFrames(QQuickWindow& window, const std::function<void()>& start)
{
    BurstFrames result;
    int frames = 0;
    QElapsedTimer clock;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        if (frames++ == 0)
            result.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
    });
    clock.start();
    start();
    runEventLoopUntil([&] { return clock.elapsed() >= 3000; }, 4000, 0);
    QObject::disconnect(connection);
    result.framesPerSecond = frames / (double(clock.nsecsElapsed()) / 1e9);
    return result;
}

// A burst thrown over the layout: the frame that starts it, and the frames while it flies.
void BM_ConfettiBurst(benchmark::State& state)
{
    SignedInWindow signedIn;
    AppLayout* layout = signedIn.ready ? signedIn.layout() : nullptr;
    if (!layout) {
        state.SkipWithError("no layout; run inside scripts/test-session.sh");
        return;
    }
    std::vector<double> hitches;
    std::vector<double> rates;
    for (auto _ : state) {
        runEventLoopUntil([&] { return !layout->showConfetti(); }, 10000, 0);
        const BurstFrames burst = countFrames(signedIn.window, [&] { layout->setShowConfetti(true); });
        if (burst.firstFrameMs < 0) {
            state.SkipWithError("the burst drew no frame");
            return;
        }
        state.SetIterationTime(burst.firstFrameMs / 1000);
        hitches.push_back(burst.firstFrameMs);
        rates.push_back(burst.framesPerSecond);
    }
    state.counters["start_hitch_ms"] = median(hitches);
    state.counters["burst_fps"] = median(rates);
}
BENCHMARK(BM_ConfettiBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The yardstick: a bare Qt Quick window of the same size turning one rectangle.
void BM_BareQuickWindowAnimating(benchmark::State& state)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { color: \"white\"\n"
                      "  Rectangle { id: r; width: 40; height: 40; color: \"red\"; anchors.centerIn: parent\n"
                      "    RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: false }\n"
                      "  }\n}\n", QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    QQuickWindow window;
    window.resize(1200, 800);
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1200, 800));
    window.show();
    QSignalSpy first(&window, &QQuickWindow::frameSwapped);
    first.wait(10000);
    auto* animator = root->childItems().first()->findChild<QObject*>();
    std::vector<double> hitches;
    std::vector<double> rates;
    for (auto _ : state) {
        const BurstFrames run = countFrames(window, [&] {
            if (animator)
                animator->setProperty("running", true);
            window.update();
        });
        if (animator)
            animator->setProperty("running", false);
        state.SetIterationTime(std::max(0.0, run.firstFrameMs) / 1000);
        hitches.push_back(run.firstFrameMs);
        rates.push_back(run.framesPerSecond);
    }
    state.counters["start_hitch_ms"] = median(hitches);
    state.counters["fps"] = median(rates);
}
BENCHMARK(BM_BareQuickWindowAnimating)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
