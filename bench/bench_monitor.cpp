// The running program's own costs, with the real main window (offscreen) and
// the monitor behind it: one tick at rest, and the minute's walk over all
// systems with the real progress bar.
#include "BenchSystems.h"
#include "mainwin/Monitor.h"
#include "mainwin/frmMain.h"
#include "platform/Clock.h"
#include "platform/Grid.h"
#include "platform/SettingsStore.h"
#include "store/Database.h"
#include "store/GlobalVars.h"
#include "store/Schema.h"
#include "store/TableCursor.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

struct Program {
    QTemporaryDir dir;
    FakeClock clock{QDateTime(QDate(2026, 3, 13), QTime(10, 0, 30))};
    GlobalVars g{clock};
    std::unique_ptr<IniSettingsStore> store;
    std::unique_ptr<frmMain> w;
    std::unique_ptr<Monitor> monitor;

    // due: every system is checked every minute (PING on 127.0.0.1).
    explicit Program(int systems, bool due = false) {
        QDir::setCurrent(dir.path()); // the log and the spool files stay in here
        const QString path = dir.filePath(QStringLiteral("KelmDB.MDB"));
        Schema::CreateDatabaseFile(path);
        {
            auto db = Database::open(path);
            auto rs = db->openTable(QStringLiteral("tblEntity"));
            Database::Transaction t(*db);
            for (int i = 0; i < systems; ++i) {
                AddPingSystem(*rs, i + 1, due ? 1 : 30000); // or none due for weeks
                rs->update();
            }
            t.commit();
        }
        store = std::make_unique<IniSettingsStore>(dir.filePath(QStringLiteral("user.ini")));
        store->SaveSetting(QStringLiteral("Telemond"), QStringLiteral("Settings"),
                           QStringLiteral("DatabaseName"), path);
        store->SaveSetting(QStringLiteral("Telemond"), QStringLiteral("Settings"), QStringLiteral("FirstRun"),
                           QStringLiteral("False"));
        w = std::make_unique<frmMain>(g, *store);
        monitor = std::make_unique<Monitor>(g, *w);
        monitor->notification.queue.setQueueDir(dir.path());
        w->Load();
        w->show();
        QCoreApplication::processEvents();
        g.LastHTMLUpdate = clock.now();
    }
    int rows() const { return w->grdInfo().Rows() - 1; }
    void tick() {
        monitor->engine.sysTimer_Timer();
        QCoreApplication::processEvents(); // the repaints the tick asked for
    }
};

std::map<std::pair<int, bool>, std::unique_ptr<Program>>& programs() {
    static std::map<std::pair<int, bool>, std::unique_ptr<Program>> made;
    return made;
}

// The windows go while the application still exists: destroyed after it,
// at the program's exit, they crash.
void closePrograms() {
    programs().clear();
}

Program& program(int systems, bool due = false) {
    auto& p = programs()[{systems, due}];
    if (!p) {
        if (programs().size() == 1) qAddPostRoutine(closePrograms);
        p = std::make_unique<Program>(systems, due);
    }
    return *p;
}

// A tick while the pass waits for second 0: heartbeat, clock, queue look-up.
void BM_IdleTick(benchmark::State& state) {
    Program& p = program(int(state.range(0)));
    for (auto _ : state) {
        p.clock.advanceSecs(1);
        if (p.clock.now().time().second() == 0) p.clock.advanceSecs(1);
        p.tick();
    }
    if (p.g.ScanState != ScanWaiting) state.SkipWithError("the pass left its waiting state");
}
BENCHMARK(BM_IdleTick)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The minute's pass: the tick at second 0 that starts it and the tick that
// walks every system (none due), with the real progress bar.
void BM_MinuteWalk(benchmark::State& state) {
    Program& p = program(int(state.range(0)));
    if (p.rows() != state.range(0)) {
        state.SkipWithError("grid not filled");
        return;
    }
    for (auto _ : state) {
        p.clock.set(QDateTime(QDate(2026, 3, 13), QTime(10, 1, 0)));
        p.tick(); // second 0: the pass starts at the next tick
        p.clock.advanceSecs(1);
        p.tick(); // StartEntityScan
        p.tick(); // the walk
        if (p.g.ScanState != ScanWaiting) state.SkipWithError("the pass did not run to its end");
    }
}
BENCHMARK(BM_MinuteWalk)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond);

// Ticks of a pass over 1000 due PING systems on 127.0.0.1, one second apart,
// with the window's repaints; "per_check" is the time of all ticks per check.
void BM_ChecksInWindow(benchmark::State& state) {
    Program& p = program(1000, true);
    qint64 checks = 0;
    for (auto _ : state) {
        p.clock.advanceSecs(1);
        const bool pinging = p.g.ProcessState() == ActivityState::Ping;
        p.tick();
        if (pinging && p.g.ProcessState() != ActivityState::Ping) ++checks;
    }
    if (checks == 0) state.SkipWithError("no check ran (needs root or ping_group_range)");
    state.counters["per_check"] =
        benchmark::Counter(double(checks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChecksInWindow)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace
