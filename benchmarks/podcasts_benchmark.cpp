// The Podcasts page as a user meets it: grouping podcasts under their episodes, the page's first
// frame with a long list, the detail sheet of an episode with many sources, and one status poll
// of a generation. The backend is a bare socket in this process that answers at once with fixed
// JSON, so what is measured is the program's own work and the loopback.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

#include "foundation/NotificationCenter.h"
#include "services/AutoTaggingService.h"
#include "support/EventLoop.h"
#include "support/Samples.h"
#include "support/OfflineAPI.h"
#include "support/TaskOutcome.h"
#include "support/VirtualScheduler.h"
#include "views/podcasts/EpisodeListModel.h"
#include "views/podcasts/EpisodesView.h"

namespace {

// Stands in when openWindow gets an empty file. Its root has to be an Item, since openWindow gives
// up with -1 on a root that does not cast to QQuickItem.
const QByteArray bareWindowContent = "import QtQuick\nRectangle { color: \"white\" }\n";
const QUrl podcastsPage(QStringLiteral("qrc:/qt-project.org/imports/Kelvora/views/podcasts/EpisodesView.qml"));
const QUrl detailSheet(QStringLiteral("qrc:/qt-project.org/imports/Kelvora/views/podcasts/EpisodeDetailSheet.qml"));

QJsonObject episodeJson(int i)
{
    return {{"id", QStringLiteral("episode-%1").arg(i)},
            {"title", QStringLiteral("Episode %1 about tides, winds and the long coast").arg(i)},
            {"wordCount", 1200 + i},
            {"metadata", QJsonObject{{"sourceIds", QJsonArray{"s1", "s2", "s3"}}}}};
}

// Podcasts are dealt round the episodes by i % episodes, so `episodes` must not be zero: podcast 7
// of 5 episodes goes to episode-2. Every third one, starting with 0, is "processing", and the poll
// benchmark relies on that for its answer.
QJsonObject podcastJson(int i, int episodes)
{
    return {{"id", QStringLiteral("podcast-%1").arg(i)},
            {"status", i % 3 == 0 ? "processing" : "ready"},
            {"metadata", QJsonObject{{"episodeId", QStringLiteral("episode-%1").arg(i % episodes)},
                                     {"hosts", QJsonObject{{"primary", QJsonObject{{"name", "Sarah"}}},
                                                           {"secondary", QJsonObject{{"name", "Mike"}}}}}}},
            {"audio", QJsonObject{{"id", QStringLiteral("audio-%1").arg(i)}, {"status", "completed"}, {"durationSeconds", 600 + i}}}};
}

// Answers each GET with the body of the longest path prefix it was given; counts the requests.
class JsonServer : public QTcpServer {
public:
    // The server lives on the thread that builds it, so requests are answered while that thread
    // runs its event loop.
    JsonServer()
    {
        // No port is given, so the system picks a free one; url() reads it back afterwards.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request head can arrive in pieces, or several can arrive in one read. The
                    // bytes wait here per socket until a blank line closes a head, and the loop
                    // then takes out each complete one.
                    buffer[socket] += socket->readAll();
                    qsizetype end;
                    while ((end = buffer[socket].indexOf("\r\n\r\n")) >= 0) {
                        const QByteArray head = buffer[socket].left(end);
                        buffer[socket].remove(0, end + 4);
                        // The second word of "GET /api/episodes HTTP/1.1" is the path. A malformed
                        // head gives an empty one, which matches no non-empty prefix and gets
                        // "{}".
                        const QByteArray path = head.split(' ').value(1);
                        QByteArray body = "{}";
                        // A QHash has no fixed order, so the length decides between matches:
                        // "/api/episodes/episode-0" fits both "/api/episodes" (13) and
                        // "/api/episodes/" (14), and the longer one wins.
                        qsizetype best = -1;
                        for (auto it = bodies.cbegin(); it != bodies.cend(); ++it) {
                            if (path.startsWith(it.key()) && it.key().size() > best) {
                                best = it.key().size();
                                body = it.value();
                            }
                        }
                        // Counted before the answer is written, so a higher count means that a
                        // request came in, not that the client has handled the reply.
                        ++arrivals;
                        // Content-Length tells the client where the body ends, as the connection
                        // stays open for further requests.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    }
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

    QHash<QByteArray, QByteArray> bodies;
    QHash<QTcpSocket*, QByteArray> buffer;
    int arrivals = 0;
};

// The store, page and player of a signed-out client of the bare server.
struct Backend {
    Backend()
    {
        // Without this a proxy set for the application or the system could take the loopback
        // requests.
        offline.network.setProxy(QNetworkProxy::NoProxy);
    }

    // The order of the members matters: the server must be listening before `api` asks for its
    // url(), and `store` and `player` hold on to members above them. Destruction runs the other
    // way round.
    JsonServer server;
    NotificationCenter center;
    OfflineAPI offline{center};
    APIService api{offline.network, offline.auth, server.url()};
    AutoTaggingService tagger;
    ContentStore store{api, tagger, qGuiApp};
    AudioPlayerService player{api, [] { return std::unique_ptr<MediaPlayer>(); }};
};

// A shown window built from `file`, timed from the start of its creation to the first frame
// for which `shows` holds (the first frame of all when it is empty).
double openWindow(QQmlEngine& engine, const QUrl& file, const QVariantMap& properties, QSize size,
                  const std::function<void(QQuickItem*)>& started = {}, const std::function<bool()>& shows = {})
{
    QQuickWindow window;
    // Started before the component is loaded, so the time covers loading the QML, creating the
    // items and drawing.
    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    double seconds = -1;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        // The first frame that qualifies fixes the time and later ones leave it alone. With
        // `shows` given, frames drawn while it is still false are passed over.
        if (!shown && (!shows || shows())) {
            shown = true;
            seconds = double(clock.nsecsElapsed()) / 1e9;
        }
    });
    QQmlComponent component(&engine);
    if (file.isEmpty())
        component.setData(bareWindowContent, QUrl());
    else
        component.loadUrl(file);
    // The properties are set as part of the creation, so bindings see them from the start. The
    // caller owns the created object, hence the unique_ptr.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
    if (!root)
        return -1;
    // This sets the visual parent and leaves the ownership with `root`.
    root->setParentItem(window.contentItem());
    // A plain QQuickWindow does not fit its items to itself, so both get the size.
    root->setSize(size);
    window.resize(size);
    window.show();
    if (started)
        started(root.get());
    // When no frame qualifies within ten seconds, `seconds` is still -1, which callers take as
    // failure.
    runEventLoopUntil([&] { return shown; }, 10000, 0);
    // The items go while the window and the objects in `properties` still exist; the detail
    // benchmark dismisses its sheet right after this returns.
    root.reset();
    return seconds;
}

// The yardstick: a bare Qt Quick window's first frame on the same display.
void BM_BareQuickWindowToFirstFrame(benchmark::State& state)
{
    // One engine serves all rounds, so making it is not timed.
    QQmlEngine engine;
    for (auto _ : state) {
        const double seconds = openWindow(engine, {}, {}, QSize(1000, 800));
        if (seconds < 0)
            return state.SkipWithError("no first frame");
        state.SetIterationTime(seconds);
    }
}

// Grouping 5,000 podcasts under 1,000 episodes, as each podcasts load does.
void BM_GroupPodcastsUnderEpisodes(benchmark::State& state)
{
    // Built outside the timed loop. Each episode gets five podcasts: podcasts 0, 1000, 2000, 3000
    // and 4000 belong to episode-0.
    QList<PodcastItem> podcasts;
    for (int i = 0; i < 5000; ++i)
        podcasts.append(*PodcastItem::fromJson(podcastJson(i, 1000)));
    for (auto _ : state)
        benchmark::DoNotOptimize(EpisodeListModel::groupByEpisode(podcasts));
}

// The Podcasts page with 200 episodes and their podcasts, from its creation to its first frame.
void BM_PodcastsPageFirstFrameWith200Episodes(benchmark::State& state)
{
    Backend backend;
    QJsonArray episodes;
    QJsonArray podcasts;
    for (int i = 0; i < 200; ++i)
        episodes.append(episodeJson(i));
    // Two podcasts for each episode: i and i + 200 share one.
    for (int i = 0; i < 400; ++i)
        podcasts.append(podcastJson(i, 200));
    backend.server.bodies.insert("/api/episodes", QJsonDocument(QJsonObject{{"items", episodes}}).toJson());
    backend.server.bodies.insert("/api/podcasts", QJsonDocument(QJsonObject{{"items", podcasts}}).toJson());
    finish(backend.store.loadEpisodes(true));
    finish(backend.store.loadPodcasts(true));
    // A page without its episodes would draw a first frame too, and the time would mean nothing.
    if (backend.store.episodes().size() != 200)
        return state.SkipWithError("the episodes did not load");
    // Declared after `backend`, so the engine is destroyed before the objects that the properties
    // point to.
    QQmlEngine engine;
    const QVariantMap properties{{"contentStore", QVariant::fromValue(&backend.store)},
                                 {"api", QVariant::fromValue(&backend.api)},
                                 {"audioPlayer", QVariant::fromValue(&backend.player)}};
    for (auto _ : state) {
        const double seconds = openWindow(engine, podcastsPage, properties, QSize(1000, 800));
        if (seconds < 0)
            return state.SkipWithError("no first frame");
        state.SetIterationTime(seconds);
    }
}

// An episode's detail sheet with 1,000 sources, from its creation to the frame that shows them.
void BM_DetailSheetWith1000SourcesToShownFrame(benchmark::State& state)
{
    Backend backend;
    QJsonArray sources;
    for (int i = 0; i < 1000; ++i)
        sources.append(QJsonObject{{"id", QStringLiteral("s%1").arg(i)},
                                   {"title", QStringLiteral("Source %1: a saved article").arg(i)},
                                   {"wordCount", 800 + i}});
    QJsonArray podcasts;
    // i % 1 is 0, so all five belong to episode-0.
    for (int i = 0; i < 5; ++i)
        podcasts.append(podcastJson(i, 1));
    // The trailing slash sets the detail request apart from the list request below.
    backend.server.bodies.insert("/api/episodes/", QJsonDocument(QJsonObject{{"episode", episodeJson(0)},
                                                                               {"sources", sources},
                                                                               {"podcasts", podcasts}}).toJson());
    backend.server.bodies.insert("/api/episodes", QJsonDocument(QJsonObject{{"items", QJsonArray{episodeJson(0)}}}).toJson());
    finish(backend.store.loadEpisodes(true));
    EpisodesView page;
    page.setStore(&backend.store);
    page.setApi(&backend.api);
    page.setAudioPlayer(&backend.player);
    QQmlEngine engine;
    for (auto _ : state) {
        // Selecting and making the sheet come before openWindow starts its clock, so their own
        // running time is not counted.
        page.selectEpisode(0);
        EpisodeDetailSheet* sheet = page.makeDetailSheet();
        const double seconds = openWindow(
            engine, detailSheet, {{"viewModel", QVariant::fromValue(sheet)}}, QSize(450, 550), {},
            [sheet] { return sheet->hasDetail(); });
        // Comes before the check so that a failed round dismisses its sheet as well.
        page.dismissDetailSheet();
        if (seconds < 0)
            return state.SkipWithError("the sources never showed");
        state.SetIterationTime(seconds);
    }
}

// Processor time of the calling thread alone: waiting and the work of other threads do not count.
// 2 s and 500,000,000 ns give 2500 ms.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One status poll of a running generation: the main thread's processor time from the poll's
// timer to the run waiting for its next poll, the transfer itself running elsewhere.
void BM_OnePollPassMainThread(benchmark::State& state)
{
    // The page's timers run on this virtual clock, which the loop moves by hand, so no round waits
    // out a real poll interval.
    ScopedScheduler clock;
    Backend backend;
    backend.server.bodies.insert("/api/podcasts/generate", R"({"podcastId":"pod-1","audioId":"a-1"})");
    // Podcast 0 is "processing", so the polls keep finding an unfinished generation.
    backend.server.bodies.insert("/api/podcasts/pod-1", QJsonDocument(QJsonObject{{"podcast", podcastJson(0, 1)}}).toJson());
    EpisodesView page(*clock);
    page.setStore(&backend.store);
    page.setApi(&backend.api);
    EpisodeItem episode;
    episode.id = QStringLiteral("episode-0");
    page.startPodcastGeneration(episode);
    // Virtual time stands still between advances, so a full interval left means that the next poll
    // has just been set up.
    const auto waitingForNextPoll = [&] { return clock->msUntilNext() == EpisodesView::pollIntervalMs; };
    if (!runUntil(waitingForNextPoll))
        return state.SkipWithError("the generation did not start");
    std::vector<double> wall;
    for (auto _ : state) {
        if (!page.isGenerating(episode.id))
            return state.SkipWithError("the run ended");
        const int before = backend.server.arrivals;
        QElapsedTimer elapsed;
        elapsed.start();
        const double cpu = threadCpuMs();
        clock->advance(EpisodesView::pollIntervalMs);
        // Both halves are needed: the arrival shows that this round's poll went out, the newly set
        // timer that its answer has been dealt with.
        if (!runUntil([&] { return backend.server.arrivals > before && waitingForNextPoll(); }))
            return state.SkipWithError("the poll did not come back");
        // SetIterationTime takes seconds. The bare server runs on this thread too, so its reading
        // and answering are part of the figure.
        state.SetIterationTime((threadCpuMs() - cpu) / 1000.0);
        wall.push_back(double(elapsed.nsecsElapsed()) / 1e6);
    }
    state.counters["wall_median_ms"] = median(wall);
}

} // namespace

// Manual time makes the library report what SetIterationTime was given, and the fixed count keeps
// it from choosing the number of rounds itself.
BENCHMARK(BM_BareQuickWindowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
// Timed by the library, which also picks the number of rounds.
BENCHMARK(BM_GroupPodcastsUnderEpisodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PodcastsPageFirstFrameWith200Episodes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DetailSheetWith1000SourcesToShownFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OnePollPassMainThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
