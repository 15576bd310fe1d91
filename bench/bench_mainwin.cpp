// FillEntityGrid over a database of many systems, on a shown grid.
#include "BenchDb.h"
#include "mainwin/MainView.h"
#include "mainwin/StatusGrid.h"
#include "platform/qt/TableGrid.h"
#include "store/TableCursor.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

// A MainView whose grid is a real TableGrid and whose other hooks do nothing, so InitEntityGrid
// and FillEntityGrid can be driven against a shown grid alone; the only state kept besides the
// grid is the progress maximum.
class GridView final : public MainView {
public:
    Grid& grdInfo() override { return grid; }
    // Only the maximum is kept: progressMax reports it back, while progressValue always answers 0.
    void setProgressRange(double, double mx) override { max = mx; }
    void setProgressValue(double) override {}
    double progressValue() const override { return 0; }
    double progressMax() const override { return max; }
    void toggleBeat() override {}
    void setClockText(const QString&) override {}
    void itemOptions_Click() override {}
    void showAgent(qint16) override {}
    void unloadAgent(qint16) override {}
    TableGrid grid;
    double max = 0;
};

struct Fixture : BenchDb {
    explicit Fixture(int systems)
        : BenchDb([&](Database& db) {
              auto rs = db.openTable("tblEntity");
              const QDateTime next = clock.now();
              for (int i = 0; i < systems; ++i) {
                  rs->addNew();
                  rs->setField("EntityName", QStringLiteral("System %1").arg(i + 1));
                  rs->setField("CheckType", i % 9);
                  rs->setField("CheckData", "127.0.0.1");
                  rs->setField("IsDisabled", i % 10 == 0);
                  rs->setField("CurrentState", i % 3 ? "Up" : "Down");
                  rs->setField("LastState", "Up");
                  rs->setField("NextCheck", next.addSecs(i));
                  rs->update();
              }
          }) {
        // The grid is set up, sized and shown before any fill, so each processEvents in the timed
        // loop lays out and paints a visible 553 by 157 widget.
        InitEntityGrid(view);
        view.grid.resize(553, 157);
        view.grid.show();
    }
    GridView view;
};

void BM_FillEntityGrid(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    if (!f.g.DBOpen) {
        state.SkipWithError("database did not open");
        return;
    }
    for (auto _ : state) {
        FillEntityGrid(f.g, f.view);
        QCoreApplication::processEvents(); // let the grid lay out and paint what it shows
    }
    // Rows counts a header row as well, so 1000 systems must give 1001 rows.
    if (f.view.grid.Rows() != state.range(0) + 1) state.SkipWithError("grid not filled");
}
BENCHMARK(BM_FillEntityGrid)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
