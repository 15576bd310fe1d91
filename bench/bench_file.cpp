// Cost of one FILE check, window included: a local file, and a file on a
// share of a real Samba server on loopback (warm and cold library context,
// and resident memory over 1000 checks).
#include "SmbServer.h"

#include "ResidentMemory.h"
#include "agents/frmFile.h"
#include "platform/Clock.h"
#include "store/Database.h"
#include "store/GlobalVars.h"
#include "store/Schema.h"
#include "store/dbCode.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct World {
    QTemporaryDir dir;
    FakeClock clock{QDateTime(QDate(2026, 3, 13), QTime(10, 0, 30))};
    GlobalVars g{clock};
    QString localFile;

    World() {
        localFile = dir.filePath(QStringLiteral("status.txt"));
        QFile f(localFile);
        f.open(QIODevice::WriteOnly);
        f.close();
        const QString path = dir.filePath(QStringLiteral("bench.mdb"));
        Schema::CreateDatabaseFile(path);
        {
            auto db = Database::open(path);
            auto rs = db->openTable(QStringLiteral("tblEntity"));
            rs->addNew();
            rs->setField(QStringLiteral("EntityName"), QStringLiteral("Share"));
            rs->setField(QStringLiteral("CheckType"), 3);
            rs->update();
        }
        g.settings.DatabaseName = path;
        g.settings.FirstRun = false;
        OpenDB(g);
        g.rsEntity->moveFirst();
    }
    // Points the current system at a path.
    void target(const QString& path) {
        g.rsEntity->edit();
        g.rsEntity->setField(QStringLiteral("CheckData"), path);
        g.rsEntity->update();
    }
    // One whole check: load, the first tick's attempt, the report.
    QString check() {
        QString result;
        frmFile f(g, [&result](const QString& r) { result = r; });
        QMetaObject::invokeMethod(&f, "Timer1_Timer");
        return result;
    }
};

World& world() {
    static World w;
    return w;
}

// Made on the benchmark thread, which it moves into its network namespace.
SmbServer* smbServer() {
    static SmbServer* server = [] {
        auto* s = new SmbServer;
        if (s->available()) s->writeFile(QStringLiteral("status.txt"));
        return s;
    }();
    return server;
}

const QString kUncPath = QStringLiteral(R"(\\127.0.0.1\share\status.txt)");

bool uncReady(benchmark::State& state) {
    if (!smbServer()->available()) {
        state.SkipWithError(smbServer()->skipReason().toUtf8().constData());
        return false;
    }
    world().target(kUncPath);
    return true;
}

void BM_LocalFileCheck(benchmark::State& state) {
    World& w = world();
    w.target(w.localFile);
    for (auto _ : state)
        if (w.check() != QLatin1String("Up")) state.SkipWithError("not Up");
}
BENCHMARK(BM_LocalFileCheck)->Unit(benchmark::kMicrosecond);

// The first SMB check of the program: the library context is made and the
// connection to the server set up.
void BM_UncCheckCold(benchmark::State& state) {
    if (!uncReady(state)) return;
    for (auto _ : state)
        if (world().check() != QLatin1String("Up")) state.SkipWithError("not Up");
}
BENCHMARK(BM_UncCheckCold)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UncCheckWarm(benchmark::State& state) {
    if (!uncReady(state)) return;
    for (auto _ : state)
        if (world().check() != QLatin1String("Up")) state.SkipWithError("not Up");
}
BENCHMARK(BM_UncCheckWarm)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Resident memory over 1000 successive checks, after the context and the
// allocator have settled.
void BM_UncMemoryOver1000Checks(benchmark::State& state) {
    if (!uncReady(state)) return;
    for (int i = 0; i < 50; ++i)
        world().check();
    long growth = 0;
    for (auto _ : state) {
        const long before = residentKb();
        for (int i = 0; i < 1000; ++i)
            if (world().check() != QLatin1String("Up")) state.SkipWithError("not Up");
        growth = residentKb() - before;
    }
    state.counters["rss_growth_kB"] = double(growth);
    if (growth > 2048) state.SkipWithError("resident memory grew by more than 2 MB");
}
BENCHMARK(BM_UncMemoryOver1000Checks)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
