#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "reader/ReaderState.h"

namespace {

// Settings over a defaults.json of their own, as the program keeps them.
struct EngineSettings {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    NotificationCenter center;
    AppSettings settings{defaults, center};
};

ReadingContent content(int wordCount, int wordsPerSegment)
{
    ReadingContent content;
    content.id = QStringLiteral("bench");
    content.wordCount = wordCount;
    const QStringList sample = QStringLiteral("Reading slowly lets a text finish its sentences, before we decide.").split(u' ');
    for (int made = 0; made < wordCount;) {
        QStringList words;
        for (int i = 0; i < wordsPerSegment && made < wordCount; ++i, ++made)
            words.append(sample.at(made % sample.size()));
        content.segments.append(ContentSegment::text(words));
        content.segments.append(ContentSegment::image(QStringLiteral("https://example.org/%1.png").arg(made)));
    }
    return content;
}

// Five words at 300 wpm with the ramp and the pauses off take 5 x 200 ms: the run should end
// 1.0 s after play. On the real scheduler and event loop, a timer that fires late shows here as
// late_ms.
void BM_FiveWordsAt300Wpm(benchmark::State& state)
{
    EngineSettings s;
    s.settings.setRampEnabled(false);
    s.settings.setPauseOnPunctuation(false);
    s.settings.setTargetWPM(300);
    ReaderState engine(s.settings);
    const ReadingContent five = content(5, 5);
    double worstLateMs = 0;
    double totalMs = 0;
    for (auto _ : state) {
        engine.load(five);
        QEventLoop loop;
        QObject::connect(&engine, &ReaderState::isPlayingChanged, &loop, [&] {
            if (!engine.isPlaying())
                loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        const auto begun = std::chrono::steady_clock::now();
        engine.play();
        loop.exec();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
        if (engine.currentWordIndex() != 5) {
            state.SkipWithError("the run did not reach its end");
            return;
        }
        state.SetIterationTime(ms / 1000);
        totalMs += ms;
        worstLateMs = std::max(worstLateMs, std::abs(ms - 1000));
    }
    state.counters["run_ms"] = totalMs / double(state.iterations());
    state.counters["worst_off_ms"] = worstLateMs;
}
BENCHMARK(BM_FiveWordsAt300Wpm)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Loading a book-length document: 1,000,000 words in segments of 200, an image after each.
void BM_LoadMillionWords(benchmark::State& state)
{
    EngineSettings s;
    ReaderState engine(s.settings);
    const ReadingContent book = content(1000000, 200);
    for (auto _ : state) {
        engine.load(book);
        if (engine.allWords().size() != 1000000) {
            state.SkipWithError("the words were not all loaded");
            return;
        }
    }
}
BENCHMARK(BM_LoadMillionWords)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
