#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <csignal>

namespace {

// Resident memory of a running process, in MiB, from /proc.
double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Each iteration starts the program offscreen, with its own empty settings and no session bus
// (so it never hands over to a Kelvora the developer is running), and waits for the line it
// prints once the main window's first frame is on screen.
void BM_StartupToFirstFrame(benchmark::State& state)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_QUICK_BACKEND", "software");
    environment.insert("KELVORA_REPORT_FIRST_FRAME", "1");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
    environment.insert("XDG_DATA_HOME", home.path() + "/data");

    double rss = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        process.start(KELVORA_BINARY, {});
        QByteArray output;
        while (!output.contains("first-frame")) {
            if (!process.waitForReadyRead(10000)) {
                state.SkipWithError("the program showed no first frame");
                return;
            }
            output += process.readAllStandardOutput();
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // Let start-up settle (the deferred work of the first turns of the event loop) first.
        process.waitForFinished(300);
        rss = residentMiB(process.processId());
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(10000);
    }
    state.counters["resident_MiB"] = rss;
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
