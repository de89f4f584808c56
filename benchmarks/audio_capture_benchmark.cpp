/*
 * Measures what recording costs in CPU time, relative to the length of audio that ends up in the
 * file. A sine source is loaded into the sound server through pactl, awaited in Qt's list of
 * inputs and selected in the settings by its id. Each iteration then records for a fixed time,
 * reads the length back from the finished file and divides the CPU time by it.
 */
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "platform/linux/GrantedMicrophonePermission.h"
#include "services/AudioRecorderService.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// One name in three places: the source pactl creates, the input id looked for in Qt's list, and
// the microphone chosen in the settings.
const QString kSource = QStringLiteral("kelvora_bench_usb");

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Length of the recording as its container gives it, in seconds; 0 when the file does not open or
// its duration is unknown, which the caller takes as a failed recording.
double audioSeconds(const QString& path)
{
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return 0;
    avformat_find_stream_info(container, nullptr);
    const double seconds = container->duration > 0 ? double(container->duration) / AV_TIME_BASE : 0;
    avformat_close_input(&container);
    return seconds;
}

void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool sourceListed()
{
    for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
        if (input.id() == kSource.toUtf8())
            return true;
    }
    return false;
}

// CPU time of the whole process (capture, level and AAC encoding on the capture thread, the
// sound server's client thread, the idle main thread) per second of M4A audio recorded from
// a 48 kHz source named like a USB microphone. Needs the test session's sound server:
// make bench runs the benchmarks inside scripts/test-session.sh.
void BM_CaptureCpuPerAudioSecond(benchmark::State& state)
{
    QProcess pactl;
    pactl.start("pactl", {"load-module", "module-sine-source", "source_name=" + kSource, "rate=48000", "frequency=440",
                          "source_properties=\"device.description='Benchmark USB Microphone'\""});
    pactl.waitForFinished();
    const QString module = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    // Up to 50 turns of 100 ms, so about 5 s, spent in the event loop so that news of the added
    // device can be handled meanwhile.
    for (int i = 0; i < 50 && !sourceListed(); ++i)
        runEventLoop(100);
    if (!sourceListed()) {
        state.SkipWithError("no PulseAudio source; run inside scripts/test-session.sh");
        return;
    }

    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", folder.path().toUtf8()); // where the recordings are made
    UserDefaults defaults(folder.filePath("defaults.json"));
    NotificationCenter center;
    AppSettings settings(defaults, center);
    settings.setSelectedMicrophoneId(kSource);
    GrantedMicrophonePermission permission;
    AudioRecorderService recorder(settings, permission);

    double cpuSeconds = 0;
    double recordedSeconds = 0;
    for (auto _ : state) {
        // Read before the start and again after the stop, so that opening the stream and finishing
        // the file count too.
        const double before = processCpuSeconds();
        recorder.startRecording();
        runEventLoop(int(state.range(0)));
        const std::optional<QUrl> file = recorder.stopRecording();
        const double cpu = processCpuSeconds() - before;
        const double audio = file ? audioSeconds(file->toLocalFile()) : 0;
        if (audio <= 0) {
            state.SkipWithError("the recording holds no audio");
            break;
        }
        // CPU seconds per audio second: 0.09 s of CPU for 4.5 s of audio is 0.02, shown as 20 ms.
        state.SetIterationTime(cpu / audio);
        cpuSeconds += cpu;
        recordedSeconds += audio;
        QFile::remove(file->toLocalFile());
    }
    // Divides the totals, so a longer recording weighs more than it would in a mean of the ratios.
    if (recordedSeconds > 0)
        state.counters["cpu_ms_per_audio_s"] = 1000 * cpuSeconds / recordedSeconds;
    state.counters["audio_s"] = recordedSeconds;
    QProcess::execute("pactl", {"unload-module", module});
}
BENCHMARK(BM_CaptureCpuPerAudioSecond)->Arg(4500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
