#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <ctime>
#include <benchmark/benchmark.h>

#include "foundation/NotificationCenter.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "platform/linux/QuickReaderWindows.h"
#include "platform/linux/X11KeyEventMonitor.h"
#include "reader/FocusReaderController.h"
#include "reader/FocusReaderView.h"
#include "reader/ReaderFonts.h"
#include "reader/ReaderParagraphs.h"
#include "reader/FocusReaderView.h"
#include "services/InstantTTSService.h"
#include "services/NotesService.h"
#include "foundation/Text.h"
#include "models/ContentItem.h"
#include "views/CalmModeOpener.h"
#include "support/EventLoop.h"
#include "support/FindItem.h"
#include "support/QuickFrames.h"
#include "support/Samples.h"

namespace {

// An article of `words` words: paragraphs of about 80 words, hard-wrapped every 12 words, with
// a heading and a short list now and then.
QString article(int words)
{
    QString text;
    for (int i = 0; i < words; ++i) {
        text += (i % 7 == 0) ? QStringLiteral("Reading") : QStringLiteral("word");
        if (i % 80 == 79)
            text += (i % 800 == 799) ? QStringLiteral(".\n\n## A Heading Here\n\n- one\n- two\n\n") : QStringLiteral(".\n\n");
        else if (i % 12 == 11)
            text += u'\n';
        else
            text += u' ';
    }
    return text;
}

void BM_StructureParagraphs(benchmark::State& state)
{
    const QString text = article(20'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReaderParagraphs::paragraphs(text));
}
BENCHMARK(BM_StructureParagraphs)->Unit(benchmark::kMillisecond);

// 20,000 blocks that each merge into the paragraph before: the merge must stay linear.
void BM_StructureTinyBlocks(benchmark::State& state)
{
    const QString text = QStringLiteral("w\n\n").repeated(20'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReaderParagraphs::paragraphs(text));
}
BENCHMARK(BM_StructureTinyBlocks)->Unit(benchmark::kMillisecond);

// The reader on the real display with software rendering, as the program runs it.
struct Reader {
    Reader()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        ReaderFonts::registerSubstitutes();
    }
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    NotificationCenter center;
    AppSettings settings{defaults, center};
    InstantTTSService tts{&settings};
    NotesService notes{dir.filePath(QStringLiteral("data"))};
    QuickReaderWindows windows{settings, tts, notes};
    X11KeyEventMonitor keys;
    FocusReaderController controller{windows, keys, settings, Scheduler::shared()};

    // Opens the reader on a long article; its window once the first frame is on screen.
    QQuickView* openLongRead();

    static QQuickView* window()
    {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->objectName() == QLatin1String("focusReaderWindow") && window->isVisible())
                return qobject_cast<QQuickView*>(window);
        }
        return nullptr;
    }
};


