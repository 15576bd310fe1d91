// The notification list editor and the personnel editor over the largest
// tables the 16-bit keys allow: 32767 persons and 32767 membership rows.
#include "BenchDb.h"
#include "editors/ListWindow.h"
#include "editors/frmNotify.h"
#include "editors/frmPerson.h"
#include "platform/MsgBox.h"
#include "store/FieldRead.h"
#include "store/TableCursor.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPersons = 32767;
constexpr int kRows = 32767;
constexpr int kPerson = 16000;

// Persons "Person 1".."Person 32767"; list 1 and, when `every` > 1, list 2.
// Membership row i names kPerson when i % every == 0 and person i otherwise,
// so with every = 1 all rows are kPerson's and with every = 2 every second one is.
struct Fixture : BenchDb {
    explicit Fixture(int every)
        : BenchDb([&](Database& db) {
              auto rp = db.openTable("tblPersons");
              for (int i = 1; i <= kPersons; ++i) {
                  rp->addNew();
                  rp->setField("PersonName", QStringLiteral("Person %1").arg(i));
                  rp->setField("StartHour", 0);
                  rp->setField("EndHour", 24);
                  rp->update();
              }
              auto rn = db.openTable("tblNotify");
              for (int i = 1; i <= 2; ++i) {
                  rn->addNew();
                  rn->setField("NotifyName", QStringLiteral("List %1").arg(i));
                  rn->setField("NumEntries", 0);
                  rn->update();
              }
              auto rm = db.openTable("tblNotifyMap");
              for (int i = 1; i <= kRows; ++i) {
                  rm->addNew();
                  rm->setField("NotifyID", i % 2 == 0 ? 1 : 2);
                  rm->setField("PersonID", i % every == 0 ? kPerson : i);
                  rm->update();
              }
          }) {}
};

// Every membership row in list 1: 32767 members shown on the right.
struct ListFixture : Fixture {
    ListFixture() : Fixture(1) {
        g.dbMain->exec("UPDATE tblNotifyMap SET NotifyID = 1, PersonID = MapID");
        g.rsNotifyMap->moveFirst(); // drop what the cursor read before
    }
};

void BM_NotifyLoad(benchmark::State& state) {
    ListFixture f;
    ListWindow list(f.g, ListKind::Notify, [] {});
    for (auto _ : state) {
        f.g.rsNotify->seek("=", 1);
        frmNotify e(f.g, list);
        e.Form_Load();
        e.show();
        QCoreApplication::processEvents();
        if (e.EntryCount() != kRows) state.SkipWithError("not every member listed");
        state.PauseTiming();
        e.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NotifyLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateList2(benchmark::State& state) {
    ListFixture f;
    ListWindow list(f.g, ListKind::Notify, [] {});
    f.g.rsNotify->seek("=", 1);
    frmNotify e(f.g, list);
    e.Form_Load();
    e.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        e.UpdateList2();
        QCoreApplication::processEvents();
    }
    if (e.EntryCount() != kRows) state.SkipWithError("not every member listed");
}
BENCHMARK(BM_UpdateList2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Delete of the person in the middle of 32767 persons, from the question to
// the refilled list window. Arg: 1 = every membership row is theirs, 2 = every second one.
void BM_PersonDelete(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fixture>(int(state.range(0)));
        ListWindow list(f->g, ListKind::Personnel, [] {});
        list.Form_Load();
        f->g.rsPersons->seek("=", kPerson);
        frmPerson e(f->g, list);
        e.Form_Load();
        MsgBox::setNextAnswer(MsgBox::Yes);
        state.ResumeTiming();
        e.findChild<QPushButton*>("cmdDelete")->click();
        state.PauseTiming();
        if (e.result() != QDialog::Accepted ||
            f->g.rsNotifyMap->recordCount() != kRows - kRows / state.range(0))
            state.SkipWithError("not deleted");
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PersonDelete)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// For comparison only: the membership rows removed by walking from the first
// row to the first match, deleting it and starting again.
void BM_RestartWalkForComparison(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fixture>(int(state.range(0)));
        TableCursor& rm = *f->g.rsNotifyMap;
        state.ResumeTiming();
        Database::Transaction tx(*f->g.dbMain);
        try {
            for (;;) {
                rm.moveFirst();
                while (!rm.eof() && FieldRead::int16(rm.field("PersonID")) != kPerson)
                    rm.moveNext();
                if (rm.eof()) break;
                rm.deleteRecord();
            }
        } catch (const DbError&) {
        }
        tx.commit();
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RestartWalkForComparison)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
