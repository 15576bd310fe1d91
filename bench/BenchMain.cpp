// Shared by the benchmark programs: the program's own time-zone set-up, US
// regional settings, and a Qt application object.
#include "platform/Clock.h"

#include <QCoreApplication>
#ifdef TELEMOND_BENCH_UI
#include <QApplication>
#endif
#include <QLocale>
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    UseCachedLocalTimeZone();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
#ifdef TELEMOND_BENCH_UI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
