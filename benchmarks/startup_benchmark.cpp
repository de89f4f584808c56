// The program's start as a new user meets it, on the session's X server: from the start to the
// sign-in window mapped, and the memory it holds at the sign-in screen four seconds after the
// start. Each round also starts a bare Qt Quick Controls window the same way, the yardstick the
// figures stand beside, so that both come from the same run on the same (possibly busy) machine.
#include <benchmark/benchmark.h>
#include <vector>

#include "BuildOutputs.h"
#include "support/Samples.h"
#include "support/StartedProgram.h"

namespace {

// When the memory is read: start-up's deferred work has run by then.
constexpr int settledMs = 4000;

struct Start {
    double mappedMs = -1;
    double pssMiB = -1;
};

// Starts `program`, notes when its window is mapped and reads its memory once it has settled.
Start startOnce(TopLevelMaps& maps, const QString& program)
{
    StartedProgram started;
    maps.clear();
    if (!started.start(program))
        return {};
    Start result;
    if (maps.wait(20000))
        result.mappedMs = started.elapsedMs();
    result.pssMiB = started.proportionalSetMiBAt(settledMs);
    return result;
}

void BM_StartToSignInWindowMapped(benchmark::State& state)
{
    TopLevelMaps maps;
    if (!maps.isConnected()) {
        state.SkipWithError("no X server; run inside scripts/test-session.sh");
        return;
    }
    std::vector<double> mapped, bareMapped, pss, barePss;
    for (auto _ : state) {
        const Start bare = startOnce(maps, QStringLiteral(BARE_QUICK_WINDOW_BINARY));
        const Start kelvora = startOnce(maps, QStringLiteral(KELVORA_BINARY));
        if (bare.mappedMs < 0 || kelvora.mappedMs < 0 || bare.pssMiB < 0 || kelvora.pssMiB < 0) {
            state.SkipWithError("a window was not mapped, or its program ended");
            return;
        }
        state.SetIterationTime(kelvora.mappedMs / 1000);
        mapped.push_back(kelvora.mappedMs);
        bareMapped.push_back(bare.mappedMs);
        pss.push_back(kelvora.pssMiB);
        barePss.push_back(bare.pssMiB);
    }
    state.counters["mapped_ms"] = median(mapped);
    state.counters["bare_mapped_ms"] = median(bareMapped);
    state.counters["mapped_ratio"] = median(mapped) / median(bareMapped);
    state.counters["pss_MiB"] = median(pss);
    state.counters["bare_pss_MiB"] = median(barePss);
    state.counters["pss_over_bare_MiB"] = median(pss) - median(barePss);
}
BENCHMARK(BM_StartToSignInWindowMapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace
