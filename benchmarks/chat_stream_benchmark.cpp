#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "platform/linux/KeychainSecretStore.h"
#include "services/AnalyticsService.h"
#include "services/AuthService.h"
#include "services/ChatService.h"
#include "services/SupabaseService.h"
#include "support/EventLoop.h"

namespace {

constexpr int pieceCount = 2000;

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A chat endpoint on loopback, in a thread of its own so that its writes keep their pace whatever
// the client does: it answers each request with `pieceCount` "0:" lines of about 50 bytes, one
// every millisecond, and notes when each one left.
class PacedChatServer : public QObject {
public:
    std::vector<double> writtenAt;
    QMutex mutex;

    quint16 listen()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
        return m_server.serverPort();
    }

private:
    void read(QTcpSocket* socket)
    {
        m_request += socket->readAll();
        const qsizetype headerEnd = m_request.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray& line : m_request.left(headerEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (m_request.size() - headerEnd - 4 < length)
            return;
        m_request.clear();
        {
            QMutexLocker lock(&mutex);
            writtenAt.clear();
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nTransfer-Encoding: chunked\r\n\r\n");
        auto* pace = new QTimer(socket);
        pace->setTimerType(Qt::PreciseTimer);
        connect(pace, &QTimer::timeout, socket, [this, socket, pace, sent = 0]() mutable {
            const QByteArray line = "0:\"" + QByteArray::number(sent).rightJustified(5, '0') + " of a reply streamed a piece at a time \"\n";
            socket->write(QByteArray::number(line.size(), 16) + "\r\n" + line + "\r\n");
            socket->flush();
            {
                QMutexLocker lock(&mutex);
                writtenAt.push_back(nowMs());
            }
            if (++sent == pieceCount) {
                pace->stop();
                socket->write("0\r\n\r\n");
            }
        });
        pace->start(1);
    }

    QTcpServer m_server{this};
    QByteArray m_request;
};

// From a line leaving the server to its piece published in `streamingContent`, over replies of
// 2,000 pieces (about 100 KB) on loopback; and, apart, from the reply handing the main thread its
// bytes to the piece published (the client's own share, within that one turn).
void BM_LineToPublishedPiece(benchmark::State& state)
{
    QThread serverThread;
    auto* server = new PacedChatServer;
    server->moveToThread(&serverThread);
    QObject::connect(&serverThread, &QThread::finished, server, &QObject::deleteLater);
    serverThread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(server, [&] { port = server->listen(); }, Qt::BlockingQueuedConnection);

    QTemporaryDir folder;
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    NotificationCenter center;
    KeychainSecretStore keychain(SupabaseService::keychainService + QStringLiteral(".benchmark"));
    AuthClient authClient(network, keychain, QUrl("http://127.0.0.1:9/auth/v1"), QStringLiteral("bench-key"));
    AnalyticsService analytics(network, QStringLiteral("kva_bench"), QUrl("http://127.0.0.1:9"));
    AuthService auth(authClient, analytics, center);
    sleepInEventLoopUntil([&] { return auth.isReady(); });
    ChatService chat(network, auth, QStringLiteral("http://127.0.0.1:%1/api").arg(port));
    std::vector<double> publishedAt;
    // When the reply last handed the main thread bytes: each piece is published within that turn.
    double arrivedAt = 0;
    std::vector<double> turnLatencies;
    QObject::connect(&chat, &ChatService::streamingContentChanged, &chat, [&] {
        if (chat.streamingContent().isEmpty())
            return;
        publishedAt.push_back(nowMs());
        if (arrivedAt > 0)
            turnLatencies.push_back(publishedAt.back() - arrivedAt);
    });

    std::vector<double> latencies;
    for (auto _ : state) {
        publishedAt.clear();
        // The client waits for the first bytes before the probe below is connected: that turn is
        // not timed.
        arrivedAt = 0;
        chat.clearMessages();
        chat.send(QStringLiteral("Tell me a long story"));
        QNetworkReply* reply = nullptr;
        sleepInEventLoopUntil([&] {
            for (QNetworkReply* running : network.findChildren<QNetworkReply*>()) {
                if (!running->isFinished())
                    reply = running;
            }
            return reply != nullptr;
        });
        // Connected before the client's own wait resumes on the same signal.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { arrivedAt = nowMs(); });
        sleepInEventLoopUntil([&] { return !chat.isLoading(); });
        QMutexLocker lock(&server->mutex);
        if (publishedAt.size() != size_t(pieceCount) || server->writtenAt.size() != size_t(pieceCount)) {
            state.SkipWithError("the reply did not arrive whole");
            break;
        }
        for (int i = 0; i < pieceCount; ++i)
            latencies.push_back(publishedAt[i] - server->writtenAt[i]);
    }
    serverThread.quit();
    serverThread.wait();
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
    state.counters["worst_ms"] = latencies.back();
    state.counters["pieces"] = double(latencies.size());
    std::sort(turnLatencies.begin(), turnLatencies.end());
    state.counters["in_turn_median_ms"] = turnLatencies[turnLatencies.size() / 2];
    state.counters["in_turn_worst_ms"] = turnLatencies.back();
}
BENCHMARK(BM_LineToPublishedPiece)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
