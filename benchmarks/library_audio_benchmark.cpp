// The library audio player on the local backend: from play() to the end of loading (the audio's
// address fetched, the stream opened to its length and sought to the saved position), with the
// first player of the process apart from the players after it. The first one also starts the
// media framework, which the later ones find running.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>

#include "platform/linux/StreamingMediaPlayer.h"
#include "services/APIService.h"
#include "services/AudioPlayerService.h"
#include "services/AuthService.h"
#include "support/EventLoop.h"
#include "support/LocalBackendAuth.h"
#include "support/Samples.h"
#include "support/TaskOutcome.h"

namespace {

// A signed-in user of a local backend of its own, with the speech of one article in the library
// saved 4 s in. The backend stops with it.
struct Library : LocalBackendAuth<> {
    Library()
    {
        signIn(QStringLiteral("bench@example.org"));
        if (!auth.user())
            return;
        const auto article = finish(api.fetchURLContent(QStringLiteral("https://example.com/articles/reading-slowly")));
        if (!article.succeeded())
            return;
        const auto audio = finish(api.fetchAudioList(article.value->id));
        if (!audio.succeeded() || audio.value->isEmpty())
            return;
        audioId = audio.value->first().id;
        // The backend speaks the article when it is first fetched: that is not the player's time.
        backend.send("GET", "/media/" + audioId + ".wav");
        finish(api.updatePlaybackPosition(audioId, 4));
    }

    APIService api{network, auth, backend.baseUrl()};
    AudioPlayerService player{api, [] { return std::make_unique<StreamingMediaPlayer>(); }};
    QString audioId;
};

// One play to the end of its loading, in milliseconds; then the player is stopped. -1 when it
// failed or did not load within 20 s.
double timedPlay(Library& library)
{
    QElapsedTimer clock;
    clock.start();
    library.player.play(library.audioId, true);
    const bool loaded = runEventLoopUntil([&] { return !library.player.isLoading(); });
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const bool failed = !loaded || library.player.errorMessage() || library.player.duration() <= 0;
    library.player.stop();
    return failed ? -1 : ms;
}

void run(benchmark::State& state, int skippedPlays)
{
    Library library;
    if (library.audioId.isEmpty()) {
        state.SkipWithError("no audio on the local backend; run inside scripts/test-session.sh");
        return;
    }
    for (int i = 0; i < skippedPlays; ++i)
        timedPlay(library);
    std::vector<double> samples;
    for (auto _ : state) {
        const double ms = timedPlay(library);
        if (ms < 0) {
            state.SkipWithError(qPrintable("the audio did not load: " + library.player.errorMessageOrEmpty()));
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
    }
    state.counters["median_ms"] = median(samples);
}

// The first player of the process: it runs before any other player is made.
void BM_PlayToLoadedFirstPlayer(benchmark::State& state)
{
    run(state, 0);
}
BENCHMARK(BM_PlayToLoadedFirstPlayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Players after the first, as a user meets them from the second audio on: one play warms up.
void BM_PlayToLoadedWarmPlayer(benchmark::State& state)
{
    run(state, 1);
}
BENCHMARK(BM_PlayToLoadedWarmPlayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
