#include <QApplication>
#include <benchmark/benchmark.h>

#include "theme/ControlsStyle.h"

// Every benchmark program runs inside one QApplication, as the program itself does.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    useKelvoraStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
