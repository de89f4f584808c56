// The floating HUD on the X server (Xvfb, xcb): how soon a state change is on screen, how long
// the first show takes against a bare Qt Quick window, what making the HUD adds to start-up,
// that a settled or hidden HUD draws nothing, and the CPU the recording pill takes while its
// waveform follows the microphone (target: under 10 % of one core with software rendering).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <sys/resource.h>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

#include "app/QmlModule.h"
#include "foundation/Scheduler.h"
#include "panels/FloatingHUDController.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/PillIndicatorView.h"
#include "platform/linux/GrantedMicrophonePermission.h"
#include "models/AppSettings.h"
#include "services/AudioRecorderService.h"
#include "services/InstantTTSService.h"
#include "support/FakeDesktopSettings.h"
#include "support/EventLoop.h"
#include "support/Samples.h"

namespace {

using Kind = FloatingHUDController::DictationState::Kind;

// The HUD as the program makes it: its window, the pill inside and the controller.
struct Hud {
    Hud() { panel.setContent(QString::fromLatin1(FloatingHUDController::viewFile), {{"pill", QVariant::fromValue(&pill)}}); }
    ~Hud() { delete panel.content(); }
    // Shows the recording pill and waits until it is on screen; false (and the benchmark
    // skipped) when it never shows.
    bool showRecording(benchmark::State& state)
    {
        hud.handleDictationState({FloatingHUDController::DictationState::Kind::Recording, {}});
        if (QTest::qWaitForWindowExposed(panel.quickWindow()))
            return true;
        state.SkipWithError("the HUD never showed");
        return false;
    }
    FloatingPanelWindow panel{applicationQmlEngine()};
    FloatingHUDController hud{panel, Scheduler::shared()};
    GrantedMicrophonePermission microphone;
    AudioRecorderService recorder{AppSettings::shared(), microphone};
    InstantTTSService readAloud;
    FakeDesktopSettings desktopSettings;
    PillIndicatorView pill{{hud, readAloud, recorder, AppSettings::shared(), nullptr, desktopSettings, Scheduler::shared()}};
};

// Frames the window puts on screen while `run` runs and until `done` holds (or 5 s pass).
int framesDuring(QQuickWindow& window, const std::function<void()>& run, const std::function<bool(int)>& done)
{
    int frames = 0;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    run();
    (void)QTest::qWaitFor([&] { return done(frames); }, 5000);
    QObject::disconnect(connection);
    return frames;
}

// Runs `change` and waits for the frame that shows it; its time in seconds, or a negative
// value when no frame came.
double secondsToFrame(QQuickWindow& window, const std::function<void()>& change)
{
    QElapsedTimer clock;
    clock.start();
    const int frames = framesDuring(window, change, [](int frames) { return frames > 0; });
    return frames > 0 ? double(clock.nsecsElapsed()) / 1e9 : -1;
}

bool onX11(benchmark::State& state)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return true;
    state.SkipWithError("needs an X server (run through make bench)");
    return false;
}

