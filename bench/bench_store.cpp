// Cursor speed on a table of 32767 systems.
#include "store/Database.h"
#include "store/Schema.h"
#include "store/TableCursor.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

// A temporary file holding 32767 tblEntity rows, with one cursor left on it. Every bench in this
// namespace shares it, so edits made by one bench are still there for the benches after it.
struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("bench.mdb"));
    std::unique_ptr<Database> db;
    std::unique_ptr<TableCursor> rs;

    Fixture() {
        Schema::CreateDatabaseFile(path);
        db = Database::open(path);
        // A single transaction wraps all 32767 inserts and is committed once they are written.
        Database::Transaction tx(*db);
        rs = db->openTable(QStringLiteral("tblEntity"));
        for (int i = 1; i <= 32767; ++i) {
            rs->addNew();
            rs->setField(QStringLiteral("EntityName"), QStringLiteral("System %1").arg(i));
            rs->setField(QStringLiteral("CheckType"), i % 9);
            rs->setField(QStringLiteral("CheckData"), QStringLiteral("127.0.0.1"));
            rs->setField(QStringLiteral("IsDisabled"), false);
            rs->setField(QStringLiteral("CurrentState"), QStringLiteral("Up"));
            rs->setField(QStringLiteral("LastState"), QStringLiteral("Up"));
            rs->setField(QStringLiteral("NextCheck"), QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
            rs->setField(QStringLiteral("DependID"), 0);
            rs->setField(QStringLiteral("BeenDown"), 0);
            rs->update();
        }
        tx.commit();
        // The index is set only after filling; the seek benches rely on it to find records by
        // EntityID.
        rs->setIndex(QStringLiteral("PrimaryKey"));
    }
};

// Function-local static: the first bench that asks for it builds it, and it lasts until the
// process exits.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The ten columns read on every row. BM_FullWalkTenFields resolves them to indexes once, while the
// ByName bench looks each one up by name on every row, so the gap between the two is the cost of
// name lookup.
const char* const kTen[] = {"EntityID",  "EntityName", "CheckType",    "CheckData", "IsDisabled",
                            "NextCheck", "DependID",   "CurrentState", "LastState", "BeenDown"};

