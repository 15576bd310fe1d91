// One local service check against a private bus with the stand-in manager:
// wall and CPU time per query, and the resident memory 1000 queries leave.
#include "PrivateBus.h"
#include "platform/ServiceState.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

// Reads the second field of /proc/self/statm, the resident page count, and turns pages into KiB;
// for example 2500 pages of 4096 bytes give 10000 KiB. If the file cannot be opened or has fewer
// than two fields, the result is 0.
double residentKiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1024.0 : 0;
}

void BM_LocalServiceQuery(benchmark::State& state) {
    // The bench is skipped, not failed, when the private bus cannot be brought up.
    PrivateBus bus(PrivateBus::Manager::Answering, QStringLiteral(FAKE_SYSTEMD));
    if (!bus.ok()) {
        state.SkipWithError("no private bus");
        return;
    }
    const QString service = QStringLiteral("running");
    for (auto _ : state) {
        const ServiceState::Status st = ServiceState::Query(QString(), service, 10000);
        // A status that is not running marks the run with an error, but the loop still goes on to
        // the end.
        if (!st.running) state.SkipWithError("the query did not answer");
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_LocalServiceQuery)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Resident memory growth over 1000 queries, after 100 to warm up.
void BM_ResidentAfter1000Queries(benchmark::State& state) {
    PrivateBus bus(PrivateBus::Manager::Answering, QStringLiteral(FAKE_SYSTEMD));
    if (!bus.ok()) {
        state.SkipWithError("no private bus");
        return;
    }
    const QString service = QStringLiteral("running");
    // The warm-up runs outside the measurement, so allocations made on first use are not counted
    // as growth.
    for (int i = 0; i < 100; ++i)
        ServiceState::Query(QString(), service, 10000);
    double grown = 0;
    for (auto _ : state) {
        const double before = residentKiB();
        for (int i = 0; i < 1000; ++i)
            ServiceState::Query(QString(), service, 10000);
        // With one iteration, grown is the difference over exactly those 1000 queries.
        grown = residentKiB() - before;
    }
    state.counters["rss_growth_KiB"] = grown;
}
BENCHMARK(BM_ResidentAfter1000Queries)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
