// The main window's two ways to the backend, client side: from the paste command to the save
// request arriving at the server, and from a page's listen to the audio-list request arriving.
// The server is a bare socket in this process that answers at once, so what is measured is
// the program's own work and the loopback; the sign-in runs against the local backend.
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>

#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/InstantTTSService.h"
#include "support/EventLoop.h"
#include "support/LocalBackendAuth.h"
#include "support/Samples.h"
#include "support/TaskOutcome.h"
#include "views/MainView.h"

namespace {

// Notes the request line of each request as it arrives and answers 500 at once.
class WireServer : public QTcpServer {
public:
    WireServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray bytes = socket->readAll();
                    const qsizetype end = bytes.indexOf("\r\n");
                    if (end > 0 && (bytes.startsWith("GET ") || bytes.startsWith("POST ")))
                        lastRequestLine = bytes.left(end);
                    ++arrivals;
                    socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

    QByteArray lastRequestLine;
    int arrivals = 0;
};

struct Window : LocalBackendAuth<> {
    Window()
    {
        signIn(QStringLiteral("bench@example.org"));
        model.setAuth(&auth);
        model.setApi(&api);
        model.setInstantTTS(&tts);
        model.componentComplete();
    }

    // Milliseconds from `act` to a request line starting with `request` at the server; -1 when
    // none came.
    double timed(const QByteArray& request, const std::function<void()>& act)
    {
        const int before = server.arrivals;
        QElapsedTimer clock;
        clock.start();
        act();
        const bool arrived = runEventLoopUntil([&] { return server.arrivals > before; }, 20000, 0);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // Let the answer land before the next round.
        runEventLoopUntil([&] { return false; }, 5, 0);
        return arrived && server.lastRequestLine.startsWith(request) ? ms : -1;
    }

    WireServer server;
    APIService api{network, auth, server.url()};
    InstantTTSService tts;
    MainView model;
};

void run(benchmark::State& state, const QByteArray& request, const std::function<void(Window&)>& act)
{
    Window window;
    if (!window.auth.isLoggedIn()) {
        state.SkipWithError("no sign-in on the local backend; run inside scripts/test-session.sh");
        return;
    }
    // The first request also opens the connection; a user meets that once.
    window.timed(request, [&] { act(window); });
    std::vector<double> samples;
    for (auto _ : state) {
        const double ms = window.timed(request, [&] { act(window); });
        if (ms < 0) {
            state.SkipWithError("the request did not arrive");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
    }
    state.counters["median_ms"] = median(samples);
}

// Ctrl+V's action with a web address on the clipboard, to the save request on the wire.
void BM_PasteToSaveRequest(benchmark::State& state)
{
    auto* data = new QMimeData;
    data->setText(QStringLiteral("https://example.com/articles/reading-slowly"));
    QGuiApplication::clipboard()->setMimeData(data);
    run(state, "POST /api/content/fetch", [](Window& window) {
        window.model.clearError();
        window.model.handlePaste();
    });
}
BENCHMARK(BM_PasteToSaveRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// A page's Listen to the audio-list request on the wire.
void BM_ListenToAudioListRequest(benchmark::State& state)
{
    ContentItem item;
    item.id = QStringLiteral("c-1");
    item.rawText = QStringLiteral("Some words to read.");
    run(state, "GET /api/audio?contentId=c-1", [&item](Window& window) { window.model.readContent(item); });
}
BENCHMARK(BM_ListenToAudioListRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