// What start-up pays for the HUD: its invisible window, the view and the controller. It runs
// first, so its first iteration also pays for compiling the view.
void BM_HUDCreation(benchmark::State& state)
{
    // At launch the main window has already made the engine and the theme and loaded the
    // modules the view imports.
    QQmlComponent imports(&applicationQmlEngine());
    imports.setData("import QtQuick\nimport Kelvora\nItem { property color c: Theme.label }", QUrl());
    std::unique_ptr<QObject> imported(imports.create());
    if (!imported)
        state.SkipWithError(qPrintable(imports.errorString()));
    QQuickWindow mainWindow;
    double first = -1;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto hud = std::make_unique<Hud>();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (first < 0)
            first = seconds * 1000;
        state.SetIterationTime(seconds);
        state.PauseTiming();
        hud.reset();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first;
}
BENCHMARK(BM_HUDCreation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_HUDStateChangeToFrame(benchmark::State& state)
{
    if (!onX11(state))
        return;
    Hud hud;
    if (!hud.showRecording(state))
        return;
    const FloatingHUDController::DictationState states[] = {
        {Kind::Transcribing, {}}, {Kind::TranscribingSlow, {}}, {Kind::Cancelled, {}},
        {Kind::RecordingHandsFree, {}}, {Kind::RecordingWarning, QStringLiteral("59s left")},
    };
    std::vector<double> samples;
    size_t next = 0;
    for (auto _ : state) {
        const auto& dictation = states[next++ % std::size(states)];
        const double seconds = secondsToFrame(*hud.panel.quickWindow(), [&] { hud.hud.handleDictationState(dictation); });
        if (seconds < 0) {
            state.SkipWithError("a state change drew no frame");
            return;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1000);
    }
    reportP50AndP95(state, samples);
}
BENCHMARK(BM_HUDStateChangeToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_HUDFirstShow(benchmark::State& state)
{
    if (!onX11(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        auto hud = std::make_unique<Hud>();
        state.ResumeTiming();
        const double seconds = secondsToFrame(*hud->panel.quickWindow(), [&] { hud->hud.handleDictationState({Kind::Recording, {}}); });
        if (seconds < 0) {
            state.SkipWithError("the first show drew no frame");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_HUDFirstShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The same first show for a bare Qt Quick window of the pill's size holding one rectangle.
void BM_BareQuickWindowFirstShow(benchmark::State& state)
{
    if (!onX11(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<QQuickWindow>();
        window->resize(140, 90);
        QQuickItem item(window->contentItem());
        item.setFlag(QQuickItem::ItemHasContents);
        state.ResumeTiming();
        const double seconds = secondsToFrame(*window, [&] { window->show(); });
        if (seconds < 0) {
            state.SkipWithError("the bare window drew no frame");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_BareQuickWindowFirstShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Frames drawn in one second by a HUD that shows a settled state, and by a hidden one: both 0.
void BM_HUDIdleFrames(benchmark::State& state)
{
    if (!onX11(state))
        return;
    Hud hud;
    int settled = 0;
    int hidden = 0;
    const auto oneSecond = [] {
        QElapsedTimer clock;
        clock.start();
        return [clock](int) { return clock.elapsed() >= 1000; };
    };
    for (auto _ : state) {
        hud.hud.handleDictationState({Kind::Recording, {}});
        // Let the show and its animations end.
        framesDuring(*hud.panel.quickWindow(), [] {}, oneSecond());
        settled += framesDuring(*hud.panel.quickWindow(), [] {}, oneSecond());
        hud.hud.handleDictationState({Kind::Idle, {}});
        framesDuring(*hud.panel.quickWindow(), [] {}, oneSecond());
        hidden += framesDuring(*hud.panel.quickWindow(), [] {}, oneSecond());
    }
    state.counters["settled_frames_per_s"] = double(settled) / double(state.iterations());
    state.counters["hidden_frames_per_s"] = double(hidden) / double(state.iterations());
}
BENCHMARK(BM_HUDIdleFrames)->Unit(benchmark::kMillisecond)->Iterations(2);

// CPU of the whole process while the recording pill follows a microphone at 15 levels a second
// (levels that move, as a voice's do), and the frames it draws for them. The graphics backend is
// the one the session sets (QT_QUICK_BACKEND=software for software rendering).
void BM_HUDRecordingCPU(benchmark::State& state)
{
    if (!onX11(state))
        return;
    Hud hud;
    if (!hud.showRecording(state))
        return;
    QElapsedTimer settle;
    settle.start();
    framesDuring(*hud.panel.quickWindow(), [] {}, [&](int) { return settle.elapsed() >= 500; }); // the show ends
    const auto cpuSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    double cpu = 0;
    double wall = 0;
    int frames = 0;
    int level = 0;
    for (auto _ : state) {
        QTimer levels;
        levels.setInterval(1000 / 15);
        QObject::connect(&levels, &QTimer::timeout, [&] {
            // A voice-like level: rising and falling between quiet and loud.
            hud.pill.showAudioLevel(float(0.2 + 0.7 * std::abs(std::sin(++level * 0.9))));
        });
        QElapsedTimer clock;
        const double cpuBefore = cpuSeconds();
        clock.start();
        levels.start();
        frames += framesDuring(*hud.panel.quickWindow(), [] {}, [&](int) { return clock.elapsed() >= 5000; });
        levels.stop();
        wall += double(clock.nsecsElapsed()) / 1e9;
        cpu += cpuSeconds() - cpuBefore;
    }
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
    state.counters["frames_per_s"] = double(frames) / wall;
    state.counters["software"] = qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software") ? 1 : 0;
}
BENCHMARK(BM_HUDRecordingCPU)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
