// Read-aloud playback on the session's sound server: how soon a speech address starts sounding,
// how soon a pause is silent and a speed boost is heard (measured in a recording of the sink's
// monitor), and how much decoded PCM an hour-long audio holds while it plays.
//
// Each benchmark plays to a null sink of its own whose monitor is recorded with a small latency:
// an unobserved null sink renders two seconds at a time and would ask for sound that late, where
// a sound card asks within tens of milliseconds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtMath>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>

#include "foundation/WaveHeader.h"
#include "platform/linux/SinkSpeechOutput.h"
#include "support/EventLoop.h"
#include "support/Samples.h"
#include "support/SinkRecorder.h"

namespace {

constexpr int rate = SinkRecorder::rate;

// The event loop's waits look every half millisecond.
constexpr int idleMicroseconds = 500;

// A mono 16-bit WAV header for `samples` samples at `sampleRate`.
QByteArray wavHeader(qint64 samples, int sampleRate)
{
    return WaveHeader::pcm({.sampleRate = sampleRate}, quint32(samples * 2));
}

// A 440 Hz tone, switched on and off every `gateMs` when given, so that its tempo shows in a recording.
QByteArray toneWav(double seconds, int sampleRate, int gateMs = 0)
{
    const qint64 count = qint64(seconds * sampleRate);
    QByteArray wav = wavHeader(count, sampleRate);
    wav.resize(44 + count * 2);
    for (qint64 i = 0; i < count; ++i) {
        const bool on = gateMs == 0 || (i * 1000 / sampleRate / gateMs) % 2 == 0;
        const auto sample = qint16(on ? 8000 * qSin(2 * M_PI * 440 * double(i) / sampleRate) : 0);
        qToLittleEndian(sample, wav.data() + 44 + i * 2);
    }
    return wav;
}

// Serves one body to every GET on loopback, as the backend serves speech.
class MediaServer : public QObject {
public:
    explicit MediaServer(QByteArray body) : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
                    socket->setProperty("request", request);
                    if (!request.contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(m_body.size()) + "\r\n\r\n");
                    socket->write(m_body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(int n) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/media/%2.wav").arg(m_server.serverPort()).arg(n)); }

private:
    QTcpServer m_server;
    QByteArray m_body;
};

// The first recorded sample after `from` where 5 ms blocks turn loud (or quiet).
qint64 firstBlock(const std::vector<qint16>& samples, qint64 from, bool loud)
{
    const qint64 block = rate / 200;
    for (qint64 at = from; at + block <= qint64(samples.size()); at += block) {
        double sum = 0;
        for (qint64 i = at; i < at + block; ++i)
            sum += double(samples[size_t(i)]) * samples[size_t(i)];
        if ((std::sqrt(sum / double(block)) > 1000) == loud)
            return at;
    }
    return -1;
}

void BM_SpeechAddressToFirstSample(benchmark::State& state)
{
    // A 4000-character chunk is about 650 words: some four and a half minutes of speech.
    MediaServer server(toneWav(260, 22050));
    SinkRecorder sink(QStringLiteral("kelvora_bench_first"));
    SinkSpeechOutput output(sink.device());
    std::vector<double> samples;
    int n = 0;
    const auto once = [&] {
        QElapsedTimer clock;
        clock.start();
        output.playNow(server.url(++n));
        runEventLoopUntil([&] { return output.writtenSamples() > 0; }, 10000, idleMicroseconds);
        const double ms = output.writtenSamples() > 0 ? double(clock.nsecsElapsed()) / 1e6 : -1;
        output.stop();
        return ms;
    };
    once(); // warm: the sink, the decoder's libraries
    for (auto _ : state) {
        const double ms = once();
        if (ms < 0) {
            state.SkipWithError("the sink never asked for sound");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_SpeechAddressToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PauseToSilence(benchmark::State& state)
{
    SinkRecorder recorder(QStringLiteral("kelvora_bench_pause"));
    QTemporaryDir dir;
    QFile file(dir.filePath("tone.wav"));
    file.open(QIODevice::WriteOnly);
    file.write(toneWav(60, rate));
    file.close();
    SinkSpeechOutput output(recorder.device());
    std::vector<double> samples;
    for (auto _ : state) {
        // The stream reaches the null sink's monitor up to a second after the sink has taken it:
        // the pause comes once the recording has sounded for a while, not after a set time.
        const qint64 from = recorder.length();
        output.playNow(QUrl::fromLocalFile(file.fileName()));
        runEventLoopUntil([&] {
            const qint64 onset = firstBlock(recorder.samples(), from, true);
            return onset >= 0 && recorder.length() - onset > rate / 2;
        }, 10000, idleMicroseconds);
        const qint64 mark = recorder.length();
        output.pause();
        recorder.recordMore(500);
        const qint64 silent = firstBlock(recorder.samples(), mark, false);
        const bool sounded = firstBlock(recorder.samples(), mark - rate / 10, true) == mark - rate / 10;
        output.stop();
        if (!sounded || silent < 0) {
            state.SkipWithError(sounded ? "the pause was not heard" : "nothing sounded before the pause");
            return;
        }
        const double ms = double(silent - mark) * 1000 / rate;
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_PauseToSilence)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A tone gated every 25 ms: boosted by 1.5 its on and off stretches last 17 ms. The boost is
// heard where the first short period starts.
void BM_BoostToHeard(benchmark::State& state)
{
    constexpr int gateMs = 25;
    SinkRecorder recorder(QStringLiteral("kelvora_bench_boost"));
    QTemporaryDir dir;
    QFile file(dir.filePath("gated.wav"));
    file.open(QIODevice::WriteOnly);
    file.write(toneWav(60, rate, gateMs));
    file.close();
    SinkSpeechOutput output(recorder.device());
    std::vector<double> samples;
    for (auto _ : state) {
        output.setRate(1.0);
        output.playNow(QUrl::fromLocalFile(file.fileName()));
        runEventLoopUntil([&] { return output.currentTime() > 1.0; }, 10000, idleMicroseconds);
        recorder.recordMore(300);
        const qint64 mark = recorder.length();
        output.setRate(1.5);
        recorder.recordMore(800);
        output.stop();
        // Walk the on-and-off periods that start after the mark (the one the mark falls in is cut
        // short by it) until one is clearly shorter than two gates. A period runs from one onset
        // to the next, so the 5 ms blocks misjudge both ends alike: 45-55 ms at 1.0, 28-38 at 1.5.
        const std::vector<qint16>& recorded = recorder.samples();
        const qint64 quiet = firstBlock(recorded, mark, false);
        qint64 at = quiet < 0 ? -1 : firstBlock(recorded, quiet, true);
        qint64 heard = -1;
        while (at >= 0 && heard < 0) {
            const qint64 off = firstBlock(recorded, at, false);
            const qint64 next = off < 0 ? -1 : firstBlock(recorded, off, true);
            if (next < 0)
                break;
            if (double(next - at) * 1000 / rate < 2 * gateMs * 0.85)
                heard = at;
            at = next;
        }
        if (heard < 0) {
            state.SkipWithError("the boost was not heard");
            return;
        }
        const double ms = double(heard - mark) * 1000 / rate;
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_BoostToHeard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// An hour of audio: decoding stays a few minutes ahead of what plays.
void BM_DecodedPcmOfAnHourLongAudio(benchmark::State& state)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("hour.wav"));
    file.open(QIODevice::WriteOnly);
    const qint64 hour = qint64(rate) * 3600;
    file.write(wavHeader(hour, rate));
    file.resize(44 + hour * 2); // silence, without writing it
    file.close();
    SinkRecorder sink(QStringLiteral("kelvora_bench_hour"));
    SinkSpeechOutput output(sink.device());
    for (auto _ : state) {
        output.playNow(QUrl::fromLocalFile(file.fileName()));
        qint64 peak = 0;
        QElapsedTimer clock;
        clock.start();
        runEventLoopUntil([&] {
            peak = std::max(peak, output.bufferedBytes());
            return clock.elapsed() > 5000;
        }, 6000, idleMicroseconds);
        output.stop();
        state.counters["peak_MB"] = double(peak) / (1024 * 1024);
    }
}
BENCHMARK(BM_DecodedPcmOfAnHourLongAudio)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
