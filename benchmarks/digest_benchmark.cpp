/*
 * Times two digest operations: building a service over a folder of stored digests, and assembling
 * the script for a full read. For the first, one service saves generated digests into a temporary
 * folder, then each timed pass builds a new service on that same folder and checks how many
 * digests it holds. The second needs no folder or service, only items filled with generated prose.
 */
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <stdexcept>

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "services/AutoTaggingService.h"
#include "services/DigestService.h"
#include "services/InstantTTSService.h"
#include "support/TemporarySettings.h"

namespace {

// Prose of about `characters` characters, in sentences of ordinary length.
QString prose(int characters)
{
    static const QString sentence = QStringLiteral(
        "The committee met on Tuesday to weigh the new budget, and most members agreed that the roads come first. ");
    QString text;
    while (text.size() < characters)
        text += sentence;
    // The loop adds whole sentences and may overshoot, so this trims to exactly the length asked
    // for.
    return text.left(characters);
}

Digest storedDigest(int i)
{
    Digest digest;
    digest.id = Text::newUuidText();
    // Names repeat after 28 digests (i = 0 and i = 28 both give "Mar 1"); only the id tells such
    // digests apart.
    digest.name = QStringLiteral("Daily Digest - Tuesday, Mar %1").arg(i % 28 + 1);
    digest.style = DigestStyle::Briefing;
    digest.itemCount = 10;
    digest.totalWords = 3200;
    digest.script = prose(20000);
    digest.audioURL = QStringLiteral("https://api.example.com/media/%1.mp3").arg(digest.id);
    for (int item = 0; item < 10; ++item) {
        digest.itemIds.append(Text::newUuidText());
        digest.itemTitles.append(QStringLiteral("Article %1 of the day").arg(item));
    }
    digest.tags = {QStringLiteral("Politics"), QStringLiteral("Business"), QStringLiteral("Technology")};
    // Each digest is an hour older than the one before, so no two tie when sorted; i = 199 lands
    // on 24 December 2025, 05:00 UTC.
    digest.createdAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC).addSecs(-3600 * i);
    digest.durationEstimate = 1280;
    return digest;
}

// A data folder and what a digest service is built with; its log lines silenced.
struct DigestFolder {
    std::unique_ptr<DigestService> service() const
    {
        return std::make_unique<DigestService>(
            dir.path(),
            [](QString, std::optional<QString>, std::optional<VoiceSettings>) -> QCoro::Task<QUrl> {
                // The lambda has no co_ keyword, so it is no coroutine and throws at the call
                // itself.
                throw std::logic_error("no speech in benchmarks");
            },
            settings.settings, tagger, engine);
    }

    // Declared first so that logging is already silenced while the members below are constructed.
    Log::Sink previousSink = Log::setSink([](const QString&) {});
    QTemporaryDir dir;
    TemporarySettings settings;
    AutoTaggingService tagger;
    // Mutable so that the const service() can pass it on as a modifiable object.
    mutable InstantTTSService engine;
    ~DigestFolder() { Log::setSink(previousSink); }
};

// Creation on the main thread: the folder made, then every stored digest read, decoded and sorted.
void BM_CreationLoadsStoredDigests(benchmark::State& state)
{
    const DigestFolder folder;
    {
        // The inner scope destroys the writer before timing starts.
        const auto writer = folder.service();
        for (int i = 0; i < state.range(0); ++i) {
            Digest digest = storedDigest(i);
            writer->saveDigest(digest);
        }
    }
    for (auto _ : state) {
        // Destroyed at the end of each pass, so teardown is timed too.
        const auto service = folder.service();
        if (service->digests().size() != state.range(0))
            state.SkipWithError("digests missing");
    }
    state.SetLabel("target: under 100 ms for 200 digests of 20 KB");
}
BENCHMARK(BM_CreationLoadsStoredDigests)->Arg(200)->Unit(benchmark::kMillisecond);

// The script of a full read of ten long items, cut at 8000 characters each.
void BM_FullReadScript(benchmark::State& state)
{
    QList<ContentItem> items;
    for (int i = 0; i < 10; ++i) {
        ContentItem item;
        item.id = Text::newUuidText();
        item.title = QStringLiteral("Article %1").arg(i);
        item.cleanText = prose(10000);
        items.append(item);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(DigestService::fullReadScript(items));
    state.SetLabel("target: under 10 ms");
}
BENCHMARK(BM_FullReadScript)->Unit(benchmark::kMillisecond);

} // namespace
