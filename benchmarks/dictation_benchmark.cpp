#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "platform/linux/GrantedMicrophonePermission.h"
#include "platform/linux/KeychainSecretStore.h"
#include "platform/linux/X11Accessibility.h"
#include "platform/linux/X11ClipboardWatch.h"
#include "platform/linux/X11KeyEventMonitor.h"
#include "platform/linux/XTestKeyboard.h"
#include "services/APIService.h"
#include "services/AccessibilityService.h"
#include "services/AnalyticsService.h"
#include "services/AudioRecorderService.h"
#include "services/AuthService.h"
#include "services/KeyboardShortcutService.h"
#include "services/SupabaseService.h"
#include "support/EventLoop.h"
#include "support/Samples.h"

namespace {

// A backend stand-in on loopback that notes when the last byte of each request's body arrived,
// then answers like the dictation endpoint.
class UploadSink : public QObject {
public:
    UploadSink()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    // Milliseconds on `clock` when the last body byte arrived; 0 until then.
    qint64 lastByteAt = 0;
    QElapsedTimer* clock = nullptr;

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray& line : buffer.left(headerEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() - headerEnd - 4 < length)
            return;
        lastByteAt = clock->elapsed();
        buffer.clear();
        const QByteArray body = R"({"rawTranscript":"A test.","polishedText":"A test.","durationMs":30000})";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// From the stop of a recording to the last byte of its upload on loopback, as the dictation
// does it: the recorder finishes its file, the recording is copied for the history, and a 30 s
// M4A (made once with ffmpeg) goes up as multipart form data. The recording itself runs
// 300 ms from the test session's sine-wave microphone.
void BM_StopToLastByteSent(benchmark::State& state)
{
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", folder.path().toUtf8()); // where the recordings are made
    const QString thirtySeconds = folder.filePath("thirty.m4a");
    if (QProcess::execute("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=30",
                                     "-ac", "1", "-c:a", "aac", "-b:a", "64k", thirtySeconds}) != 0) {
        state.SkipWithError("ffmpeg could not make the 30 s recording");
        return;
    }
    UserDefaults defaults(folder.filePath("defaults.json"));
    NotificationCenter center;
    AppSettings settings(defaults, center);
    GrantedMicrophonePermission permission;
    AudioRecorderService recorder(settings, permission);

    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    KeychainSecretStore keychain(SupabaseService::keychainService + QStringLiteral(".benchmark"));
    AuthClient authClient(network, keychain, QUrl("http://127.0.0.1:9/auth/v1"), QStringLiteral("bench-key"));
    AnalyticsService analytics(network, QStringLiteral("kva_bench"), QUrl("http://127.0.0.1:9"));
    AuthService auth(authClient, analytics, center);
    // The waits turn the event loop without naps: the sink stamps the last byte when its event is
    // handled, and a nap would count in that stamp.
    runEventLoopUntil([&] { return auth.isReady(); }, 10000, 0);
    UploadSink sink;
    APIService api(network, auth, sink.url());

    QElapsedTimer clock;
    clock.start();
    sink.clock = &clock;
    std::vector<double> samples;
    for (auto _ : state) {
        try {
            recorder.startRecording();
        } catch (AudioRecorderService::RecordingError) {
            state.SkipWithError("no microphone; run inside scripts/test-session.sh");
            return;
        }
        runEventLoopUntil([] { return false; }, 300, 0);
        sink.lastByteAt = 0;
        const qint64 stopAt = clock.elapsed();
        const std::optional<QUrl> recording = recorder.stopRecording();
        QFile::copy(thirtySeconds, folder.filePath(QStringLiteral("copy_%1.m4a").arg(samples.size())));
        auto upload = api.transcribeDictation(QUrl::fromLocalFile(thirtySeconds), {"Kelvora"}, std::nullopt,
                                              QStringLiteral("00000000-0000-0000-0000-000000000000"));
        runEventLoopUntil([&] { return sink.lastByteAt > 0; }, 10000, 0);
        const double ms = double(sink.lastByteAt - stopAt);
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
        runEventLoopUntil([&] { return upload.isReady(); }, 10000, 0);
        if (recording)
            QFile::remove(recording->toLocalFile());
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_StopToLastByteSent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// From a transcript in hand to the synthetic Ctrl+V sent on the X server: the clipboard is
// set, the paste waits its 50 ms for the clipboard to settle, then XTest types the keys.
void BM_TranscriptToCtrlV(benchmark::State& state)
{
    X11Accessibility desktop;
    if (!desktop.isProcessTrusted()) {
        state.SkipWithError("needs the test session's X server");
        return;
    }
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.json"));
    NotificationCenter center;
    AppSettings settings(defaults, center);
    X11KeyEventMonitor monitors;
    KeyboardShortcutService shortcuts(settings, center, monitors, desktop);
    XTestKeyboard keyboard(desktop);
    ClipboardPasteboard pasteboard;
    X11ClipboardWatch copies;
    AccessibilityService accessibility(desktop, keyboard, pasteboard, copies, shortcuts);

    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        accessibility.pasteText(QStringLiteral("A transcript of a few words."));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
        QCoreApplication::processEvents();
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_TranscriptToCtrlV)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
