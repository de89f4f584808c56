#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QFile>
#include <X11/keysym.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include "BuildOutputs.h"
#include "foundation/MainThread.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "platform/linux/X11Accessibility.h"
#include "platform/linux/X11ClipboardWatch.h"
#include "platform/linux/X11ContextProbe.h"
#include "platform/linux/XTestKeyboard.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbHotkeyRegistrar.h"
#include "services/ContextDetectionService.h"
#include "services/PageCategory.h"
#include "support/BrowserProcess.h"
#include "support/DevBackend.h"
#include "support/KeyboardBundle.h"
#include "support/PdfViewerProcess.h"
#include "support/TemporarySettings.h"
#include "support/X11ContextDetection.h"

namespace {

// The detection as the program wires it on X11, with Super+E registered.
struct Detection : X11ContextDetection {
    explicit Detection(ContextDetectionService::SelectionReader reader = {}) : X11ContextDetection(std::move(reader))
    {
        hotkeys.install();
        hotkeys.registerHotkey(1, Qt::Key_E, HotkeyRegistrar::Super);
    }
};

// The same, with the selection read as the program reads it: by the accessibility service, which
// copies it through the clipboard where the desktop does not offer it at once.
struct ProgramDetection : Detection {
    ProgramDetection()
        : Detection([this](bool viaClipboard) { return parts.accessibility->getSelectedText(viaClipboard); })
    {
        parts.startAccessibility();
        parts.accessibility->setLateCopyWatch(&lateCopies);
        parts.accessibility->setLateSelectionWatch(&lateSelections);
    }

