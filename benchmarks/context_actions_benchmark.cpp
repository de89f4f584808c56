// Context actions as a user meets them, against the local backend: the overlay choice to the
// action's first request, the article's reply to the speech request, and the longest stall of
// the main thread while a 50 MB PDF is read and uploaded.
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>

#include "app/ReadAloudEffects.h"
#include "panels/FloatingHUDController.h"
#include "platform/linux/FreedesktopNotificationPresenter.h"
#include "platform/linux/SinkSpeechOutput.h"
#include "reader/FocusReaderController.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "services/InstantTTSService.h"
#include "services/NotificationService.h"
#include "services/UniversalActionService.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakePanelWindow.h"
#include "support/FakePasteboard.h"
#include "support/FakeReaderWindows.h"
#include "support/FakeSoundPlayer.h"
#include "support/FakeSpeechOutput.h"
#include "support/TemporarySettings.h"
#include "support/EventLoop.h"
#include "support/LocalBackendAuth.h"
#include "support/Samples.h"

namespace {

QCoro::Task<> markWhenDone(QCoro::Task<> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

const QUrl article(QStringLiteral("https://journal.example.net/notes/calm-reading"));

// The actions' real collaborators, signed in on a local backend; speech goes to no sound server.
struct Actions : LocalBackendAuth<TemporarySettings> {
    Actions() : LocalBackendAuth(QStringLiteral(".bench")) { signIn(QStringLiteral("bench@example.org")); }

    APIService api{network, auth, backend.baseUrl()};
    AutoTaggingService tagger;
    ContentStore store{api, tagger, nullptr};
    InstantTTSService engine{&local.settings};
    FakeSpeechOutput reads;
    FakeSpeechOutput previews;
    ReadAloudEffects effects{engine, reads, previews,
                             [this](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> s) {
                                 return api.generateInstantTTS(text, voiceId, s);
                             }};
    FakePanelWindow hudWindow;
    FloatingHUDController hud{hudWindow, Scheduler::shared()};
    FakeReaderWindows windows;
    FakeKeyEventMonitor keys;
    FocusReaderController reader{windows, keys, local.settings, Scheduler::shared()};
    FreedesktopNotificationPresenter presenter;
    NotificationService notifications{presenter};
    FakeSoundPlayer sounds;
    FakePasteboard pasteboard;
    UniversalActionService service{{api, engine, store, hud, reader, notifications, sounds, pasteboard, local.settings,
                                    Scheduler::shared(), auth}};
};

// The choice of "Listen to article" to the fetch's arrival at the backend, and the fetch's
// reply leaving the backend to the speech request's arrival.
void BM_ListenToArticle(benchmark::State& state)
{
    Actions actions;
    if (!actions.auth.isAuthenticated()) {
        state.SkipWithError("the local backend did not sign in");
        return;
    }
    std::vector<double> toFetch, toSpeech;
    for (auto _ : state) {
        const qsizetype speeches = actions.backend.journal("/api/tts/instant").size();
        const qint64 chosenMs = QDateTime::currentMSecsSinceEpoch();
        auto listening = actions.service.listenToArticle(article);
        if (!runUntil([&] { return actions.backend.journal("/api/tts/instant").size() > speeches; })) {
            state.SkipWithError("no speech was asked for");
            return;
        }
        const QJsonValue fetch = actions.backend.journal("/api/content/fetch").last();
        const QJsonValue speech = actions.backend.journal("/api/tts/instant").last();
        toFetch.push_back(double(fetch["receivedMs"].toInteger() - chosenMs));
        // The fetch is answered at once, so its arrival stands for its reply.
        toSpeech.push_back(double(speech["receivedMs"].toInteger() - fetch["receivedMs"].toInteger()));
        state.SetIterationTime(std::max(toSpeech.back(), 0.0) / 1000.0);
        actions.engine.stop();
    }
    state.counters["choice_to_fetch_median_ms"] = percentile(toFetch, 0.5);
    state.counters["choice_to_fetch_p95_ms"] = percentile(toFetch, 0.95);
    state.counters["reply_to_speech_median_ms"] = percentile(toSpeech, 0.5);
    state.counters["reply_to_speech_p95_ms"] = percentile(toSpeech, 0.95);
}
BENCHMARK(BM_ListenToArticle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The longest gap between turns of the main thread's event loop while `work` runs to its end.
double longestStall(const std::function<QCoro::Task<>()>& work)
{
    QElapsedTimer between;
    between.start();
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, between.restart()); });
    tick.start(1);
    bool done = false;
    markWhenDone(work(), &done);
    runUntil([&] { return done; }, 60000);
    return double(longest);
}

QString writeLargePdf(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("large.pdf"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("%PDF-1.4\nBT (Large document text.) Tj ET\n");
    file.write(QByteArray(50 * 1024 * 1024, 'x'));
    return path;
}

// Saving a 50 MB PDF, and reading it alone: the longest stall of the main thread.
void BM_LargePdfMainThreadStall(benchmark::State& state)
{
    Actions actions;
    QTemporaryDir folder;
    const QString path = writeLargePdf(folder);
    std::vector<double> saving, reading;
    for (auto _ : state) {
        saving.push_back(longestStall([&] { return actions.service.savePDF(path); }));
        reading.push_back(longestStall([&]() -> QCoro::Task<> {
            return [](QString file) -> QCoro::Task<> { co_await UniversalActionService::readFile(file); }(path);
        }));
        state.SetIterationTime(saving.back() / 1000.0);
    }
    state.counters["save_max_stall_ms"] = *std::max_element(saving.begin(), saving.end());
    state.counters["read_max_stall_ms"] = *std::max_element(reading.begin(), reading.end());
}
BENCHMARK(BM_LargePdfMainThreadStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