QQuickView* Reader::openLongRead()
{
    controller.show(QStringLiteral("A long read"), article(20'000), std::nullopt, std::nullopt);
    QQuickView* shown = window();
    return shown && waitForFrame(shown) ? shown : nullptr;
}


void BM_ReaderShowToFirstFrame(benchmark::State& state)
{
    if (!onDisplay())
        return state.SkipWithError("needs an X server");
    Reader reader;
    const QString text = article(20'000);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        reader.controller.show(QStringLiteral("A long read"), text, QStringLiteral("https://example.com/a"), std::nullopt);
        QQuickView* window = Reader::window();
        if (!window || !waitForFrame(window))
            return state.SkipWithError("no frame");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        reader.controller.close();
        QTest::qWait(0);
    }
}
BENCHMARK(BM_ReaderShowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same for a bare Qt Quick window on the same display, to read the figure above as a ratio.
void BM_BareQuickWindowToFirstFrame(benchmark::State& state)
{
    runBareQuickViewToFirstFrame(state, QSize(1200, 800), Qt::Window | Qt::WindowStaysOnTopHint);
}
BENCHMARK(BM_BareQuickWindowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// True once the frame on screen shows the article's first paragraph through the content fade.
bool showsText(QQuickView* window)
{
    QQuickItem* layout = findItem(window->contentItem(), QStringLiteral("readingLayout"));
    return layout && layout->isVisible() && layout->opacity() > 0
           && findItem(window->contentItem(), QStringLiteral("paragraph_0"));
}

// "Read in Calm Mode" on a library item's preview, to the first frame on screen that shows the
// article's text, for a short article and for a book-length one; the bare window above is the
// yardstick. As in the program, the reader's QML has been loaded while the signed-in window sat
// idle; the first round still draws the reader's fonts for the first time and is reported apart.
void BM_LibraryPreviewToFirstTextFrame(benchmark::State& state)
{
    if (!onDisplay())
        return state.SkipWithError("needs an X server");
    QQmlEngine engine;
    QuickReaderWindows::setApplicationEngine(&engine);
    QQmlComponent* prepared = QuickReaderWindows::prepare();
    if (!runEventLoopUntil([&] { return !prepared->isLoading(); }) || !prepared->isReady())
        return state.SkipWithError("the reader's QML did not load");
    Reader reader;
    CalmModeOpener opener([&](const QString& title, const QString& content, const std::optional<QString>& source,
                              const QString& id) { reader.controller.show(title, content, source, id); });
    ContentItem item;
    item.id = QStringLiteral("c1");
    item.title = QStringLiteral("A long read");
    item.sourceUrl = QStringLiteral("https://example.com/a");
    item.cleanText = article(int(state.range(0)));
    FirstAndLaterSamples samples;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        opener.openInCalmMode(item);
        QQuickView* window = Reader::window();
        while (window && !showsText(window)) {
            if (!waitForFrame(window))
                window = nullptr;
        }
        if (!window)
            return state.SkipWithError("no frame with text");
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        samples.add(ms);
        reader.controller.close();
        QTest::qWait(0);
    }
    samples.report(state);
}
BENCHMARK(BM_LibraryPreviewToFirstTextFrame)->ArgName("words")->Arg(108)->Arg(50'000)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(11);

// Milliseconds of processor time this thread has used: what a frame costs, without the time
// the loaded machine kept it waiting.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The cost of each frame while the column scrolls: from the scroll to the frame on screen.
void BM_ReaderScrollFrame(benchmark::State& state)
{
    if (!onDisplay())
        return state.SkipWithError("needs an X server");
    Reader reader;
    QQuickView* window = reader.openLongRead();
    if (!window)
        return state.SkipWithError("no frame");
    auto* column = window->contentItem()->findChild<QQuickItem*>(QStringLiteral("articleColumn"));
    if (!column)
        return state.SkipWithError("no column");
    std::vector<double> frames;
    std::vector<double> cpu;
    for (auto _ : state) {
        for (int step = 0; step < 200; ++step) {
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = threadCpuMs();
            column->setProperty("contentY", column->property("contentY").toDouble() + 40);
            if (!waitForFrame(window))
                return state.SkipWithError("no frame");
            frames.push_back(double(clock.nsecsElapsed()) / 1e6);
            cpu.push_back(threadCpuMs() - cpuStart);
        }
    }
    state.counters["p95_cpu_ms"] = percentile(cpu, 0.95);
    state.counters["p95_ms"] = percentile(frames, 0.95);
    state.counters["median_ms"] = percentile(frames, 0.5);
    reader.controller.close();
}
BENCHMARK(BM_ReaderScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

// From a change of one reading setting to the restyled frame on screen.
void BM_ReaderRelayout(benchmark::State& state)
{
    if (!onDisplay())
        return state.SkipWithError("needs an X server");
    Reader reader;
    QQuickView* window = reader.openLongRead();
    if (!window)
        return state.SkipWithError("no frame");
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        switch (state.range(0)) {
        case 0:
            reader.settings.setFocusReaderFontSize(round % 2 ? 18 : 22);
            break;
        case 1:
            reader.settings.setFocusReaderFontFamily(round % 2 ? QStringLiteral("Georgia") : QStringLiteral("Charter"));
            break;
        case 2:
            reader.settings.setFocusReaderLineSpacing(round % 2 ? 1.6 : 2.0);
            break;
        default:
            reader.settings.setFocusReaderMaxWidth(round % 2 ? 680 : 560);
            break;
        }
        ++round;
        if (!waitForFrame(window))
            return state.SkipWithError("no frame");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    reader.controller.close();
}
BENCHMARK(BM_ReaderRelayout)->ArgName("size0_face1_spacing2_width3")->DenseRange(0, 3)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(20);

// A slider held down and moved one grid step back and forth, as a hand dragging it does: for
// each step, the time from the move to the frame on screen and the main thread's processor time
// in between (what the step costs, without the time the loaded machine kept it waiting).
struct SliderSteps {
    std::vector<double> frames;
    std::vector<double> cpu;
};

bool dragSteps(QQuickWindow* window, QQuickItem* slider, int gridSteps, int count, SliderSteps& into)
{
    auto at = [&](double position) { return slider->mapToScene(QPointF(slider->width() * position, slider->height() / 2)).toPoint(); };
    QTest::mousePress(window, Qt::LeftButton, {}, at(0.5));
    // Past the drag threshold once, every later step moves the handle.
    QTest::mouseMove(window, at(0.7));
    QTest::mouseMove(window, at(0.5));
    waitForFrame(window);
    for (int round = 0; round < count; ++round) {
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        QTest::mouseMove(window, at(0.5 + (round % 2 ? 0.0 : 1.0 / gridSteps)));
        if (!waitForFrame(window))
            return false;
        into.frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        into.cpu.push_back(threadCpuMs() - cpuStart);
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(0.5));
    return true;
}

// The same slider, alone in a bare Qt Quick window of the reader's size on the same display.
bool bareSliderSteps(int gridSteps, int count, SliderSteps& into)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Bare.qml")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("import QtQuick\nimport QtQuick.Controls\n"
               "Rectangle { color: 'white'\n"
               "  Slider { objectName: 'bareSlider'; x: 960; y: 600; width: 180; from: 0; to: 1;\n"
               "           stepSize: 1 / " + QByteArray::number(gridSteps) + "; snapMode: Slider.SnapAlways } }\n");
    file.close();
    // Drawn as the reader is in these benchmarks, by the software renderer.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickView view;
    view.setFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1200, 800);
    view.setSource(QUrl::fromLocalFile(file.fileName()));
    view.show();
    auto* slider = view.rootObject() ? view.rootObject()->findChild<QQuickItem*>(QStringLiteral("bareSlider")) : nullptr;
    return slider && waitForFrame(&view) && dragSteps(&view, slider, gridSteps, count, into);
}

// One step of a reading settings slider while it is dragged, with a 20,000-word article open:
// the value stored in defaults.json, the column re-laid out and the frame on screen. Beside it
// the same step of a bare window's slider, whose ratio stays meaningful on a loaded machine.
void BM_SettingsSliderStep(benchmark::State& state)
{
    if (!onDisplay())
        return state.SkipWithError("needs an X server");
    const int gridSteps = state.range(0) == 0 ? 8 : 20;
    constexpr int count = 30;
    SliderSteps bare;
    if (!bareSliderSteps(gridSteps, count, bare))
        return state.SkipWithError("no bare frame");
    Reader reader;
    QQuickView* window = reader.openLongRead();
    if (!window)
        return state.SkipWithError("no frame");
    window->findChild<FocusReaderView*>()->setShowSettings(true);
    const QString name = state.range(0) == 0 ? QStringLiteral("lineSpacingSlider") : QStringLiteral("contentWidthSlider");
    QQuickItem* slider = nullptr;
    if (!QTest::qWaitFor([&] { return (slider = window->contentItem()->findChild<QQuickItem*>(name)) != nullptr; }, 10000))
        return state.SkipWithError("no slider");
    waitForFrame(window);
    SliderSteps steps;
    for (auto _ : state) {
        if (!dragSteps(window, slider, gridSteps, count, steps))
            return state.SkipWithError("no frame");
        state.SetIterationTime(percentile(steps.frames, 0.5) / 1e3);
    }
    state.counters["p95_ms"] = percentile(steps.frames, 0.95);
    state.counters["median_ms"] = percentile(steps.frames, 0.5);
    state.counters["p95_cpu_ms"] = percentile(steps.cpu, 0.95);
    state.counters["bare_p95_ms"] = percentile(bare.frames, 0.95);
    state.counters["bare_p95_cpu_ms"] = percentile(bare.cpu, 0.95);
    state.counters["p95_ratio_to_bare"] = percentile(steps.frames, 0.95) / std::max(percentile(bare.frames, 0.95), 0.001);
    reader.controller.close();
}
BENCHMARK(BM_SettingsSliderStep)->ArgName("spacing0_width1")->DenseRange(0, 1)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(1);

// The reader's notes: `count` note files about "c1", loaded by the store as at start.
void storeNotes(NotesService& notes, int count)
{
    (void)QTest::qWaitFor([&] { return !notes.isLoading(); }, 10000);
    for (int i = 0; i < count; ++i) {
        Note note;
        note.id = Text::newUuidText();
        note.content = QStringLiteral("A note about the reading, number %1, long enough to wrap in its card.").arg(i);
        note.contentId = QStringLiteral("c1");
        note.createdAt = note.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-i);
        notes.saveNote(note);
    }
    notes.loadNotes();
    (void)QTest::qWaitFor([&] { return !notes.isLoading(); }, 60000);
}

// "Save Note" to the frame that shows the new note's card at the top of an open panel.
void BM_SaveNoteToCardDrawn(benchmark::State& state)
{
    if (!onDisplay())
        return state.SkipWithError("needs an X server");
    Reader reader;
    storeNotes(reader.notes, 1000);
    reader.controller.show(QStringLiteral("A read"), article(2'000), std::nullopt, QStringLiteral("c1"));
    QQuickView* window = Reader::window();
    if (!window || !waitForFrame(window))
        return state.SkipWithError("no frame");
    auto* view = window->findChild<FocusReaderView*>();
    view->setShowNotes(true);
    waitForFrame(window);
    for (auto _ : state) {
        view->setShowAddNote(true);
        view->setNoteContent(QStringLiteral("A new thought about this text."));
        waitForFrame(window);
        const qsizetype before = reader.notes.notes().size();
        QElapsedTimer clock;
        clock.start();
        view->saveNote();
        while (reader.notes.notes().size() == before || !findItem(window->contentItem(),
                   QStringLiteral("noteCard_") + reader.notes.notes().first().id)) {
            if (!waitForFrame(window))
                return state.SkipWithError("no card");
        }
        if (findItem(window->contentItem(), QStringLiteral("addNoteSheet")))
            waitForFrame(window);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_SaveNoteToCardDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Opening the notes panel on a text with 10,000 notes, to its first frame.
void BM_OpenNotesPanelToFirstFrame(benchmark::State& state)
{
    if (!onDisplay())
        return state.SkipWithError("needs an X server");
    Reader reader;
    storeNotes(reader.notes, 10'000);
    reader.controller.show(QStringLiteral("A read"), article(2'000), std::nullopt, QStringLiteral("c1"));
    QQuickView* window = Reader::window();
    if (!window || !waitForFrame(window))
        return state.SkipWithError("no frame");
    auto* view = window->findChild<FocusReaderView*>();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        view->setShowNotes(true);
        if (!waitForFrame(window))
            return state.SkipWithError("no frame");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        view->setShowNotes(false);
        waitForFrame(window);
    }
}
BENCHMARK(BM_OpenNotesPanelToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