    TemporarySettings store;
    X11KeyboardBundle parts{store.settings, store.center};
};

// Another application on the display that reports "ready" once it has the focus.
class Helper {
public:
    Helper(const QString& program, const QStringList& arguments)
    {
        m_process.start(program, arguments);
        m_ready = QTest::qWaitFor(
            [this] { return m_process.state() == QProcess::NotRunning || m_process.readAllStandardOutput().contains("ready"); },
            20000) &&
                  m_process.state() == QProcess::Running;
    }
    ~Helper()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool isReady() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

void reportPercentiles(benchmark::State& state, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms.at(ms.size() / 2);
    state.counters["p95_ms"] = ms.at(ms.size() * 95 / 100);
    state.counters["max_ms"] = ms.last();
}

// From a tap of Super+E (the keys go down and up through XTest, as a quick press) to the context
// on the main thread, with an application in front that is `ready`, where nothing is selected.
void measureHotkeyToContext(benchmark::State& state, Detection& detection, bool ready, ContextType::Kind expected)
{
    XcbConnection injector;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(injector.get());
    const auto keycode = [&](xcb_keysym_t keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t first = codes ? codes[0] : 0;
        std::free(codes);
        return first;
    };
    const xcb_keycode_t super = keycode(XK_Super_L);
    const xcb_keycode_t e = keycode(XK_e);
    if (!ready || !detection.desktop.isProcessTrusted() || !super || !e) {
        xcb_key_symbols_free(symbols);
        state.SkipWithError("needs an X server with XTest and the helper window");
        return;
    }
    const auto send = [&](uint8_t type, xcb_keycode_t key) {
        xcb_test_fake_input(injector.get(), type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };

    QEventLoop loop;
    QElapsedTimer clock;
    std::optional<AppContext> context;
    QObject::connect(&detection.hotkeys, &HotkeyRegistrar::pressed, &loop, [&] {
        [](Detection& d, std::optional<AppContext>& result, QEventLoop& l) -> QCoro::Task<> {
            result = co_await d.service.detectContext();
            l.quit();
        }(detection, context, loop);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QList<double> latenciesMs;
    for (auto _ : state) {
        context.reset();
        clock.start();
        send(XCB_KEY_PRESS, super);
        send(XCB_KEY_PRESS, e);
        send(XCB_KEY_RELEASE, e);
        send(XCB_KEY_RELEASE, super);
        xcb_flush(injector.get());
        guard.start(5000);
        loop.exec();
        guard.stop();
        if (!context || context->contextType.kind() != expected || context->selectedText) {
            state.SkipWithError("the detection did not find the expected context");
            break;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        latenciesMs.append(ms);
    }
    xcb_key_symbols_free(symbols);
    if (!latenciesMs.isEmpty())
        reportPercentiles(state, latenciesMs);
}

// Target: under 300 ms. A window of no particular application, text in the clipboard.
void BM_HotkeyToContextWithoutProbe(benchmark::State& state)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("clipboard text"));
    Detection detection;
    const Helper front(QStringLiteral(KELVORA_FAKE_BROWSER_BINARY), {"--class", "plain-window"});
    measureHotkeyToContext(state, detection, front.isReady(), ContextType::clipboard);
}

// Target: under 700 ms. The fake browser in front: its address is copied out of its address bar.
void BM_HotkeyToContextWithBrowserProbe(benchmark::State& state)
{
    Detection detection;
    const Helper front(QStringLiteral(KELVORA_FAKE_BROWSER_BINARY), {});
    measureHotkeyToContext(state, detection, front.isReady(), ContextType::browser);
}

// Target: under 300 ms, as over a window of no particular application. Firefox ESR in front,
// showing a page of the local backend with nothing highlighted: the copy of the page's
// highlighted text goes with the keys that read the address, and nothing waits for a copy that
// never comes.
void BM_HotkeyToContextOverFirefoxWithNothingSelected(benchmark::State& state)
{
    ProgramDetection detection;
    DevBackend backend;
    const BrowserProcess firefox(BrowserProcess::Kind::FirefoxEsr, backend.baseUrl().resolved(QUrl("/health")));
    const bool ready =
        firefox.isReady() && QTest::qWaitFor([&] { return !backend.journal("/health").isEmpty(); }, 30000);
    measureHotkeyToContext(state, detection, ready, ContextType::browser);
}

// Target: under 50 ms. The file zathura shows, read by the PDF probe alone.
void BM_PdfProbe(benchmark::State& state)
{
    Detection detection;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("My paper.pdf"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(onePagePdf());
    file.close();
    PdfViewerProcess viewer(QStringLiteral("zathura"), path);
    if (!viewer.isFocused()) {
        state.SkipWithError("needs zathura on an X server");
        return;
    }
    QList<double> latenciesMs;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const ContextProbe::Answer answer =
            detection.probe.pdfPath(QStringLiteral("com.apple.Preview"), QDeadlineTimer(2000));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (answer.exitStatus != 0 || answer.output != path.toUtf8()) {
            state.SkipWithError("the probe did not find the file");
            return;
        }
        state.SetIterationTime(ms / 1000);
        latenciesMs.append(ms);
    }
    reportPercentiles(state, latenciesMs);
}

// Target: under 2 µs per address after the first call.
void BM_ClassifyUrl(benchmark::State& state)
{
    const QList<QUrl> urls{
        QUrl("https://www.nytimes.com/2024/05/01/world/story.html"), QUrl("https://www.youtube.com/watch?v=abc"),
        QUrl("https://github.com/a/b/pull/3"),                       QUrl("https://www.google.com/search?q=x"),
        QUrl("https://news.example.org/item"),                       QUrl("https://example.com/"),
        QUrl("https://unix.stackexchange.com/questions/1"),          QUrl("https://www.amazon.de/dp/1"),
    };
    PageCategory::classify(urls.first());
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PageCategory::classify(urls.at(i)));
        i = (i + 1) % urls.size();
    }
}

BENCHMARK(BM_HotkeyToContextWithoutProbe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_HotkeyToContextWithBrowserProbe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_HotkeyToContextOverFirefoxWithNothingSelected)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK(BM_PdfProbe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_ClassifyUrl)->Unit(benchmark::kNanosecond);

} // namespace
