// Speed of the scan engine on a full table: 32767 systems, none due.
#include "BenchSystems.h"
#include "engine/ScanEngine.h"
#include "mainwin/MainView.h"
#include "mainwin/StatusGrid.h"
#include "platform/Clock.h"
#include "platform/qt/TableGrid.h"
#include "store/Database.h"
#include "store/GlobalVars.h"
#include "store/Schema.h"
#include "store/dbCode.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSystems = 32767;

class BenchView final : public MainView {
public:
    TableGrid grid;
    double value = 0;
    Grid& grdInfo() override { return grid; }
    void setProgressRange(double, double) override {}
    void setProgressValue(double v) override { value = v; }
    double progressValue() const override { return value; }
    double progressMax() const override { return kSystems; }
    void toggleBeat() override {}
    void setClockText(const QString&) override {}
    void itemOptions_Click() override {}
    void showAgent(qint16) override {}
    void unloadAgent(qint16) override {}
};

struct World {
    QTemporaryDir dir;
    FakeClock clock{QDateTime(QDate(2026, 3, 13), QTime(10, 0, 30))};
    GlobalVars g{clock};
    BenchView view;
    ScanEngine engine{g, view};
    int firstId = 0;

    World() {
        const QString path = dir.filePath(QStringLiteral("bench.mdb"));
        Schema::CreateDatabaseFile(path);
        {
            auto db = Database::open(path);
            auto rs = db->openTable(QStringLiteral("tblEntity"));
            Database::Transaction t(*db);
            for (int i = 0; i < kSystems; ++i) {
                AddPingSystem(*rs, i + 1, 5);
                rs->setField(QStringLiteral("NextCheck"), QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
                rs->setField(QStringLiteral("TheseHours"), false);
                rs->update();
            }
            t.commit();
        }
        g.settings.DatabaseName = path;
        g.settings.FirstRun = false;
        OpenDB(g);
        InitEntityGrid(view);
        FillEntityGrid(g, view);
        g.rsEntity->moveFirst();
        firstId = g.rsEntity->field(QStringLiteral("EntityID")).toInt();
        g.LastHTMLUpdate = clock.now();
        g.ShowTime();
    }
};

World& world() {
    static World w;
    return w;
}

// One Scan step that walks the whole pass: every system visited, none due.
void BM_ScanStepWholePassNoneDue(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        w.g.SetProcess(ActivityState::Scan);
        w.g.ScanState = ScanNext;
        w.g.CurrentScanID = qint16(w.firstId);
        w.engine.sysTimer_Timer();
        if (w.g.ScanState != ScanWaiting || w.g.ProcessState() != ActivityState::Scan)
            state.SkipWithError("the pass did not run to its end");
    }
}
BENCHMARK(BM_ScanStepWholePassNoneDue)->Unit(benchmark::kMillisecond);

// The start of the minute's pass alone: the look at the database file and the
// first read of the systems.
void BM_PassStart(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        w.g.SetProcess(ActivityState::Scan);
        w.g.ScanState = ScanStart;
        w.engine.StartEntityScan();
        if (w.g.ScanState != ScanNext) state.SkipWithError("the pass did not start");
    }
}
BENCHMARK(BM_PassStart)->Unit(benchmark::kMicrosecond);

// The look at the database file that starts each pass: one stat of the path.
void BM_LookAtTheFile(benchmark::State& state) {
    World& w = world();
    for (auto _ : state)
        if (w.g.dbMain->lookAtFile().changed()) state.SkipWithError("the file changed");
}
BENCHMARK(BM_LookAtTheFile)->Unit(benchmark::kMicrosecond);

// The minute's pass as the ticks run it: its start, then the walk over every
// system (none due) to its end.
void BM_PassFromItsStart(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        w.g.SetProcess(ActivityState::Scan);
        w.g.ScanState = ScanStart;
        w.engine.sysTimer_Timer(); // the start
        w.engine.sysTimer_Timer(); // the walk
        if (w.g.ScanState != ScanWaiting || w.g.ProcessState() != ActivityState::Scan)
            state.SkipWithError("the pass did not run to its end");
    }
}
BENCHMARK(BM_PassFromItsStart)->Unit(benchmark::kMillisecond);

