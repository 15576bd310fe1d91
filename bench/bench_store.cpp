// Cursor speed on a table of 32767 systems.
#include "store/Database.h"
#include "store/Schema.h"
#include "store/TableCursor.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("bench.mdb"));
    std::unique_ptr<Database> db;
    std::unique_ptr<TableCursor> rs;

    Fixture() {
        Schema::CreateDatabaseFile(path);
        db = Database::open(path);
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
        rs->setIndex(QStringLiteral("PrimaryKey"));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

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
        rs.setField(QStringLiteral("BeenDown"), ++i % 1000);
        rs.update();
    }
}
BENCHMARK(BM_EditUpdateOne)->Unit(benchmark::kMicrosecond);

void BM_EditUpdateEveryRecord(benchmark::State& state) {
    auto& rs = *fixture().rs;
    int i = 0;
    for (auto _ : state) {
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
        auto other = Database::open(f.path);
        other->close();
    }
}
BENCHMARK(BM_OpenAndClose)->Unit(benchmark::kMillisecond);

} // namespace
