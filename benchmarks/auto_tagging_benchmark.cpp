/*
 * Times the tagger on generated articles, alone on one text and on a large batch, and then the tag
 * list that a content store builds with that tagger. The texts come from seeded random numbers, so
 * runs can be compared, and they are made outside the timed parts.
 */
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <memory>

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "support/OfflineAPI.h"

namespace {

// Article-like text of about `size` characters: ordinary words with a keyword now and then.
QString articleText(qsizetype size, quint32 seed)
{
    // Plain words, capitalised and punctuated ones, non-ASCII letters and a two-word phrase, so
    // that matching meets more than lowercase ASCII.
    static const QStringList words{
        "the",     "reader",   "finds",   "that",     "a",         "long",    "essay",       "about",
        "how",     "teams",    "work",    "often",    "drifts",    "between", "ideas",       "and",
        "returns", "to",       "its",     "opening",  "question,", "which",   "was",         "never",
        "quite",   "answered", "here.",   "Startup",  "founders",  "talk",    "of",          "growth",
        "while",   "research", "on",      "climate",  "and",       "python",  "code",        "shows",
        "Über",    "café",     "naïve",   "résumé",   "—",         "“quoted”", "machine learning", "revenue"};
    QRandomGenerator random(seed);
    QString text;
    // The last word may overrun `size` before the cut: the longest has 16 characters and a space
    // follows, so 32 spare ones avoid a reallocation.
    text.reserve(size + 32);
    while (text.size() < size) {
        text += words[random.bounded(words.size())];
        text += u' ';
    }
    text.truncate(size);
    return text;
}

ContentItem untaggedItem(int i, qsizetype size)
{
    ContentItem item;
    item.id = QStringLiteral("item-%1").arg(i);
    item.title = QStringLiteral("Article %1 on teams and ideas").arg(i);
    // The seed follows the index, so each item has its own text and the same one in every run.
    item.cleanText = articleText(size, quint32(i + 1));
    item.sourceUrl = QStringLiteral("https://www.example%1.com/articles/%2").arg(i % 7).arg(i);
    return item;
}

void BM_GenerateTags10KB(benchmark::State& state)
{
    const AutoTaggingService tagger;
    const ContentItem item = untaggedItem(1, 10 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(tagger.generateTags(item.title, item.text(), item.sourceUrl));
}
BENCHMARK(BM_GenerateTags10KB)->Unit(benchmark::kMicrosecond);

void BM_GenerateTags10000ItemsOf2KB(benchmark::State& state)
{
    const AutoTaggingService tagger;
    QList<ContentItem> items;
    for (int i = 0; i < 10000; ++i)
        items.append(untaggedItem(i, 2 * 1024));
    for (auto _ : state)
        for (const ContentItem& item : items)
            benchmark::DoNotOptimize(tagger.generateTags(item.title, item.text(), item.sourceUrl));
}
BENCHMARK(BM_GenerateTags10000ItemsOf2KB)->Unit(benchmark::kMillisecond);

// A store that never reaches a backend, its log lines silenced.
struct StoreBench {
    // Declared first, so that logging is already silent while the members below are constructed.
    Log::Sink previousSink = Log::setSink([](const QString&) {});
    NotificationCenter center;
    OfflineAPI offline{center};
    AutoTaggingService tagger;

    ~StoreBench() { Log::setSink(previousSink); }
};

// The tag list of a library of 1000 items of 10 KB, read first after the items arrived; with
// `range(0)` the backend has tagged them.
void BM_AllTags1000ItemsOf10KB(benchmark::State& state)
{
    StoreBench bench;
    QList<ContentItem> items;
    for (int i = 0; i < 1000; ++i) {
        items.append(untaggedItem(i, 10 * 1024));
        // Two tags shared by all items and one of 40 topics, each on 25 of the 1000 items: 42
        // distinct tags in all.
        if (state.range(0))
            items.last().aiTags = QStringList{"reading", "teams", QStringLiteral("topic %1").arg(i % 40)};
    }
    for (auto _ : state) {
        state.PauseTiming();
        // A new store each time, since a list kept from an earlier read would hide the cost of the
        // first one.
        auto store = std::make_unique<ContentStore>(bench.offline.api, bench.tagger, nullptr);
        for (const ContentItem& item : items)
            store->addContent(item);
        state.ResumeTiming();
        benchmark::DoNotOptimize(store->allTags());
        state.PauseTiming();
        // Destroyed while the clock is paused, so that freeing 1000 items is not counted.
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AllTags1000ItemsOf10KB)->ArgName("aiTags")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
