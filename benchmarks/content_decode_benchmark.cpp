#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

#include "models/ContentListResponse.h"

namespace {

// One page of the library as the backend sends it: every field of every item present, with a
// paragraph of text in both text fields.
QByteArray contentListBody(int count)
{
    const QString paragraph = QStringLiteral(
        "Most of what we read today arrives in fragments: a headline, a paragraph, a notification that promises "
        "more than it gives. We skim because there is always another fragment waiting, and skimming feels "
        "efficient. Reading slowly lets a text finish its sentences before we decide what it means.");
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        items.append(QJsonObject{
            {"id", QStringLiteral("0f6b2e1c-6d0a-4c55-9e44-%1").arg(i, 12, 10, QLatin1Char('0'))},
            {"title", QStringLiteral("Article number %1 about reading slowly").arg(i)},
            {"type", i % 3 == 0 ? "url" : "text"},
            {"rawText", paragraph},
            {"cleanText", paragraph},
            {"aiSummary", QStringLiteral("Reading slowly helps understanding.")},
            {"aiTags", QJsonArray{"reading", "attention", "habits"}},
            {"wordCount", 48 + i},
            {"readingTimeSeconds", 15},
            {"createdAt", "2026-01-01T12:00:00.000Z"},
            {"sourceUrl", QStringLiteral("https://example.com/articles/%1").arg(i)},
        });
    }
    return QJsonDocument(QJsonObject{{"items", items}, {"count", count}, {"offset", 0}, {"limit", count}})
        .toJson(QJsonDocument::Compact);
}

// What the content list request does with its reply body: parse it and read every item.
void BM_DecodeContentList(benchmark::State& state)
{
    const QByteArray body = contentListBody(int(state.range(0)));
    for (auto _ : state) {
        const Decoded<ContentListResponse> page = WireCoding::decodeBody<ContentListResponse>(body);
        if (!page || page->items.size() != state.range(0)) {
            state.SkipWithError("the body did not decode");
            return;
        }
        benchmark::DoNotOptimize(page->items.constData());
    }
    state.counters["body_kB"] = double(body.size()) / 1024;
}
BENCHMARK(BM_DecodeContentList)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
