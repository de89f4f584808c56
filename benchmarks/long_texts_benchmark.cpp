// Long texts as users meet them: a library page of 20 MB from the local backend, until the
// store lists it, with the longest time the main thread stood still meanwhile; the Dictation
// page with a transcript of 2 MB, to its first frame; and what a row's preview of such a
// transcript costs.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <benchmark/benchmark.h>
#include <memory>

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "support/ContentScripts.h"
#include "support/EventLoop.h"
#include "support/LongTexts.h"
#include "support/MainThreadStall.h"
#include "support/QuickFrames.h"
#include "support/Samples.h"
#include "support/SignedInWindow.h"

namespace {

constexpr qsizetype pageBytes = 20 * 1024 * 1024;

// A page of 20 items over 20 MB; with state.range(0) 0 the items carry no server tags, so the
// local tagger reads each of them as the page is listed.
QJsonObject benchmarkPage(const benchmark::State& state, const QString& label)
{
    QJsonObject page = LongTexts::libraryPage(pageBytes, 20, label);
    if (state.range(0) != 0)
        return page;
    QJsonArray items;
    for (const QJsonValue& item : page["items"].toArray()) {
        QJsonObject untagged = item.toObject();
        untagged.remove("aiTags");
        items.append(untagged);
    }
    page["items"] = items;
    return page;
}

// A refresh of the library that brings 20 MB: from the call to the store holding the page
// (the wait a user sees), the longest stall of the main thread within it, and the longest one
// from the moment the whole page had arrived (reading and listing it).
void BM_LibraryPageOf20MBToListed(benchmark::State& state)
{
    SignedInWindow signedIn;
    if (!signedIn.ready) {
        state.SkipWithError("no sign-in on the local backend; run inside scripts/test-session.sh");
        return;
    }
    signedIn.model->setCurrentView(MainView::SidebarTab::Library);
    std::vector<double> samples;
    std::vector<double> stalls;
    std::vector<double> stallsAfterArrival;
    int round = 0;
    for (auto _ : state) {
        const QString label = QStringLiteral("Round %1").arg(++round);
        ContentScripts::scriptList(signedIn.backend, 200, benchmarkPage(state, label));
        MainThreadStall stall;
        qint64 beforeArrival = 0;
        const Log::Sink previous = Log::setSink([&](const QString& line) {
            if (line.startsWith(QStringLiteral("[API] Status: 200, Body size: "))) {
                beforeArrival = stall.longestMs();
                stall.restart();
            }
        });
        QElapsedTimer clock;
        clock.start();
        signedIn.content.loadContent(true);
        const bool listed = stall.waitUntil(
            [&] { return !signedIn.content.content().isEmpty() && signedIn.content.content().first().id.startsWith(label); },
            60000);
        Log::setSink(previous);
        if (!listed) {
            state.SkipWithError("the page was not listed");
            return;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
        stalls.push_back(double(std::max(beforeArrival, stall.longestMs())));
        stallsAfterArrival.push_back(double(stall.longestMs()));
    }
    state.counters["median_ms"] = median(samples);
    state.counters["longest_stall_ms"] = *std::max_element(stalls.cbegin(), stalls.cend());
    state.counters["longest_stall_after_arrival_ms"] =
        *std::max_element(stallsAfterArrival.cbegin(), stallsAfterArrival.cend());
}
BENCHMARK(BM_LibraryPageOf20MBToListed)
    ->ArgName("serverTags")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The Dictation page over a history whose newest dictation is 2 MB long, to its first frame.
void BM_DictationPageFirstFrameWith2MBTranscript(benchmark::State& state)
{
    SignedInWindow signedIn;
    if (!signedIn.ready) {
        state.SkipWithError("no sign-in on the local backend; run inside scripts/test-session.sh");
        return;
    }
    for (int i = 0; i < 20; ++i) {
        DictationHistoryItem item;
        item.id = QUuid::createUuid();
        item.polishedText = item.rawTranscript = LongTexts::prose(i == 19 ? 2 * 1024 * 1024 : 300);
        item.createdAt = QDateTime::currentDateTimeUtc();
        item.durationMs = 60000;
        signedIn.history.addItem(item);
    }
    const std::optional<std::vector<double>> samples = pageToFirstFrame(
        state, signedIn.engine, QStringLiteral("views/DictationView.qml"),
        {{"store", QVariant::fromValue(&signedIn.history)}, {"settings", QVariant::fromValue(&signedIn.local.settings)}},
        QSize(988, 776));
    if (samples)
        state.counters["median_ms"] = median(*samples);
}
BENCHMARK(BM_DictationPageFirstFrameWith2MBTranscript)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// What a row shows of a 2 MB transcript, made once per dictation.
void BM_RowPreviewOf2MBText(benchmark::State& state)
{
    const QString transcript = LongTexts::prose(2 * 1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(Text::preview(transcript));
}
BENCHMARK(BM_RowPreviewOf2MBText)->Unit(benchmark::kMicrosecond);

} // namespace
