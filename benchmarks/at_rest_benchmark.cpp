// What the program costs while the user does nothing with it, run as a user runs it on the
// session's X server over the local backend: the CPU it uses over 30 s with the main window on
// Home, then over 30 s with no window shown (closed through the window manager's close button;
// the program lives on in the tray). A program at rest should wake for nothing the user cannot
// see: no timer, animation or open sound stream of its own.
//
// The same with a screen reader: the main window on the Library page holding 10,000 items, with
// Orca running on the desktop's accessibility bus. A screen reader asks about what the program
// tells it changed, so a program at rest that keeps it asking pays twice, and so does the user.
#include <QDateTime>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <vector>

#include "BuildOutputs.h"
#include "platform/linux/XcbConnection.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibilityTraffic.h"
#include "support/AccessibleTree.h"
#include "support/ContentScripts.h"
#include "support/EventLoop.h"
#include "support/LongTexts.h"
#include "support/ProcessWindows.h"
#include "support/RunningWindowManager.h"
#include "support/Samples.h"
#include "support/ScreenReader.h"
#include "support/SignedInProgram.h"
#include "support/StartedProgram.h"

namespace {

// How long the program settles after its window and library came: start-up's deferred work.
constexpr int settleMs = 5000;
constexpr int restMs = 30'000;

// Per cent of one core that each of `cpuSeconds` (a process's seconds of CPU so far) moves by
// over the next `ms`; -1 for a process that ended meanwhile. This process sleeps in its event
// loop meanwhile, so that a helper it reads (a screen reader's debug output) never waits on it.
std::vector<double> cpuPercentOver(const std::vector<std::function<double()>>& cpuSeconds, int ms)
{
    std::vector<double> before;
    for (const auto& seconds : cpuSeconds)
        before.push_back(seconds());
    QElapsedTimer clock;
    clock.start();
    sleepInEventLoopUntil([] { return false; }, ms);
    const double elapsedMs = double(clock.elapsed());
    std::vector<double> percent;
    for (size_t i = 0; i < cpuSeconds.size(); ++i) {
        const double after = cpuSeconds[i]();
        percent.push_back(before[i] < 0 || after < 0 ? -1 : (after - before[i]) * 100'000.0 / elapsedMs);
    }
    return percent;
}

double cpuPercentOver(qint64 pid, int ms)
{
    return cpuPercentOver({[pid] { return processCpuSeconds(pid); }}, ms).front();
}

// The machine's load averages over 1, 5 and 15 minutes, as uptime gives them.
QString loadAverages()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(", ")) : QString();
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

// Starts `program` as `user`, whose next `answers` library lists are `library`, and waits until its
// main window is shown and it has asked for its library; false when either did not come.
bool startWithLibrary(StartedProgram& program, SignedInUser& user, TopLevelMaps& maps, const QJsonObject& library,
                      int answers)
{
    user.backend.send("DELETE", QStringLiteral("/_control/script"));
    ContentScripts::scriptList(user.backend, 200, library, answers);
    const qsizetype listedBefore = user.backend.journal(QStringLiteral("/api/content")).size();
    maps.clear();
    return user.skipOnboarding(program.configHome()) && program.start(QStringLiteral(KELVORA_BINARY)) && maps.wait(20000) &&
           runEventLoopUntil([&] { return user.backend.journal(QStringLiteral("/api/content")).size() > listedBefore; },
                             30000, 50'000);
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
        StartedProgram program(user.environment());
        if (!startWithLibrary(program, user, maps, LongTexts::libraryPage(20 * 3600, 20), 5))
            return state.SkipWithError("the main window or its library did not come");
        sleepInEventLoopUntil([] { return false; }, settleMs);
        const double onHome = cpuPercentOver(program.processId(), restMs);
        const QList<xcb_window_t> windows = shownWindows(x, program.processId());
        for (xcb_window_t window : windows)
            closeThroughTheWindowManager(x, window);
        if (windows.isEmpty() || !runEventLoopUntil([&] { return shownWindows(x, program.processId()).isEmpty(); }, 10000, 20000))
            return state.SkipWithError("the main window did not close");
        sleepInEventLoopUntil([] { return false; }, settleMs);
        const double withNothingShown = cpuPercentOver(program.processId(), restMs);
        if (onHome < 0 || withNothingShown < 0)
            return state.SkipWithError("the program ended");
        std::printf("program CPU at rest: %.2f %% of a core on Home, %.2f %% with nothing shown (load average %s)\n", onHome,
                    withNothingShown, qPrintable(loadAverages()));
        std::fflush(stdout);
        state.SetIterationTime(onHome / 1000);
        home.push_back(onHome);
        hidden.push_back(withNothingShown);
    }
    state.counters["home_cpu_percent"] = median(home);
    state.counters["hidden_cpu_percent"] = median(hidden);
}
// The iteration's "time" is the per cent on Home, so that the table's millisecond column reads as per cent.
BENCHMARK(BM_CpuAtRest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int libraryItems = 10'000;
constexpr qsizetype itemTextLength = 300;

// Waits until `pid` has used under 5 % of a core over the last few seconds, or two minutes
// have passed; the milliseconds it waited.
int settle(qint64 pid)
{
    constexpr int windowMs = 5000, limitMs = 120'000;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs && cpuPercentOver(pid, windowMs) >= 5) {
    }
    return int(clock.elapsed());
}

// The program's unique name on the accessibility bus at `address`, once its windows are there.
QString accessibleService(const QString& address, qint64 pid)
{
    std::optional<QList<AccessibleNode>> tree;
    return runEventLoopUntil([&] { return (tree = walkAccessibleTree(address, pid)) && !tree->isEmpty(); }, 30000, 50'000)
               ? tree->constFirst().service
               : QString();
}

void BM_CpuAtRestOnLibraryWithScreenReader(benchmark::State& state)
{
    TopLevelMaps maps;
    SignedInUser user(QStringLiteral("rest-reader-bench@example.org"));
    if (!maps.isConnected() || !user.ready)
        return state.SkipWithError("no X server or no sign-in on the local backend; run inside scripts/test-session.sh");
    const QString bus = AccessibilityBus::forThisProgram().address();
    // A desktop's window manager gives the new window the keyboard, where the reader follows it.
    RunningWindowManager windowManager;
    if (bus.isEmpty() || !windowManager.started())
        return state.SkipWithError("the accessibility bus or the window manager did not start");
    std::vector<double> program, reader, callsPerSecond, eventsPerSecond;
    for (auto _ : state) {
        // More answers than the program asks for: each list it loads is the whole library.
        constexpr int listAnswers = 20;
        const qsizetype listedBefore = user.backend.journal(QStringLiteral("/api/content")).size();
        QProcessEnvironment environment = user.environment();
        // As a screen reader running on the desktop turns it on.
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        StartedProgram started(environment);
        if (!startWithLibrary(started, user, maps,
                              LongTexts::libraryPage(libraryItems * itemTextLength * 2, libraryItems), listAnswers))
            return state.SkipWithError("the main window or its library did not come");
        const qint64 pid = started.processId();
        const QString service = accessibleService(bus, pid);
        if (service.isEmpty())
            return state.SkipWithError("the program is not on the accessibility bus");
        AccessibilityTraffic traffic(bus, service);
        if (!traffic.isWatching())
            return state.SkipWithError("dbus-monitor did not watch the accessibility bus");
        const QDateTime readerStart = QDateTime::currentDateTimeUtc();
        const double cpuBeforeReader = processCpuSeconds(pid);
        ScreenReader orca;
        if (!orca.isOn())
            return state.SkipWithError(qPrintable(QStringLiteral("Orca did not start: ") + orca.diagnostics()));
        // The user goes to the Library as switch access does; the reader says where the keyboard went.
        const qsizetype from = orca.mark();
        if (!doFirstActionOf(bus, pid, QStringLiteral("page tab"), QStringLiteral("Library")) ||
            !orca.waitToHear(QStringLiteral("Library"), from))
            return state.SkipWithError(qPrintable(QStringLiteral("the reader did not say the Library: heard ") +
                                                  orca.heardSince(from)));
        // Taking in 10,000 items and building their rows takes the program a while on a busy machine.
        const int settledMs = settle(pid);
        const QDateTime restStart = QDateTime::currentDateTimeUtc();
        const double cpuWhileReaderCaughtUp = processCpuSeconds(pid) - cpuBeforeReader;
        const std::vector<double> percent = cpuPercentOver(
            {[pid] { return processCpuSeconds(pid); }, [&orca] { return processTreeCpuSeconds(orca.processId()); }}, restMs);
        const QDateTime restEnd = QDateTime::currentDateTimeUtc();
        if (percent[0] < 0 || percent[1] < 0)
            return state.SkipWithError("the program or Orca ended");
        if (user.backend.journal(QStringLiteral("/api/content")).size() - listedBefore > listAnswers)
            return state.SkipWithError("the program asked for the library more often than it was answered");
        const AccessibilityTraffic::Counts counts = traffic.between(restStart, restEnd);
        const AccessibilityTraffic::Counts before = traffic.between(readerStart, restStart);
        const double seconds = double(restStart.msecsTo(restEnd)) / 1000;
        std::printf("program CPU at rest on Library with 10,000 items and Orca: %.2f %% of a core (Orca and its speech "
                    "server: %.2f %%; load average %s)\n",
                    percent[0], percent[1], qPrintable(loadAverages()));
        std::printf("  at rest the program answered %.1f accessibility calls and sent %.1f events a second; most: %s; %s\n",
                    counts.calls / seconds, counts.events / seconds,
                    qPrintable(AccessibilityTraffic::Counts::mostFrequent(counts.callKinds)),
                    qPrintable(AccessibilityTraffic::Counts::mostFrequent(counts.eventKinds)));
        std::printf("  before, from Orca's start until the program settled (%.0f s after the Library was said): %.1f s of "
                    "CPU, %d calls answered (most: %s), %d events sent (most: %s)\n",
                    settledMs / 1000.0, cpuWhileReaderCaughtUp, before.calls,
                    qPrintable(AccessibilityTraffic::Counts::mostFrequent(before.callKinds)), before.events,
                    qPrintable(AccessibilityTraffic::Counts::mostFrequent(before.eventKinds)));
        std::fflush(stdout);
        state.SetIterationTime(percent[0] / 1000);
        program.push_back(percent[0]);
        reader.push_back(percent[1]);
        callsPerSecond.push_back(counts.calls / seconds);
        eventsPerSecond.push_back(counts.events / seconds);
    }
    state.counters["program_cpu_percent"] = median(program);
    state.counters["orca_cpu_percent"] = median(reader);
    state.counters["calls_per_second"] = median(callsPerSecond);
    state.counters["events_per_second"] = median(eventsPerSecond);
}
// The iteration's "time" is the program's per cent, as above.
BENCHMARK(BM_CpuAtRestOnLibraryWithScreenReader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
