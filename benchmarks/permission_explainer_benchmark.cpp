// The permission explainer on the X server (Xvfb, xcb): from "Enable … Access" chosen to the
// card's first frame on screen (target 250 ms), the first showing apart from later ones, and a
// bare Qt Quick window of the card's size for comparison.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <benchmark/benchmark.h>
#include <memory>

#include "app/QmlModule.h"
#include "foundation/Scheduler.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/PermissionExplainerController.h"
#include "platform/AlertPresenter.h"
#include "support/EventLoop.h"
#include "support/Samples.h"

namespace {

// The card is dismissed by hand, so nothing reaches the alerts or the check.
class NoAlerts final : public AlertPresenter {
public:
    void present(const Alert&, std::function<void(int)>) override {}
};

bool onX11(benchmark::State& state)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return true;
    state.SkipWithError("needs an X server (run through make bench)");
    return false;
}

// Seconds from `start` to the first frame of the window that `window` then gives, or a negative
// value when none came.
double secondsToFirstFrame(const std::function<void()>& start, const std::function<QQuickWindow*()>& window)
{
    QElapsedTimer clock;
    clock.start();
    start();
    if (!runEventLoopUntil([&] { return window() != nullptr; }, 5000, 0))
        return -1;
    bool drawn = false;
    const auto connection = QObject::connect(window(), &QQuickWindow::frameSwapped, [&] { drawn = true; });
    const bool ok = runEventLoopUntil([&] { return drawn; }, 5000, 0);
    QObject::disconnect(connection);
    return ok ? double(clock.nsecsElapsed()) / 1e9 : -1;
}

void BM_EnableAccessToCardFrame(benchmark::State& state)
{
    if (!onX11(state))
        return;
    // At launch the main window has already made the engine and loaded the modules the card
    // imports.
    QQmlComponent imports(&applicationQmlEngine());
    imports.setData("import QtQuick\nimport QtQuick.Controls\nimport Kelvora\nItem { property color c: Theme.label }",
                    QUrl());
    std::unique_ptr<QObject> imported(imports.create());
    NoAlerts alerts;
    PermissionExplainerController explainer(applicationQmlEngine(), Scheduler::shared(), alerts,
                                            [](const QString&) { return QFuture<ContextProbe::Answer>(); }, nullptr);
    // The card is new on every showing: its first frame is watched from the moment it exists.
    bool drawn = false;
    QObject::connect(&explainer, &PermissionExplainerController::panelChanged, [&] {
        if (FloatingPanelWindow* card = explainer.panel())
            QObject::connect(card->quickWindow(), &QQuickWindow::frameSwapped, card, [&] { drawn = true; });
    });
    FirstAndLaterSamples samples;
    for (auto _ : state) {
        drawn = false;
        QElapsedTimer clock;
        clock.start();
        explainer.show(QStringLiteral("Firefox"));
        if (!runEventLoopUntil([&] { return drawn; }, 5000, 0)) {
            state.SkipWithError("the card drew no frame");
            return;
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.add(seconds * 1000);
        state.PauseTiming();
        explainer.dismiss();
        runEventLoopUntil([] { return false; }, 20, 0);
        state.ResumeTiming();
    }
    samples.report(state);
    state.counters["target_ms"] = 250;
}
BENCHMARK(BM_EnableAccessToCardFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The same road for a bare Qt Quick window of the card's size holding one rectangle.
void BM_BareQuickWindowOfTheCardsSize(benchmark::State& state)
{
    if (!onX11(state))
        return;
    std::vector<double> samples;
    for (auto _ : state) {
        std::unique_ptr<QQuickWindow> window;
        const double seconds = secondsToFirstFrame(
            [&] {
                window = std::make_unique<QQuickWindow>();
                window->resize(PermissionExplainerController::panelSize);
                auto* item = new QQuickItem(window->contentItem());
                item->setFlag(QQuickItem::ItemHasContents);
                window->show();
            },
            [&] { return window.get(); });
        if (seconds < 0) {
            state.SkipWithError("the bare window drew no frame");
            return;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1000);
    }
    state.counters["p50_ms"] = percentile(samples, 0.5);
}
BENCHMARK(BM_BareQuickWindowOfTheCardsSize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
