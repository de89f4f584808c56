#include <QApplication>
#include <benchmark/benchmark.h>

#include "foundation/FreedMemory.h"
#include "theme/ControlsStyle.h"

// Every benchmark program runs inside one QApplication, as the program itself does.
int main(int argc, char** argv)
{
    // The pages measured in this process are built as the program builds them, with its heaps.
    FreedMemory::returnLargeBlocksAtOnce();
    QApplication app(argc, argv);
    useKelvoraStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