void BM_CalculateCheckTimes(benchmark::State& state) {
    World& w = world();
    for (auto _ : state)
        w.engine.CalculateCheckTimes();
}
BENCHMARK(BM_CalculateCheckTimes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The Ping step's own echo to loopback, and the recording of "Up", for the
// system in grid row 1 and one near the grid's end.
void BM_PingIdleLoopback(benchmark::State& state) {
    World& w = world();
    const qint16 id = qint16(w.firstId + state.range(0) - 1);
    for (auto _ : state) {
        w.g.SetProcess(ActivityState::Ping);
        w.g.ScanState = ScanNext;
        w.g.CurrentScanID = id;
        w.g.CurrentGridRow = -1;
        w.engine.PingIdle();
        if (w.g.ProcessState() != ActivityState::Scan)
            state.SkipWithError("no echo reply from 127.0.0.1 (needs root or ping_group_range)");
    }
}
BENCHMARK(BM_PingIdleLoopback)->Arg(1)->Arg(32000)->Unit(benchmark::kMicrosecond);

// The whole of one check as the pass runs it: the check start (due test,
// dependencies, grid row) and the Ping step, for grid row 1 and row 32000.
void BM_PingCheckWhole(benchmark::State& state) {
    World& w = world();
    const qint16 id = qint16(w.firstId + state.range(0) - 1);
    for (auto _ : state) {
        w.g.SetProcess(ActivityState::Scan);
        w.g.ScanState = ScanNext;
        w.g.CurrentScanID = id;
        w.g.rsEntity->seek(QStringLiteral("="), id);
        w.g.rsEntity->edit();
        w.g.rsEntity->setField(QStringLiteral("NextCheck"), w.clock.now().addSecs(-60));
        w.g.rsEntity->update();
        if (!w.engine.StartCheckingEntity() || w.g.ProcessState() != ActivityState::Ping) {
            state.SkipWithError("the check did not start");
            break;
        }
        w.engine.PingIdle();
        if (w.g.ProcessState() != ActivityState::Scan) state.SkipWithError("no echo reply from 127.0.0.1");
    }
}
BENCHMARK(BM_PingCheckWhole)->Arg(1)->Arg(32000)->Unit(benchmark::kMicrosecond);

// One pass over N due systems (TEST, nothing to probe) while another
// connection holds a write transaction: the time the window is held.
void BM_PassUnderAnotherProgramsLock(benchmark::State& state) {
    const int due = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lock.mdb"));
    Schema::CreateDatabaseFile(path);
    {
        auto db = Database::open(path);
        auto rs = db->openTable(QStringLiteral("tblEntity"));
        for (int i = 0; i < due; ++i) {
            AddPingSystem(*rs, i + 1, 1);
            rs->setField(QStringLiteral("CheckType"), 4);
            rs->setField(QStringLiteral("NextCheck"), QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
            rs->setField(QStringLiteral("TheseHours"), false);
            rs->update();
        }
    }
    FakeClock clock{QDateTime(QDate(2026, 3, 13), QTime(10, 0, 30))};
    GlobalVars g{clock};
    BenchView view;
    ScanEngine engine{g, view};
    g.settings.DatabaseName = path;
    g.settings.FirstRun = false;
    OpenDB(g);
    InitEntityGrid(view);
    FillEntityGrid(g, view);
    g.LastHTMLUpdate = clock.now();
    g.ShowTime();
    auto other = Database::open(path);
    other->exec(QStringLiteral("BEGIN IMMEDIATE"));
    for (auto _ : state) {
        g.SetProcess(ActivityState::Scan);
        g.ScanState = ScanStart;
        for (int ticks = 0; ticks < 10 * due + 10 && g.ScanState != ScanWaiting; ++ticks)
            engine.sysTimer_Timer();
        if (g.ScanState != ScanWaiting) state.SkipWithError("the pass did not end");
    }
    other->exec(QStringLiteral("ROLLBACK"));
}
BENCHMARK(BM_PassUnderAnotherProgramsLock)->Arg(1)->Arg(5)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
