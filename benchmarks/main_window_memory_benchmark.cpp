// The signed-in main window's memory with a library of 10,002 items beside one of 20, each the
// program as a user runs it on the session's X server, over the local backend. The backend hands
// the whole library over as the first page, so the store holds every item as if the user had
// scrolled to the end; the memory is read once the window has settled after it arrived.
#include <benchmark/benchmark.h>
#include <vector>

#include "BuildOutputs.h"
#include "support/ContentScripts.h"
#include "support/SignedInProgram.h"
#include "support/LongTexts.h"
#include "support/Samples.h"
#include "support/StartedProgram.h"

namespace {

constexpr int largeLibrary = 10'002;
constexpr int smallLibrary = 20;
// Characters of each item's text: an article of about 300 words.
constexpr qsizetype itemTextLength = 1'800;
// How long the window settles after the library arrived.
constexpr int settleMs = 4000;

// The program's PSS in MiB with a library of `count` items; -1 when the window or the library
// did not come.
double mainWindowMiB(SignedInUser& user, TopLevelMaps& maps, int count)
{
    const QString listPath = QStringLiteral("/api/content");
    // Whatever the last round left unasked goes; every list request of this one gets the library.
    user.backend.send("DELETE", QStringLiteral("/_control/script"));
    ContentScripts::scriptList(user.backend, 200, LongTexts::libraryPage(count * itemTextLength * 2, count), 5);
    const qsizetype listedBefore = user.backend.journal(listPath).size();
    StartedProgram program(user.environment());
    maps.clear();
    if (!user.skipOnboarding(program.configHome()) || !program.start(QStringLiteral(KELVORA_BINARY)) || !maps.wait(20000))
        return -1;
    if (!runEventLoopUntil([&] { return user.backend.journal(listPath).size() > listedBefore; }, 30000, 50'000))
        return -1;
    return program.proportionalSetMiBAt(int(program.elapsedMs()) + settleMs);
}

void BM_MainWindowMemoryWithLargeLibrary(benchmark::State& state)
{
    TopLevelMaps maps;
    SignedInUser user(QStringLiteral("memory-bench@example.org"));
    if (!maps.isConnected() || !user.ready) {
        state.SkipWithError("no X server or no sign-in on the local backend; run inside scripts/test-session.sh");
        return;
    }
    std::vector<double> large, small;
    for (auto _ : state) {
        const double smallMiB = mainWindowMiB(user, maps, smallLibrary);
        const double largeMiB = mainWindowMiB(user, maps, largeLibrary);
        if (smallMiB < 0 || largeMiB < 0) {
            state.SkipWithError("the main window or its library did not come");
            return;
        }
        state.SetIterationTime(largeMiB / 1000);
        large.push_back(largeMiB);
        small.push_back(smallMiB);
    }
    state.counters["pss_MiB"] = median(large);
    state.counters["small_library_pss_MiB"] = median(small);
    state.counters["pss_over_small_MiB"] = median(large) - median(small);
}
// The iteration's "time" is the large library's PSS, so that the table's millisecond column reads as MiB.
BENCHMARK(BM_MainWindowMemoryWithLargeLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
