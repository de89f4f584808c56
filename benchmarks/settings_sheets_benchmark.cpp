#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <benchmark/benchmark.h>
#include <atomic>
#include <memory>
#include <sys/resource.h>

#include <X11/keysym.h>

#include "support/FindItem.h"
#include "platform/XTestInjector.h"
#include "services/AudioRecorderService.h"
#include "services/AuthService.h"
#include "services/InstantTTSService.h"
#include "services/KeyboardShortcutService.h"
#include "support/EventLoop.h"
#include "support/Samples.h"
#include "support/KeyboardBundle.h"
#include "support/QuickFrames.h"
#include "support/StartedProgram.h"
#include "support/PulseSource.h"
#include "support/TemporarySettings.h"
#include "views/SheetHost.h"
#include "services/AccessibilityService.h"
#include "views/settings/GeneralSettingsView.h"
#include "views/settings/ModeEditorSheet.h"
#include "views/settings/ShortcutEditorSheet.h"
#include "views/settings/SystemSettingsView.h"

namespace {

// Seconds of CPU this process has used, all its threads (the render thread's too).
double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

const QString module = QStringLiteral("qrc:/qt-project.org/imports/Kelvora/");

// One page of the settings (or a bare rectangle) in a window shown on the display.
struct ShownPage {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;

    ShownPage(const QString& file, const QVariantMap& properties, QSize size)
    {
        QQmlComponent component(&engine);
        if (file.isEmpty())
            component.setData("import QtQuick\nRectangle { color: \"white\" }\n", QUrl());
        else
            component.loadUrl(QUrl(module + file));
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        if (!root)
            return;
        root->setParentItem(window.contentItem());
        root->setSize(size);
        window.resize(size);
        window.show();
        runUntil([&] { return window.isExposed(); });
    }
    ~ShownPage() { root.reset(); }

