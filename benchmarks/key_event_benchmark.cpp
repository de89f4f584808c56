#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <xcb/xtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "platform/linux/X11Accessibility.h"
#include "platform/linux/X11KeyEventMonitor.h"
#include "platform/linux/X11Keymap.h"
#include "platform/linux/XcbConnection.h"
#include "services/KeyboardShortcutService.h"

namespace {

// From a key sent through XTest to the dictation shortcut's callback on the main thread: a tap
// of Right Ctrl (fn) fires hands-free when it is let go; each iteration presses it, then times
// its release to the callback. Needs an X server with XTest and XInput2 (make bench runs one).
void BM_KeyEventToCallback(benchmark::State& state)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    NotificationCenter center;
    AppSettings settings(defaults, center);
    X11KeyEventMonitor monitors;
    X11Accessibility desktop;
    KeyboardShortcutService service(settings, center, monitors, desktop);
    service.startMonitoring();

    XcbConnection injector;
    const std::optional<xcb_keycode_t> rightCtrl = X11Keymap(injector.get()).keycodeFor(KeyCode::Fn);
    if (!desktop.isProcessTrusted() || !rightCtrl) {
        state.SkipWithError("needs an X server with XTest and XInput2");
        return;
    }
    const auto sendKey = [&](uint8_t type) {
        xcb_test_fake_input(injector.get(), type, *rightCtrl, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(injector.get());
    };

    QEventLoop loop;
    QElapsedTimer clock;
    qint64 firedNs = 0;
    service.onShortcutTriggered = [&](ShortcutAction) {
        firedNs = clock.nsecsElapsed();
        loop.quit();
    };
    QList<double> latenciesMs;
    for (auto _ : state) {
        firedNs = 0;
        const Scheduler::TimerId guard = Scheduler::shared().schedule(2000, &loop, [&] { loop.quit(); });
        // A tap of Right Ctrl fires when it is let go: the latency runs from the release.
        sendKey(XCB_KEY_PRESS);
        while (!service.fnKeyHeld())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        clock.start();
        sendKey(XCB_KEY_RELEASE);
        loop.exec();
        Scheduler::shared().cancel(guard);
        if (firedNs == 0) {
            state.SkipWithError("the callback never ran");
            return;
        }
        state.SetIterationTime(double(firedNs) / 1e9);
        latenciesMs.append(double(firedNs) / 1e6);
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    state.counters["median_ms"] = latenciesMs.at(latenciesMs.size() / 2);
    state.counters["p95_ms"] = latenciesMs.at(latenciesMs.size() * 95 / 100);
    state.counters["max_ms"] = latenciesMs.last();
}
BENCHMARK(BM_KeyEventToCallback)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace
