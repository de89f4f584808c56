// The Digests page with a large library and many digests: the topic tags of the Create menu and
// the custom sheet, the sheet's first frame against a bare Qt Quick window's on the same display,
// a row toggle or a chip in the shown sheet, and the page's once-a-second age refresh.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "foundation/NotificationCenter.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "services/DigestService.h"
#include "services/InstantTTSService.h"
#include "support/OfflineAPI.h"
#include "support/StoredDigests.h"
#include "support/TemporarySettings.h"
#include "views/digests/DigestView.h"

namespace {

const QByteArray bareWindowContent = "import QtQuick\nRectangle { color: \"white\" }\n";
const QUrl sheetFile(QStringLiteral("qrc:/qt-project.org/imports/Kelvora/views/digests/CreateDigestSheet.qml"));
const QUrl pageFile(QStringLiteral("qrc:/qt-project.org/imports/Kelvora/views/digests/DigestView.qml"));

const char* const texts[] = {
    "Machine learning with a neural network and an llm.",
    "Python code for the backend api, written by a developer.",
    "The startup founder closed a seed round with a pitch deck.",
    "Revenue growth and profit in a competitive market.",
    "A product manager plans the roadmap from user research.",
};

// A clock the benchmark moves by hand; nothing is ever scheduled on it.
class ManualClock final : public Scheduler {
public:
    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return 0; }
    TimerId schedule(qint64, QObject*, std::function<void()>) override { return 0; }
    TimerId repeat(qint64, QObject*, std::function<void()>) override { return 0; }
    void cancel(TimerId) override {}
    bool isActive(TimerId) const override { return false; }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now = QDateTime::currentDateTimeUtc();
};

QCoro::Task<QUrl> noSpeech(QString, std::optional<QString>, std::optional<VoiceSettings>)
{
    co_return QUrl(QStringLiteral("http://127.0.0.1:9/speech.wav"));
}

// The page's services over `items` library items, untagged by the backend, and `digests` stored
// digests made in the last minute.
struct Page {
    Page(int items, int digests)
    {
        for (int i = 0; i < items; ++i) {
            ContentItem item;
            item.id = QString::number(i);
            item.title = QStringLiteral("Article %1").arg(i);
            item.cleanText = QString::fromLatin1(texts[i % std::size(texts)]);
            store.addContent(item);
        }
        QList<StoredDigest> stored;
        for (int i = 0; i < digests; ++i)
            stored.append({QStringLiteral("d%1").arg(i), clock.now().addSecs(-i % 60), std::nullopt, {"AI", "Tech"}});
        storeDigests(service, stored);
    }

    QTemporaryDir folder;
    TemporarySettings local;
    NotificationCenter center;
    OfflineAPI offline{center};
    AutoTaggingService tagger;
    ContentStore store{offline.api, tagger, qGuiApp};
    InstantTTSService tts{&local.settings};
    ManualClock clock;
    DigestService service{folder.path(), &noSpeech, local.settings, tagger, tts};
    DigestView view{service, tts, store, clock};
};

// One QML file in a shown window, timed from the start of its creation to its first frame.
struct Shown {
    Shown(QQmlEngine& engine, const QUrl& file, const QVariantMap& properties)
    {
        QElapsedTimer clock;
        clock.start();
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        QQmlComponent component(&engine);
        if (file.isEmpty())
            component.setData(bareWindowContent, QUrl());
        else
            component.loadUrl(file);
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        if (!root)
            return;
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(500, 600));
        window.resize(500, 600);
        window.show();
        if (frames.wait(10000))
            seconds = double(clock.nsecsElapsed()) / 1e9;
    }
    ~Shown() { root.reset(); }

    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    double seconds = -1;
};

// Main-thread time of `change` and of the event-loop turn that brings the scene up to date.
double mainThreadSeconds(const std::function<void()>& change)
{
    QElapsedTimer clock;
    clock.start();
    change();
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e9;
}

// The menu's five tags and the sheet's chips, each over the library as it is after a change.
void BM_TopicTagsOf1000Items(benchmark::State& state)
{
    Page page(1000, 0);
    ContentItem extra;
    extra.id = QStringLiteral("extra");
    for (auto _ : state) {
        state.PauseTiming();
        page.store.addContent(extra);
        page.store.removeContent(extra.id);
        state.ResumeTiming();
        benchmark::DoNotOptimize(page.view.availableTags());
        const std::unique_ptr<CreateDigestSheet> sheet(page.view.makeCreateSheet());
        benchmark::DoNotOptimize(sheet->chips());
    }
}

void runOpenings(benchmark::State& state, const QUrl& file, std::function<QVariantMap()> properties)
{
    QQmlEngine engine;
    for (auto _ : state) {
        Shown shown(engine, file, properties());
        if (shown.seconds < 0) {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(shown.seconds);
    }
}

// The yardstick: a bare Qt Quick window's first frame on the same display.
void BM_BareQuickWindowToFirstFrame(benchmark::State& state)
{
    runOpenings(state, QUrl(), [] { return QVariantMap(); });
}

void BM_CreateSheetWith1000ItemsToFirstFrame(benchmark::State& state)
{
    Page page(1000, 0);
    runOpenings(state, sheetFile,
                [&] { return QVariantMap{{"viewModel", QVariant::fromValue(page.view.makeCreateSheet())}}; });
}

// A click on a row (it toggles) or on a chip (it filters), in the shown sheet of 1000 items.
void BM_SheetToggleOrChip(benchmark::State& state)
{
    Page page(1000, 0);
    QQmlEngine engine;
    CreateDigestSheet* sheet = page.view.makeCreateSheet();
    Shown shown(engine, sheetFile, {{"viewModel", QVariant::fromValue(sheet)}});
    const QStringList chips = sheet->chips();
    int turn = 0;
    for (auto _ : state) {
        ++turn;
        const double seconds = mainThreadSeconds([&] {
            if (state.range(0) == 0)
                sheet->toggle(QString::number(999 - turn % 20));
            else if (turn % 2)
                sheet->chooseTag(chips.value(turn / 2 % chips.size()));
            else
                sheet->chooseAll();
        });
        state.SetIterationTime(seconds);
    }
}

// The once-a-second refresh of the shown page's 100 rows, whose ages all change each second.
void BM_AgeTickOver100Rows(benchmark::State& state)
{
    Page page(0, 100);
    QQmlEngine engine;
    Shown shown(engine, pageFile, {{"viewModel", QVariant::fromValue(&page.view)}});
    for (auto _ : state) {
        page.clock.advance(1);
        QElapsedTimer clock;
        clock.start();
        page.view.refreshAges();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

} // namespace

BENCHMARK(BM_TopicTagsOf1000Items)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQuickWindowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CreateSheetWith1000ItemsToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SheetToggleOrChip)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_AgeTickOver100Rows)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
