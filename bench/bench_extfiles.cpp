// Speed of the hourly page and down-time work on large databases.
#include "notify/ExtFiles.h"
#include "platform/Clock.h"
#include "store/Database.h"
#include "store/GlobalVars.h"
#include "store/Schema.h"
#include "store/TableCursor.h"
#include "store/dbCode.h"

#include <QLocale>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A database of `count` systems (every third one down) opened the way the program opens it.
struct BenchDb {
    BenchDb(int count, bool extendedLog) {
        // A fixed English (US) default locale keeps numbers and dates formatted through QLocale
        // the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString path = dir.filePath(QStringLiteral("bench.mdb"));
        Schema::CreateDatabaseFile(path);
        {
            auto db = Database::open(path);
            auto rs = db->openTable(QStringLiteral("tblEntity"));
            // All inserts go in one transaction, committed once, rather than one per row.
            Database::Transaction tx(*db);
            const QDateTime t = clock.now();
            for (int i = 0; i < count; ++i) {
                // Down systems (i = 0, 3, 6, ...) have MinutesDown 0 and went down 30 minutes
                // before the clock's time. The others have 12 minutes down and a null
                // LastTimeDown. Every 50th system is disabled.
                const bool down = i % 3 == 0;
                rs->addNew();
                const std::pair<const char*, QVariant> fields[] = {
                    {"EntityName", QStringLiteral("System %1 & <co>").arg(i)},
                    {"CheckType", i % 9},
                    {"CheckData", QStringLiteral("127.0.0.1")},
                    {"IsDisabled", i % 50 == 0},
                    {"CurrentState", down ? QStringLiteral("Down") : QStringLiteral("Up")},
                    {"LastState", QStringLiteral("Up")},
                    {"LastCheck", t.addSecs(-60)},
                    {"NextCheck", t.addSecs(300)},
                    {"Periodically", true},
                    {"PeriodTime", 5},
                    {"Anytime", true},
                    {"DependID", 0},
                    {"NotifyID", 0},
                    {"ExtendedLog", extendedLog},
                    {"MinutesDown", down ? 0 : 12},
                    {"LastTimeDown", down ? QVariant(t.addSecs(-1800)) : QVariant()},
                };
                for (const auto& [name, value] : fields)
                    rs->setField(QString::fromLatin1(name), value);
                rs->update();
            }
            tx.commit();
        }
        // The setup connection closes at the end of the block above, before OpenDB opens the file
        // the way the program does. dir and clock are declared below but are still built before
        // this body runs.
        g = std::make_unique<GlobalVars>(clock);
        g->settings.DatabaseName = path;
        OpenDB(*g);
        g->settings.HTMLEnabled = true;
        g->settings.HTMLStatus = dir.filePath(QStringLiteral("status.html"));
        g->settings.HTMLLog = dir.filePath(QStringLiteral("log.html"));
        g->settings.LogPath = dir.path() + QLatin1Char('/');
        // These fill the message list that the HTML log page is written from.
        for (int i = 0; i < 200; ++i)
            g->ShowMessage(QStringLiteral("Ping <%1> & done").arg(i));
    }

    QTemporaryDir dir;
    FakeClock clock;
    std::unique_ptr<GlobalVars> g;
};

void BM_WriteHTMLStatus(benchmark::State& state) {
    BenchDb b(int(state.range(0)), false);
    // Nothing is measured if OpenDB did not open the database.
    if (!b.g->DBOpen) {
        state.SkipWithError("database did not open");
        return;
    }
    for (auto _ : state)
        WriteHTMLStatus(*b.g);
}
BENCHMARK(BM_WriteHTMLStatus)->Arg(32767)->Unit(benchmark::kMillisecond);

void BM_UpdateExtendedLogs(benchmark::State& state) {
    BenchDb b(int(state.range(0)), true);
    if (!b.g->DBOpen) {
        state.SkipWithError("database did not open");
        return;
    }
    for (auto _ : state) {
        b.clock.advanceSecs(3600); // a new hour, so every pass does its work
        UpdateExtendedLogs(*b.g);
    }
}
BENCHMARK(BM_UpdateExtendedLogs)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond);

// The same pass with the log directory gone: every system's file fails, and
// each failure is looked up in the once-an-hour memory.
void BM_UpdateExtendedLogsNoLogDir(benchmark::State& state) {
    BenchDb b(int(state.range(0)), true);
    if (!b.g->DBOpen) {
        state.SkipWithError("database did not open");
        return;
    }
    // A subdirectory of the temporary directory that is never created.
    b.g->settings.LogPath = b.dir.filePath(QStringLiteral("missing/"));
    for (auto _ : state) {
        b.clock.advanceSecs(3600);
        UpdateExtendedLogs(*b.g);
    }
}
BENCHMARK(BM_UpdateExtendedLogsNoLogDir)->Arg(4000)->Arg(32767)->Unit(benchmark::kMillisecond);

} // namespace