void BM_FullWalkTenFields(benchmark::State& state) {
    auto& rs = *fixture().rs;
    int idx[10];
    for (int i = 0; i < 10; ++i)
        idx[i] = rs.fieldIndex(QString::fromLatin1(kTen[i]));
    for (auto _ : state) {
        qint64 n = 0;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            for (int i : idx)
                n += rs.field(i).isNull() ? 0 : 1;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_FullWalkTenFields)->Unit(benchmark::kMillisecond);

void BM_FullWalkTenFieldsByName(benchmark::State& state) {
    auto& rs = *fixture().rs;
    for (auto _ : state) {
        qint64 n = 0;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            for (const char* f : kTen)
                n += rs.field(QLatin1String(f)).isNull() ? 0 : 1;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_FullWalkTenFieldsByName)->Unit(benchmark::kMillisecond);

void BM_Seek(benchmark::State& state) {
    auto& rs = *fixture().rs;
    int key = 1;
    for (auto _ : state) {
        rs.seek(QStringLiteral("="), key);
        benchmark::DoNotOptimize(rs.noMatch());
        // The key steps by 7919 and falls back to 1 past 32767: 1, 7920, 15839, 23758, 31677, then
        // 39596 is too large, so it is 1 again. The seeks therefore cycle through these five keys.
        key = key % 32767 + 7919 % 32767;
        if (key > 32767 || key < 1) key = 1;
    }
}
BENCHMARK(BM_Seek)->Unit(benchmark::kMicrosecond);

void BM_EditUpdateOne(benchmark::State& state) {
    auto& rs = *fixture().rs;
    int i = 0;
    for (auto _ : state) {
        rs.seek(QStringLiteral("="), 100);
        rs.edit();
        // The same record, EntityID 100, is rewritten each time, and BeenDown goes 1, 2, … 999, 0,
        // so consecutive updates write different values.
        rs.setField(QStringLiteral("BeenDown"), ++i % 1000);
        rs.update();
    }
}
BENCHMARK(BM_EditUpdateOne)->Unit(benchmark::kMicrosecond);

void BM_EditUpdateEveryRecord(benchmark::State& state) {
    auto& rs = *fixture().rs;
    int i = 0;
    for (auto _ : state) {
        // Each pass writes the new value i % 1000 into all 32767 rows, one update per row, with no
        // transaction around the walk.
        ++i;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            rs.edit();
            rs.setField(QStringLiteral("BeenDown"), i % 1000);
            rs.update();
        }
    }
}
BENCHMARK(BM_EditUpdateEveryRecord)->Unit(benchmark::kMillisecond)->Iterations(2);

// Opening the file of 32767 systems beside the connection already open, and
// closing it again.
void BM_OpenAndClose(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // A second connection to the same file while the fixture's own stays open; it is closed
        // again in every iteration.
        auto other = Database::open(f.path);
        other->close();
    }
}
BENCHMARK(BM_OpenAndClose)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// A store and the looks at the file around it, beside another program that
// commits and checkpoints every 50 ms (a backup or report script), on a file
// of 48 KB and one of 64 MB. Each iteration is one stored result: the look
// before it, two more, and every 60th the look that starts a pass. The wait
// between iterations, which lets the other program work, is not counted.
void BM_LookBesideACheckpointingPeer(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KelmDB.MDB"));
    Schema::CreateDatabaseFile(path);
    {
        auto db = Database::open(path);
        db->exec(QStringLiteral("CREATE TABLE pad (x BLOB)"));
        Database::Transaction tx(*db);
        // Pads the file in roughly 4 KB steps: for 48 the loop never runs, and for 65536 it
        // inserts (65536 − 48) / 4 = 16372 blobs of 3900 bytes, which brings the file near 64 MB.
        for (qint64 kb = 48; kb < state.range(0); kb += 4)
            db->exec(QStringLiteral("INSERT INTO pad VALUES (zeroblob(3900))"));
        tx.commit();
    }
    auto db = Database::open(path);
    QProcess peer;
    // The peer commits in autocommit mode with a 10 s busy timeout, says ready, then every 50 ms
    // inserts a tblNotify row and checkpoints. It stops once stdin becomes readable, which closing
    // the write channel brings about.
    peer.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sqlite3, sys, select\n"
                               "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)\n"
                               "print('ready', flush=True)\n"
                               "while not select.select([sys.stdin], [], [], 0.05)[0]:\n"
                               "    c.execute(\"INSERT INTO tblNotify (NotifyName) VALUES ('peer')\")\n"
                               "    c.execute('PRAGMA wal_checkpoint').fetchall()\n"),
                path});
    // Waits up to 10 s for the peer's ready line before anything is timed.
    if (!peer.waitForReadyRead(10000)) {
        state.SkipWithError("python3 did not start");
        return;
    }
    auto rs = db->openTable(QStringLiteral("tblPersons"));
    int i = 0, verdicts = 0;
    for (auto _ : state) {
        rs->addNew();
        rs->setField(QStringLiteral("PersonName"), QStringLiteral("P"));
        rs->update();
        // Every 60th iteration passes true for the look that starts a pass. Any look that reports
        // a change counts as a verdict, and any verdict at all marks the run with an error.
        verdicts += db->lookAtFile(++i % 60 == 0).changed() ? 1 : 0;
        verdicts += db->lookAtFile().changed() ? 1 : 0;
        state.PauseTiming();
        // The untimed 60 ms pause is longer than the peer's 50 ms wait, so the peer normally
        // commits and checkpoints between stores.
        QThread::msleep(60);
        state.ResumeTiming();
    }
    peer.closeWriteChannel();
    peer.waitForFinished(10000);
    if (verdicts > 0) state.SkipWithError("the peer's work was taken for a copy");
    // Reports the file's real size after the run, showing the 48 KB and 64 MB cases.
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1 << 20);
}
// With 300 iterations per argument, the untimed pauses alone add about 18 s of wall time for each
// file size.
BENCHMARK(BM_LookBesideACheckpointingPeer)
    ->Arg(48)
    ->Arg(64 * 1024)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

} // namespace