    QQuickItem* find(const QString& name) const { return findItem(window.contentItem(), name); }
    void click(QQuickItem* item)
    {
        QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
};

// Seconds from the click on `button` to the first frame of `host`'s sheet window, which is
// closed again afterwards; negative when no frame came.
double clickToSheetFrame(ShownPage& page, QQuickItem* button, SheetHost* host)
{
    std::atomic<bool> drawn = false;
    QMetaObject::Connection watch = QObject::connect(host, &SheetHost::windowChanged, [&] {
        if (QQuickWindow* sheet = host->window())
            QObject::connect(sheet, &QQuickWindow::frameSwapped, sheet, [&] { drawn = true; }, Qt::DirectConnection);
    });
    QElapsedTimer clock;
    clock.start();
    page.click(button);
    const bool ok = runUntil([&] { return drawn.load(); });
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(watch);
    host->setPresented(false);
    runUntil([&] { return !host->window(); });
    return ok ? seconds : -1;
}

// Times the sheet that `button` in `row` opens; the first opening (fonts and the sheet's QML
// met for the first time) is reported apart as "first_ms".
void runSheetOpenings(benchmark::State& state, ShownPage& page, QQuickItem* button, SheetHost* host)
{
    if (!page.root || !button || !host) {
        state.SkipWithError("page not built");
        return;
    }
    bool first = true;
    for (auto _ : state) {
        const double seconds = clickToSheetFrame(page, button, host);
        if (seconds < 0) {
            state.SkipWithError("no sheet frame");
            return;
        }
        if (first)
            state.counters["first_ms"] = seconds * 1000;
        first = false;
        state.SetIterationTime(seconds);
    }
}

QQuickItem* changeButtonOf(ShownPage& page, const char* row)
{
    QQuickItem* item = page.find(QString::fromLatin1(row));
    return item ? findItem(item, QStringLiteral("changeButton")) : nullptr;
}

// The yardstick: a bare Qt Quick window's first frame on the same display.
void BM_BareQuickWindowToFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        ShownPage page(QString(), {}, QSize(600, 500));
        std::atomic<bool> drawn = false;
        QObject::connect(&page.window, &QQuickWindow::frameSwapped, &page.window, [&] { drawn = true; }, Qt::DirectConnection);
        if (!runUntil([&] { return drawn.load(); })) {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

// "Change" on the Language row to the sheet's first frame: a hundred cells with colour flags.
void BM_LanguageSheetToFirstFrame(benchmark::State& state)
{
    ShownPage page(QStringLiteral("views/settings/GeneralSettingsView.qml"), {}, QSize(640, 300));
    runSheetOpenings(state, page, changeButtonOf(page, "languageRow"),
                     page.root ? page.root->findChild<SheetHost*>(QStringLiteral("languageSheet")) : nullptr);
}

// "Change" on the Keyboard shortcuts row to the sheet's first frame.
void BM_ShortcutsSheetToFirstFrame(benchmark::State& state)
{
    ShownPage page(QStringLiteral("views/settings/GeneralSettingsView.qml"), {}, QSize(640, 300));
    runSheetOpenings(state, page, changeButtonOf(page, "shortcutsRow"),
                     page.root ? page.root->findChild<SheetHost*>(QStringLiteral("shortcutsSheet")) : nullptr);
}

// "Change" on the Microphone row to the sheet's first frame with six sources on the sound
// server, the device list and the property queries included.
void BM_MicrophoneSheetToFirstFrame(benchmark::State& state)
{
    std::vector<PulseSource> sources;
    const char* buses[] = {"usb", "bluetooth", "pci", "usb", "bluetooth", "usb"};
    for (int i = 0; i < 6; ++i) {
        sources.push_back(PulseSource::withProperties(QStringLiteral("kv_bench_mic_%1").arg(i),
                                                      QStringLiteral("Bench Mic %1").arg(i),
                                                      {QStringLiteral("device.bus=") + QLatin1String(buses[i])}));
        if (!sources.back().isLoaded() || !sources.back().waitUntilListed()) {
            state.SkipWithError("sound server refused a source");
            return;
        }
    }
    ShownPage page(QStringLiteral("views/settings/GeneralSettingsView.qml"), {}, QSize(640, 300));
    runSheetOpenings(state, page, changeButtonOf(page, "microphoneRow"),
                     page.root ? page.root->findChild<SheetHost*>(QStringLiteral("microphoneSheet")) : nullptr);
}

// What opening the Microphone sheet costs besides its time: the CPU of one opening (to its first
// frame, and closing it again), and the memory the program holds after 100 openings over what it
// held before the first. A sheet is a window of its own made afresh each time: what it leaves
// behind would add up over a session, unless it levels off (the last 25 openings' growth).
void BM_MicrophoneSheetOpeningCost(benchmark::State& state)
{
    std::vector<PulseSource> sources;
    for (int i = 0; i < 6; ++i) {
        sources.push_back(PulseSource::withProperties(QStringLiteral("kv_bench_cost_mic_%1").arg(i),
                                                      QStringLiteral("Bench Mic %1").arg(i), {}));
        if (!sources.back().isLoaded() || !sources.back().waitUntilListed()) {
            state.SkipWithError("sound server refused a source");
            return;
        }
    }
    ShownPage page(QStringLiteral("views/settings/GeneralSettingsView.qml"), {}, QSize(640, 300));
    QQuickItem* button = changeButtonOf(page, "microphoneRow");
    auto* host = page.root ? page.root->findChild<SheetHost*>(QStringLiteral("microphoneSheet")) : nullptr;
    if (!button || !host) {
        state.SkipWithError("page not built");
        return;
    }
    runUntil([] { return false; }, 500);
    const double pssBefore = double(proportionalSetKiB(QCoreApplication::applicationPid())) / 1024;
    const auto anonymousMiB = [] { return double(anonymousSetKiB(QCoreApplication::applicationPid())) / 1024; };
    double anonymousAfterFirst = 0;
    double anonymousBeforeLastQuarter = 0;
    double anonymousAtQuarter = 0;
    std::vector<double> cpu;
    for (auto _ : state) {
        const double before = ownCpuSeconds();
        if (clickToSheetFrame(page, button, host) < 0) {
            state.SkipWithError("no sheet frame");
            return;
        }
        const double ms = (ownCpuSeconds() - before) * 1000;
        cpu.push_back(ms);
        state.SetIterationTime(ms / 1000);
        if (cpu.size() == 1) {
            runUntil([] { return false; }, 500);
            anonymousAfterFirst = anonymousMiB();
        }
        // Closed sheets are freed on later turns of the event loop: each quarter is read once
        // they have been, so that the quarters compare.
        if (cpu.size() % (size_t(state.max_iterations) / 4) == 0) {
            runUntil([] { return false; }, 500);
            anonymousBeforeLastQuarter = std::exchange(anonymousAtQuarter, anonymousMiB());
        }
    }
    runUntil([] { return false; }, 500);
    state.counters["cpu_ms_p50"] = percentile(cpu, 0.5);
    state.counters["first_cpu_ms"] = cpu.empty() ? 0 : cpu.front();
    state.counters["pss_growth_MiB"] = double(proportionalSetKiB(QCoreApplication::applicationPid())) / 1024 - pssBefore;
    // What each later opening leaves behind, in the program's own memory: the first one also
    // loads the fonts and code that any sheet needs once.
    state.counters["anon_growth_after_first_MiB"] = anonymousAtQuarter - anonymousAfterFirst;
    state.counters["anon_growth_last_quarter_MiB"] = anonymousAtQuarter - anonymousBeforeLastQuarter;
}

// "Change" on the Modes row to the sheet's first frame, with 100 modes of the user's own
// whose prompts are 10 000 characters long.
void BM_ModesSheetToFirstFrame(benchmark::State& state)
{
    TemporarySettings local;
    for (int i = 0; i < 100; ++i)
        local.settings.addDictationMode(DictationMode{ModeEditorSheet::newId(), QStringLiteral("Mode %1").arg(i),
                                                      QString(10000, QLatin1Char('a' + i % 26)), false});
    GeneralSettingsView model(local.settings, AccessibilityService::shared(), KeyboardShortcutService::shared(), [] { return QList<AudioDevice>(); });
    ShownPage page(QStringLiteral("views/settings/GeneralSettingsView.qml"), {{"viewModel", QVariant::fromValue(&model)}},
                   QSize(640, 300));
    runSheetOpenings(state, page, changeButtonOf(page, "modesRow"),
                     page.root ? page.root->findChild<SheetHost*>(QStringLiteral("modesSheet")) : nullptr);
}

// The System page with a read-aloud engine whose speech requests go nowhere: the click's own
// work, not the network, is what is timed.
struct SystemPage {
    TemporarySettings local;
    InstantTTSService tts{&local.settings};
    SystemSettingsView model{local.settings, tts};
    ShownPage page{QStringLiteral("views/settings/SystemSettingsView.qml"), {{"viewModel", QVariant::fromValue(&model)}},
                   QSize(560, 1200)};
};

// "Change" on the voice row to the voice sheet's first frame.
void BM_VoiceSheetToFirstFrame(benchmark::State& state)
{
    SystemPage system;
    runSheetOpenings(state, system.page, system.page.find(QStringLiteral("changeVoiceButton")),
                     system.page.root ? system.page.root->findChild<SheetHost*>(QStringLiteral("voiceSheet")) : nullptr);
}

// A click on the row's preview button to the next frame, which shows the stop state (a square):
// the click sets it before returning, so the frame that follows draws it. "stop_set_at_click"
// is 1 when every click had set it by then.
void BM_PreviewClickToStopDrawn(benchmark::State& state)
{
    SystemPage system;
    QQuickItem* button = system.page.find(QStringLiteral("rowPreviewButton"));
    QQuickItem* icon = system.page.find(QStringLiteral("rowPreviewIcon"));
    if (!button || !icon) {
        state.SkipWithError("page not built");
        return;
    }
    std::atomic<int> frames = 0;
    // Frames may be swapped on the render thread.
    QObject::connect(&system.page.window, &QQuickWindow::frameSwapped, &system.page.window, [&] { ++frames; },
                     Qt::DirectConnection);
    bool allSet = true;
    for (auto _ : state) {
        frames = 0;
        QElapsedTimer clock;
        clock.start();
        system.page.click(button);
        allSet = allSet && icon->property("source").toString().contains(QLatin1String("square"));
        if (!runUntil([&] { return frames.load() > 0; })) {
            state.SkipWithError("no frame after the click");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        system.tts.stopPreview();
        frames = 0;
        runUntil([&] { return frames.load() > 0; }, 1000);
    }
    state.counters["stop_set_at_click"] = allSet ? 1 : 0;
}

// A click on the System tab to the frame that shows its page; each round starts on General.
void BM_SystemTabClickToFirstFrame(benchmark::State& state)
{
    TemporarySettings local;
    ShownPage page(QStringLiteral("views/settings/SettingsView.qml"),
                   {{"auth", QVariant::fromValue(&AuthService::shared())}, {"settings", QVariant::fromValue(&local.settings)}},
                   QSize(800, 600));
    QQuickItem* system = page.find(QStringLiteral("tabRow_System"));
    QQuickItem* general = page.find(QStringLiteral("tabRow_General"));
    if (!system || !general) {
        state.SkipWithError("no tab rows");
        return;
    }
    std::atomic<bool> drawn = false;
    QObject::connect(&page.window, &QQuickWindow::frameSwapped, &page.window, [&] { drawn = true; }, Qt::DirectConnection);
    for (auto _ : state) {
        state.PauseTiming();
        page.click(general);
        drawn = false;
        runUntil([&] { return drawn.load(); }, 2000);
        state.ResumeTiming();
        drawn = false;
        QElapsedTimer clock;
        clock.start();
        page.click(system);
        if (!runUntil([&] { return drawn.load() && page.find(QStringLiteral("systemSettingsView")); })) {
            state.SkipWithError("no frame of the System page");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}


// The shortcut editor on the General page's shortcuts sheet, recording: keys pressed through
// XTest reach it through the real key monitor, as a user's keys do.
struct RecordingEditor {
    TemporarySettings local;
    X11KeyboardBundle keyboard{local.settings, local.center};
    AccessibilityService& accessibility = keyboard.startAccessibility();
    GeneralSettingsView model{local.settings, accessibility, keyboard.shortcuts, [] { return QList<AudioDevice>(); }};
    ShownPage page{QStringLiteral("views/settings/GeneralSettingsView.qml"), {{"viewModel", QVariant::fromValue(&model)}},
                   QSize(640, 300)};
    XTestInjector keys;
    QQuickWindow* window = nullptr;
    ShortcutEditorSheet* editor = nullptr;

    // False when some step of the way to an open editor failed.
    bool open()
    {
        keyboard.shortcuts.startMonitoring();
        auto* sheets = page.root ? page.root->findChild<SheetHost*>(QStringLiteral("shortcutsSheet")) : nullptr;
        QQuickItem* change = changeButtonOf(page, "shortcutsRow");
        if (!sheets || !change)
            return false;
        page.click(change);
        QQuickItem* content = nullptr;
        if (!runUntil([&] {
                content = sheets->window() ? findItem(sheets->window()->contentItem(), QStringLiteral("keyboardShortcutsSheet")) : nullptr;
                return content != nullptr;
            }))
            return false;
        QMetaObject::invokeMethod(content->property("viewModel").value<QObject*>(), "add", Q_ARG(QString, QStringLiteral("hands_free")));
        auto* editorHost = content->findChild<SheetHost*>(QStringLiteral("shortcutEditorSheet"));
        QQuickItem* sheet = nullptr;
        if (!editorHost || !runUntil([&] {
                window = editorHost->window();
                sheet = window && window->isExposed() ? findItem(window->contentItem(), QStringLiteral("shortcutEditorSheetContent")) : nullptr;
                return sheet != nullptr;
            }))
            return false;
        editor = sheet->property("viewModel").value<ShortcutEditorSheet*>();
        window->requestActivate();
        return editor && runUntil([&] { return window->isActive(); });
    }
    // A click on the recording area, as the user starts each recording.
    bool startRecording()
    {
        QQuickItem* area = findItem(window->contentItem(), QStringLiteral("recordingArea"));
        const QPoint at = window->mapToGlobal(area->mapToScene(QPointF(area->width() / 2, area->height() / 2)).toPoint());
        keys.click(at.x(), at.y());
        return runUntil([&] { return editor->isRecording(); });
    }
};

// A key pressed during a recording to the frame that draws its chip. The frame counts only when
// its scene was taken from the items after the chip changed: a frame synchronised earlier and
// swapped later would show the old chips. Each round records a new letter, so the chip changes.
void BM_KeyPressToChipDrawn(benchmark::State& state)
{
    RecordingEditor recording;
    if (!onDisplay() || !recording.open()) {
        state.SkipWithError("no editor on the display");
        return;
    }
    std::atomic<bool> changed = false;
    std::atomic<bool> synchronised = false;
    std::atomic<bool> drawn = false;
    QObject::connect(recording.editor, &ShortcutEditorSheet::keysChanged, recording.editor, [&] { changed = true; });
    QObject::connect(recording.window, &QQuickWindow::afterSynchronizing, recording.window,
                     [&] { synchronised = synchronised || changed; }, Qt::DirectConnection);
    QObject::connect(recording.window, &QQuickWindow::frameSwapped, recording.window,
                     [&] { drawn = drawn || synchronised; }, Qt::DirectConnection);
    std::vector<double> samples;
    xcb_keysym_t letter = XK_a;
    for (auto _ : state) {
        state.PauseTiming();
        if (!recording.startRecording()) {
            state.SkipWithError("the recording did not start");
            return;
        }
        changed = synchronised = drawn = false;
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        recording.keys.press(letter);
        recording.keys.sync();
        const bool ok = runUntil([&] { return drawn.load(); });
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        recording.keys.release(letter);
        recording.keys.sync();
        if (!ok || recording.editor->keys().size() != 1) {
            state.SkipWithError("no frame with the chip");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
        state.PauseTiming();
        runUntil([&] { return recording.keyboard.shortcuts.currentlyPressedKeys().isEmpty(); });
        recording.editor->closed();
        letter = letter == XK_z ? XK_a : letter + 1;
        state.ResumeTiming();
    }
    reportP50AndP95(state, samples);
}

} // namespace

BENCHMARK(BM_BareQuickWindowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LanguageSheetToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ShortcutsSheetToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MicrophoneSheetToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MicrophoneSheetOpeningCost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_ModesSheetToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_VoiceSheetToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PreviewClickToStopDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SystemTabClickToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_KeyPressToChipDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
