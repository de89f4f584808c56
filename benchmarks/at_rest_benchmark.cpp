// What the program costs while the user does nothing with it, run as a user runs it on the
// session's X server over the local backend: the CPU it uses over 30 s with the main window on
// Home, then over 30 s with no window shown (closed through the window manager's close button;
// the program lives on in the tray). A program at rest should wake for nothing the user cannot
// see: no timer, animation or open sound stream of its own.
#include <QThread>
#include <benchmark/benchmark.h>
#include <vector>

#include "BuildOutputs.h"
#include "platform/linux/XcbConnection.h"
#include "support/ContentScripts.h"
#include "support/EventLoop.h"
#include "support/LongTexts.h"
#include "support/ProcessWindows.h"
#include "support/Samples.h"
#include "support/SignedInProgram.h"
#include "support/StartedProgram.h"

namespace {

// How long the program settles after its window and library came: start-up's deferred work.
constexpr int settleMs = 5000;
constexpr int restMs = 30'000;

// Per cent of one core `pid` uses over the next `ms`; -1 when it ended meanwhile.
double cpuPercentOver(qint64 pid, int ms)
{
    const double before = processCpuSeconds(pid);
    QThread::msleep(ms);
    const double after = processCpuSeconds(pid);
    return before < 0 || after < 0 ? -1 : (after - before) * 100'000.0 / ms;
}

// Asks `window` to close as a window manager's close button does.
void closeThroughTheWindowManager(const XcbConnection& x, xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = x.atom("WM_PROTOCOLS");
    message.data.data32[0] = x.atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    x.sync();
}

// The program's shown top-level windows.
QList<xcb_window_t> shownWindows(const XcbConnection& x, qint64 pid)
{
    QList<xcb_window_t> shown;
    for (xcb_window_t window : topLevelWindowsOf(x, pid))
        if (isViewable(x, window))
            shown.append(window);
    return shown;
}

void BM_CpuAtRest(benchmark::State& state)
{
    TopLevelMaps maps;
    SignedInUser user(QStringLiteral("rest-bench@example.org"));
    XcbConnection x;
    if (!maps.isConnected() || !user.ready) {
        state.SkipWithError("no X server or no sign-in on the local backend; run inside scripts/test-session.sh");
        return;
    }
    std::vector<double> home, hidden;
    for (auto _ : state) {
        user.backend.send("DELETE", QStringLiteral("/_control/script"));
        ContentScripts::scriptList(user.backend, 200, LongTexts::libraryPage(20 * 3600, 20), 5);
        const qsizetype listedBefore = user.backend.journal(QStringLiteral("/api/content")).size();
        StartedProgram program(user.environment());
        maps.clear();
        if (!user.skipOnboarding(program.configHome()) || !program.start(QStringLiteral(KELVORA_BINARY)) ||
            !maps.wait(20000) ||
            !runEventLoopUntil([&] { return user.backend.journal(QStringLiteral("/api/content")).size() > listedBefore; },
                               30000, 50'000))
            return state.SkipWithError("the main window or its library did not come");
        QThread::msleep(settleMs);
        const double onHome = cpuPercentOver(program.processId(), restMs);
        const QList<xcb_window_t> windows = shownWindows(x, program.processId());
        for (xcb_window_t window : windows)
            closeThroughTheWindowManager(x, window);
        if (windows.isEmpty() || !runEventLoopUntil([&] { return shownWindows(x, program.processId()).isEmpty(); }, 10000, 20000))
            return state.SkipWithError("the main window did not close");
        QThread::msleep(settleMs);
        const double withNothingShown = cpuPercentOver(program.processId(), restMs);
        if (onHome < 0 || withNothingShown < 0)
            return state.SkipWithError("the program ended");
        state.SetIterationTime(onHome / 1000);
        home.push_back(onHome);
        hidden.push_back(withNothingShown);
    }
    state.counters["home_cpu_percent"] = median(home);
    state.counters["hidden_cpu_percent"] = median(hidden);
}
// The iteration's "time" is the per cent on Home, so that the table's millisecond column reads as per cent.
BENCHMARK(BM_CpuAtRest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
