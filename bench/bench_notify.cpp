// Speed of the notification writers: one spool file, and the update e-mail
// for 1000 systems with a full message list; and of reading back a spool
// file's date written under other regional settings.
#include "notify/Notification.h"
#include "platform/Clock.h"
#include "platform/RegionalText.h"
#include "platform/WrittenDate.h"
#include "store/Database.h"
#include "store/GlobalVars.h"
#include "store/Schema.h"
#include "store/dbCode.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct Setup {
    explicit Setup(int systems) : g(clock) {
        const QString path = dir.filePath(QStringLiteral("KelmDB.MDB"));
        Schema::CreateDatabaseFile(path, 4);
        g.settings.DatabaseName = path;
        OpenDB(g);
        {
            Database::Transaction t(*g.dbMain);
            for (int i = 0; i < systems; ++i) {
                g.rsEntity->addNew();
                g.rsEntity->setField(QStringLiteral("EntityName"),
                                     QStringLiteral("System number %1").arg(i + 1));
                g.rsEntity->setField(QStringLiteral("CheckType"), i % 9);
                g.rsEntity->setField(QStringLiteral("IsDisabled"), i % 7 == 0);
                g.rsEntity->setField(QStringLiteral("CurrentState"),
                                     i % 3 ? QStringLiteral("Up") : QStringLiteral("Down"));
                g.rsEntity->setField(QStringLiteral("NextCheck"), clock.now().addSecs(i * 60));
                g.rsEntity->update();
            }
            t.commit();
        }
        if (systems > 0) {
            g.rsEntity->moveFirst();
            g.rsEntity->moveNext();
        }
        // A full message list: the log clears itself past 200 lines.
        for (int i = 0; i < 201; ++i)
            g.ShowMessage(QStringLiteral("System number %1: state changed to Down @ 11:17 PM").arg(i));
        n = std::make_unique<Notification>(g);
        n->queue.setQueueDir(dir.path());
    }
    QTemporaryDir dir;
    FakeClock clock;
    GlobalVars g;
    std::unique_ptr<Notification> n;
};

void BM_WriteSpoolFile(benchmark::State& state) {
    Setup s(0);
    const QString written = s.n->queue.spoolPath(MailQueue::spoolName(121));
    for (auto _ : state) {
        s.g.QueueSeq = 120;
        s.n->queue.SendEMail(QStringLiteral("ann@example.invalid"),
                             QStringLiteral("System Web: state changed to Down @ 11:17 PM"), QString());
        state.PauseTiming(); // a file is never replaced: each one goes again, untimed
        QFile::remove(written);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WriteSpoolFile)->Unit(benchmark::kMicrosecond);

void BM_UpdateMail1000Systems(benchmark::State& state) {
    Setup s(1000);
    const QString written = s.n->queue.spoolPath(MailQueue::spoolName(121));
    for (auto _ : state) {
        s.g.QueueSeq = 120;
        s.n->update.SendUpdateMessage(QStringLiteral("ann@example.invalid"));
        state.PauseTiming();
        QFile::remove(written);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpdateMail1000Systems)->Unit(benchmark::kMillisecond);

// Once per run: the formats of every locale Qt knows and the shapes of their
// texts, at the first date read. Registered first: the only time they are
// worked out in this process.
void BM_SpoolDateFirstUse(benchmark::State& state) {
    QLocale::setDefault(QLocale::c());
    const QDateTime fileTime(QDate(2026, 12, 11), QTime(1, 2, 3));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Regional::ReadWrittenDate(QStringLiteral("12/11/2026 1:02:03 AM"), fileTime));
}
BENCHMARK(BM_SpoolDateFirstUse)->Iterations(1)->Unit(benchmark::kMillisecond);

// The DATE of a spool file read under C.UTF-8's settings, written (arg 0) in
// those settings, (1) in a US locale, (2) in a German one, (3) as ISO 8601,
// (4) as text no locale reads. The other locales' formats are ready.
void BM_SpoolDate(benchmark::State& state) {
    const QDateTime t(QDate(2026, 12, 11), QTime(1, 2, 3));
    const QDateTime fileTime = t.addSecs(1);
    const auto writtenIn = [&](const QLocale& loc) {
        QLocale::setDefault(loc);
        return Regional::GeneralDate(t);
    };
    const QString texts[] = {writtenIn(QLocale::c()),
                             writtenIn(QLocale(QLocale::English, QLocale::UnitedStates)),
                             writtenIn(QLocale(QLocale::German, QLocale::Germany)), t.toString(Qt::ISODate),
                             QStringLiteral("not a date")};
    QLocale::setDefault(QLocale::c());
    const QString& text = texts[state.range(0)];
    Regional::ReadWrittenDate(texts[1], fileTime);
    for (auto _ : state)
        benchmark::DoNotOptimize(Regional::ReadWrittenDate(text, fileTime));
}
BENCHMARK(BM_SpoolDate)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The DATE of a spool file written and read under US settings: (arg 0) a day
// past the 12th, which reads one way only, (1) a day that other forms read as
// the month.
void BM_SpoolDateUnderUs(benchmark::State& state) {
    const QDateTime t = state.range(0) == 0 ? QDateTime(QDate(2026, 12, 13), QTime(23, 17, 9))
                                            : QDateTime(QDate(2026, 12, 11), QTime(1, 2, 3));
    const QDateTime fileTime = t.addSecs(1);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString text = Regional::GeneralDate(t);
    Regional::ReadWrittenDate(text, fileTime);
    for (auto _ : state)
        benchmark::DoNotOptimize(Regional::ReadWrittenDate(text, fileTime));
    QLocale::setDefault(QLocale::c());
}
BENCHMARK(BM_SpoolDateUnderUs)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

} // namespace
