// The system list window and the system editor over a database of many systems.
#include "BenchDb.h"
#include "editors/ListWindow.h"
#include "editors/frmEntity.h"
#include "platform/qt/TableGrid.h"
#include "store/TableCursor.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <benchmark/benchmark.h>

namespace {

struct Fixture : BenchDb {
    explicit Fixture(int systems)
        : BenchDb([&](Database& db) {
              auto rs = db.openTable("tblEntity");
              for (int i = 0; i < systems; ++i) {
                  rs->addNew();
                  rs->setField("EntityName", QStringLiteral("System %1").arg(i + 1));
                  rs->setField("CheckType", i % 9);
                  rs->setField("CheckData", "127.0.0.1");
                  rs->setField("IsDisabled", i % 10 == 0);
                  rs->setField("Periodically", true);
                  rs->setField("PeriodTime", 5);
                  rs->setField("TheseHours", i % 2 == 0);
                  rs->setField("Anytime", i % 2 == 1);
                  rs->setField("Starting", 8);
                  rs->setField("Ending", 17);
                  rs->setField("DependID", 0);
                  rs->setField("NotifyID", 0);
                  rs->setField("AutoDisableCount", 0);
                  rs->update();
              }
          }) {}
    // The editor on the system in the middle of the table.
    std::unique_ptr<frmEntity> editor(ListWindow& list) {
        // kEdited is the seek key; every benchmark here builds 32767 systems.
        g.rsEntity->seek("=", kEdited);
        auto e = std::make_unique<frmEntity>(g, list);
        e->Form_Load();
        return e;
    }
    static constexpr int kEdited = 16000;
};

void BM_ListWindowOpen(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    ListWindow w(f.g, ListKind::Entity, [] {});
    w.show();
    for (auto _ : state) {
        w.Form_Load(); // InitGrid and FillGrid
        // Pending events are handled inside the timed iteration too.
        QCoreApplication::processEvents();
    }
    // Checked once after the loop: one grid row per system plus one more.
    if (w.grdInfo().Rows() != state.range(0) + 1) state.SkipWithError("grid not filled");
}
BENCHMARK(BM_ListWindowOpen)->Arg(32767)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EditorLoad(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    ListWindow list(f.g, ListKind::Entity, [] {});
    for (auto _ : state) {
        auto e = f.editor(list);
        benchmark::DoNotOptimize(e.get());
        // Destroying the editor is kept out of the timing, so only construction and Form_Load are
        // measured.
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditorLoad)->Arg(32767)->Unit(benchmark::kMillisecond)->UseRealTime();

// OK with the last system picked as the dependency: the lookup walks them all.
void BM_EditorOk(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    ListWindow list(f.g, ListKind::Entity, [] {});
    for (auto _ : state) {
        // Building the editor and picking the last entry of comboDependent are untimed, and so are
        // the result check and the teardown; only the click on OK is measured.
        state.PauseTiming();
        auto e = f.editor(list);
        auto* dep = e->findChild<QComboBox*>("comboDependent");
        dep->setCurrentIndex(dep->count() - 1);
        state.ResumeTiming();
        e->findChild<QPushButton*>("cmdOkay")->click();
        state.PauseTiming();
        if (e->result() != QDialog::Accepted) state.SkipWithError("not stored");
        e.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditorOk)->Arg(32767)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
