// The library audio player on the local backend: from play() to the end of loading (the audio's
// address fetched, the stream opened to its length and sought to the saved position), with the
// first player of the process apart from the players after it. The first one meets the media
// framework as a fresh session has it (no plugin registry yet), warmed in the background from the
// sign-in on as the program does; the later ones find it running. When the first play starts,
// from the sign-in, is reported beside them: a play that comes sooner waits for the rest of it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QTemporaryDir>
#include <QNetworkAccessManager>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>

#include "platform/linux/MediaBackendWarmup.h"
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
        signedIn.start();
        warming = MediaBackendWarmup::start();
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
    QElapsedTimer signedIn;
    // The media framework's warm-up, started at the sign-in.
    QFuture<void> warming;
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
    // The first play comes once the library has loaded and the warm-up has ended.
    library.warming.waitForFinished();
    state.counters["first_play_after_sign_in_ms"] = double(library.signedIn.nsecsElapsed()) / 1e6;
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

// The first player of the process: it runs before any other player is made, in a session whose
// plugin registry GStreamer has yet to build, as a new user's first session is, once the warm-up
// has ended (a user takes longer than that from the sign-in to a first play in the library).
void BM_PlayToLoadedFirstPlayer(benchmark::State& state)
{
    QTemporaryDir registry;
    qputenv("GST_REGISTRY", registry.filePath(QStringLiteral("registry.bin")).toLocal8Bit());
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
