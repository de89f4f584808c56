// The Home and Saved pages on the session's display: a store publish to the frame that shows
// it on Home, and the Saved page's first frame over a library of 10,000 items.
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <benchmark/benchmark.h>
#include <memory>

#include "support/EventLoop.h"
#include "support/QuickFrames.h"
#include "support/Samples.h"
#include "support/SignedInWindow.h"
#include "views/HomeView.h"

namespace {

// A new dictation on Home: from the history's publish to the frame that shows it (and, apart,
// from the call that adds it, which also writes the history to disk). The two rows whose items
// stay are kept, not rebuilt.
void BM_HomePublishToFrame(benchmark::State& state)
{
    SignedInWindow signedIn;
    if (!signedIn.ready) {
        state.SkipWithError("no sign-in on the local backend; run inside scripts/test-session.sh");
        return;
    }
    signedIn.model->setCurrentView(MainView::SidebarTab::Home);
    QQuickItem* page = findItem(signedIn.root.get(), QStringLiteral("homePage"));
    HomeView* home = page ? page->findChild<HomeView*>(QStringLiteral("homeViewModel")) : nullptr;
    if (!home) {
        state.SkipWithError("no Home page");
        return;
    }
    std::vector<double> samples;
    int kept = 0;
    int n = 0;
    std::vector<double> addMs;
    for (auto _ : state) {
        const QList<QObject*> before = home->recentDictations();
        DictationHistoryItem item;
        item.id = QUuid::createUuid();
        item.polishedText = item.rawTranscript = QStringLiteral("Dictation number %1").arg(++n);
        item.createdAt = QDateTime::currentDateTimeUtc();
        QSignalSpy frames(&signedIn.window, &QQuickWindow::frameSwapped);
        QElapsedTimer clock;
        clock.start();
        signedIn.history.addItem(item);
        if (!frames.wait(10000)) {
            state.SkipWithError("no frame after the publish");
            return;
        }
        addMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        const double ms = double(signedIn.historyPublished.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
        for (QObject* row : home->recentDictations())
            kept += before.contains(row) ? 1 : 0;
    }
    state.counters["median_ms"] = median(samples);
    state.counters["p95_ms"] = percentile(samples, 0.95);
    state.counters["from_add_median_ms"] = median(addMs);
    state.counters["rows_kept_per_publish"] = double(kept) / double(state.iterations());
}
BENCHMARK(BM_HomePublishToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// A Saved page built over 10,000 items, to its first frame on screen.
void BM_SavedFirstFrameWith10000Items(benchmark::State& state)
{
    SignedInWindow signedIn;
    if (!signedIn.ready) {
        state.SkipWithError("no sign-in on the local backend; run inside scripts/test-session.sh");
        return;
    }
    for (int i = 0; i < 10'000; ++i) {
        ContentItem item;
        item.id = QStringLiteral("item-%1").arg(i);
        item.title = QStringLiteral("Saved article number %1").arg(i);
        item.type = QStringLiteral("url");
        item.wordCount = 800 + i;
        item.createdAt = QStringLiteral("2026-12-01T10:00:00Z");
        signedIn.content.addContent(item);
    }
    const std::optional<std::vector<double>> samples = pageToFirstFrame(
        state, signedIn.engine, QStringLiteral("views/SavedView.qml"),
        {{"root", QVariant::fromValue(signedIn.model)}, {"contentStore", QVariant::fromValue(&signedIn.content)}},
        QSize(988, 776));
    if (samples)
        state.counters["median_ms"] = median(*samples);
}
BENCHMARK(BM_SavedFirstFrameWith10000Items)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
