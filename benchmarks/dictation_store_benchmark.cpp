#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "services/AuthService.h"
#include "services/DictationStore.h"
#include "support/OfflineAPI.h"

namespace {

DictationHistoryItem dictation(int i)
{
    const QString text = QStringLiteral("Dictation %1: remind me to send the quarterly figures to the team before "
                                        "Friday and to book the meeting room for Monday morning.").arg(i);
    return {QUuid::createUuid(),
            text,
            text,
            QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC).addSecs(-60 * i),
            QStringLiteral("dictation_%1.25.m4a").arg(1767268800 - 60 * i),
            4200 + i,
            std::nullopt};
}

// A history store in folders of its own, with privacy mode on (nothing reaches a network) and
// its log lines silenced. The settings do not follow the changes of user: what they write on
// each change is their cost, not the history's.
struct HistoryBench {
    QTemporaryDir home;
    Log::Sink previousSink = Log::setSink([](const QString&) {});
    bool folders = qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    UserDefaults defaults{home.filePath("defaults.json")};
    NotificationCenter center;
    NotificationCenter settingsCenter;
    AppSettings settings{defaults, settingsCenter};
    OfflineAPI offline{center};
    DictationStore store{defaults, center, offline.auth, settings, offline.api};

    ~HistoryBench() { Log::setSink(previousSink); }

    void switchTo(const QString& userId) { center.post(AuthService::userDidChange, {{"userId", userId}}); }
    // Signs `userId` in with a full stored history.
    void fill(const QString& userId)
    {
        switchTo(userId);
        for (int i = DictationStore::maxItems; i > 0; --i)
            store.addItem(dictation(i));
    }
};

// The bytes this process has sent to the disk so far, as the kernel counts them when pages are
// written into (so a save counts at once, not at the next writeback).
qint64 diskWrites()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toLongLong();
    }
    return 0;
}

const QString ada = QStringLiteral("0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F");
const QString grace = QStringLiteral("6A1B3C2D-4E5F-4C55-9E44-0F6B2E1C6D0A");

// A new dictation goes first and the newest 100 are written to the settings file, as after
// every transcription; its copy for a start that finds the file broken follows each save.
void BM_SaveHistoryOf100(benchmark::State& state)
{
    HistoryBench bench;
    bench.fill(ada);
    const DictationHistoryItem item = dictation(0);
    const qint64 writtenBefore = diskWrites();
    for (auto _ : state)
        bench.store.addItem(item);
    state.counters["stored_kB"] = double(bench.defaults.data(bench.store.storageKey())->size()) / 1024;
    state.counters["disk_kB_per_save"] =
        double(diskWrites() - writtenBefore) / 1024 / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_SaveHistoryOf100)->Unit(benchmark::kMillisecond);

// A change of user reads that user's 100 stored items and shows the first page.
void BM_LoadHistoryOf100(benchmark::State& state)
{
    HistoryBench bench;
    bench.fill(grace);
    bench.fill(ada);
    bool toGrace = true;
    for (auto _ : state) {
        bench.switchTo(toGrace ? grace : ada);
        toGrace = !toGrace;
        if (bench.store.allItems().size() != DictationStore::maxItems) {
            state.SkipWithError("the history did not load");
            return;
        }
    }
}
BENCHMARK(BM_LoadHistoryOf100)->Unit(benchmark::kMillisecond);

} // namespace
