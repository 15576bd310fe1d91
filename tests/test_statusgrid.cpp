/*
 * Tests the entity status grid: the helpers that set up the six-column grid and fill it from
 * rsEntity, the cell-writing helpers, the column-width layout, and keyboard behaviour of the grid
 * inside frmMain. Most tests use FakeMainView, whose grid and min, max and value fields show what
 * the helpers wrote. The width checks go through shown, because widths set in twips come back
 * after rounding to whole pixels. The keyboard tests load a real frmMain with a few systems and
 * send keys with QTest.
 */
#include "TestSupport.h"

#include "FakeMainView.h"
#include "mainwin/StatusGrid.h"
#include "mainwin/frmMain.h"
#include "platform/Twips.h"
#include "platform/qt/TableGrid.h"

#include "platform/RegionalText.h"
#include "store/Database.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Row r as a list of cell texts, one per grid column.
QStringList row(const Grid& grid, int r) {
    QStringList cells;
    for (int c = 0; c < grid.Cols(); ++c)
        cells << grid.TextMatrix(r, c);
    return cells;
}

// Converts to pixels and multiplies back by 15 twips per pixel, giving the twips value the grid
// reports after rounding.
int shown(int twips) {
    return TwipsToPixels(twips) * 15;
} // what the grid holds after pixel rounding

TEST(StatusGrid, InitSetsHeadersWidthsAndAlignments) {
    FakeMainView v;
    // Two rows are expected after setup: the header and one empty data row.
    InitEntityGrid(v);
    EXPECT_EQ(v.grid.Rows(), 2);
    EXPECT_EQ(v.grid.Cols(), 6);
    EXPECT_EQ(v.grid.HighLight(), 0);
    EXPECT_EQ(row(v.grid, 0),
              QStringList({"ID", "Description", "Type", "Status", "Next Check", "Last Status"}));
    const int widths[] = {500, 2620, 1057, 1000, 1800, 1000};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(v.grid.ColWidth(c), shown(widths[c])) << c;
        // Only the Description column is left-top aligned; every other column and every fixed
        // header is centred.
        EXPECT_EQ(v.grid.ColAlignment(c), c == 1 ? Grid::AlignLeftTop : Grid::AlignCenter) << c;
        EXPECT_EQ(v.grid.FixedAlignment(c), Grid::AlignCenter) << c;
    }
    EXPECT_EQ(v.grid.Row(), 0); // the header helpers leave row 0 current
}

struct FillTest : ::testing::Test {
    TempDb db;
    FakeMainView v;
    void SetUp() override {
        ASSERT_TRUE(db.open());
        InitEntityGrid(v);
    }
};

TEST_F(FillTest, ThreeSystemsWithTheirCellTexts) {
    // Router has CheckType 0 and a plain date, Web has an unknown CheckType and null fields, and
    // Mail is disabled with a date. The expected rows below pin each text choice.
    db.addEntity({{"EntityName", "Router"},
                  {"CheckType", 0},
                  {"CurrentState", "Up"},
                  {"LastState", "Down"},
                  {"NextCheck", At(1999, 12, 31, 21, 5)}});
    db.addEntity({{"EntityName", "Web"},
                  {"CheckType", 42},
                  {"CurrentState", "?"},
                  {"LastState", QVariant()},
                  {"NextCheck", QVariant()}});
    db.addEntity({{"EntityName", "Mail"},
                  {"CheckType", 2},
                  {"IsDisabled", true},
                  {"CurrentState", "Down"},
                  {"LastState", "Up"},
                  {"NextCheck", At(2026, 1, 2, 3, 4)}});
    FillEntityGrid(*db.g, v);
    EXPECT_EQ(v.grid.Rows(), 4);
    // min, max and value after the fill: max equals the three records, and value returns to 0.
    EXPECT_EQ(v.min, 0);
    EXPECT_EQ(v.max, 3);
    EXPECT_EQ(v.value, 0);
    EXPECT_EQ(row(v.grid, 1), QStringList({"1", "Router", "PING", "Up", "12/31/1999 09:05 PM", "Down"}));
    // An unknown CheckType shows "invalid", and null NextCheck and LastState show empty cells.
    EXPECT_EQ(row(v.grid, 2), QStringList({"2", "Web", "invalid", "?", "", ""}));
    // A disabled system shows "Disabled" as its type, "?" as its status whatever CurrentState
    // holds, and "never" as its next check.
    EXPECT_EQ(row(v.grid, 3), QStringList({"3", "Mail", "Disabled", "?", "never", "Up"}));
    EXPECT_EQ(v.grid.Row(), 3); // the last row written stays current
    // The fill leaves the recordset at its end.
    EXPECT_TRUE(db.g->rsEntity->eof());
}

TEST_F(FillTest, NextCheckCellsInEveryTestedLocale) {
    // 02:30 on that day does not exist locally; the cell must still show 02:30 as stored, not a
    // shifted time.
    const LocalZone zone("Europe/Berlin"); // 02:00 to 03:00 skipped on 29 March 2026
    db.addEntity({{"EntityName", "Spring"}, {"NextCheck", At(2026, 3, 29, 2, 30)}});
    db.addEntity({{"EntityName", "Evening"}, {"NextCheck", At(2026, 12, 14, 21, 5)}});
    const int impossible = db.addEntity({{"EntityName", "Impossible"}});
    const int text = db.addEntity({{"EntityName", "Text"}});
    // Written with raw SQL so the column holds a date that cannot exist and plain text, values
    // addEntity would not store.
    db.g->dbMain->exec(
        QStringLiteral("UPDATE tblEntity SET NextCheck = '2026-02-30 10:00:00' WHERE EntityID = %1")
            .arg(impossible));
    db.g->dbMain->exec(
        QStringLiteral("UPDATE tblEntity SET NextCheck = 'soon' WHERE EntityID = %1").arg(text));
    // "mm/dd/yyyy hh:mm AMPM" with the locale's marks, visible ones only.
    const QRegularExpression form(
        QStringLiteral("^(\\d\\d)(\\S)(\\d\\d)\\2(\\d{4}) (\\d\\d)(\\S)(\\d\\d) (.+)$"));
    for (const QLocale& loc : RegionalLocales()) {
        const ScopedLocale scoped(loc);
        SCOPED_TRACE(loc.name().toStdString());
        FillEntityGrid(*db.g, v);
        const struct {
            QStringList fields;
            QString half;
        } expected[] = {{{"03", "29", "2026", "02", "30"}, Regional::AMDesignator()},
                        {{"12", "14", "2026", "09", "05"}, Regional::PMDesignator()}};
        for (int r = 0; r < 2; ++r) {
            const QString cell = v.grid.TextMatrix(r + 1, 4);
            const auto m = form.match(cell);
            ASSERT_TRUE(m.hasMatch()) << cell.toStdString();
            EXPECT_EQ(
                QStringList({m.captured(1), m.captured(3), m.captured(4), m.captured(5), m.captured(7)}),
                expected[r].fields);
            EXPECT_EQ(m.captured(8), expected[r].half);
            // A separator must be a visible character, never an invisible formatting mark such as
            // a direction mark.
            for (int sep : {2, 6})
                EXPECT_NE(m.captured(sep)[0].category(), QChar::Other_Format) << cell.toStdString();
        }
        // A value that cannot be read as a date is shown exactly as stored.
        EXPECT_EQ(v.grid.TextMatrix(3, 4), QStringLiteral("2026-02-30 10:00:00"));
        EXPECT_EQ(v.grid.TextMatrix(4, 4), QStringLiteral("soon"));
    }
}

TEST_F(FillTest, AnEmptyTableLeavesOneEmptyRow) {
    db.addEntity({{"EntityName", "Gone"}});
    FillEntityGrid(*db.g, v);
    // Deletes the only record, so the second fill sees an empty table after a filled one.
    db.g->rsEntity->moveFirst();
    db.g->rsEntity->deleteRecord();
    FillEntityGrid(*db.g, v);
    // An empty table leaves the header and one blank row, and max is 1, not 0.
    EXPECT_EQ(v.grid.Rows(), 2);
    EXPECT_EQ(row(v.grid, 1), QStringList({"", "", "", "", "", ""}));
    EXPECT_EQ(v.max, 1);
}

TEST_F(FillTest, ARecordWithoutCheckTypeEndsTheRefillQuietly) {
    db.addEntity({{"EntityName", "First"}});
    // A null CheckType stops the fill at that record: its name is already written, its type cell
    // stays empty, Third is never reached, and nothing is logged.
    db.addEntity({{"EntityName", "NoType"}, {"CheckType", QVariant()}});
    db.addEntity({{"EntityName", "Third"}});
    const auto lines = db.g->log.lines().size();
    FillEntityGrid(*db.g, v);
    EXPECT_EQ(v.grid.Rows(), 3);
    EXPECT_EQ(v.grid.TextMatrix(1, 1), "First");
    EXPECT_EQ(v.grid.TextMatrix(2, 1), "NoType"); // written before the type was read
    EXPECT_EQ(v.grid.TextMatrix(2, 2), "");
    EXPECT_EQ(v.max, 1);
    EXPECT_EQ(db.g->log.lines().size(), lines); // no message
}

TEST(StatusGrid, WithoutADatabaseTheRefillEndsAtOnce) {
    FakeClock clock;
    GlobalVars g(clock);
    FakeMainView v;
    InitEntityGrid(v);
    // Extra rows set before the fill must be cut back even though no database is open.
    v.grid.setRows(5);
    FillEntityGrid(g, v);
    // With no database the grid goes back to the header plus one row, with max 1 and value 0.
    EXPECT_EQ(v.grid.Rows(), 2);
    EXPECT_EQ(v.max, 1);
    EXPECT_EQ(v.value, 0);
}

TEST_F(FillTest, CellHelpersWriteTheCurrentRow) {
    db.addEntity({{"EntityName", "Host"}, {"CheckData", "not a date"}, {"NextCheck", QVariant()}});
    db.g->rsEntity->moveFirst();
    // The helpers write into whatever row is current; row 1 is selected here by hand.
    v.grid.setRow(1);
    SetCellFromField(*db.g, v, 1, "EntityName");
    // Text that is not a date goes into the cell as it is, and a null date gives an empty cell.
    SetCellFromDateField(*db.g, v, 2, "CheckData");
    SetCellFromDateField(*db.g, v, 4, "NextCheck");
    SetCellText(v, 5, "Sent");
    EXPECT_EQ(row(v.grid, 1), QStringList({"", "Host", "not a date", "", "", "Sent"}));
    // The current column is left at the last one written.
    EXPECT_EQ(v.grid.Col(), 5);
}

// Tab passes the focus from the status grid on to the window's next control;
// the arrow keys move within the grid.
TEST(StatusGrid, TabPassesTheFocusOn) {
    TempDb db;
    UserSettings settings(db);
    settings.set("FirstRun", QStringLiteral("False"));
    db.addEntity({{"EntityName", "Router"}});
    db.addEntity({{"EntityName", "Web"}});
    frmMain w(*db.g, settings.store);
    w.Load();
    ASSERT_TRUE(ShowActive(&w));
    auto* grid = w.findChild<TableGrid*>(QStringLiteral("grdInfo"));
    ASSERT_NE(grid, nullptr);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* focus;
    } keys[] = {
        {Qt::Key_Tab, Qt::NoModifier, "listMessages"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "cmdExpire"},
        {Qt::Key_Tab, Qt::ControlModifier, "listMessages"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "cmdExpire"},
        {Qt::Key_Down, Qt::NoModifier, "grdInfo"},
    };
    for (const auto& k : keys) {
        grid->setFocus();
        grid->setCurrentCell(0, 0);
        QTest::keyClick(grid, k.key, k.mods);
        EXPECT_EQ(FocusName(), QString::fromLatin1(k.focus)) << k.key;
    }
    // Only the Down key moved within the grid, from row 0 to row 1.
    EXPECT_EQ(grid->currentRow(), 1);
    w.close();
}

// Home and End go to the first and last row. The highlight of a check moves
// the grid's current row but not the operator's place: the next key goes on
// from where the operator was.
TEST(StatusGrid, HomeEndAndTheOperatorsPlaceThroughACheck) {
    TempDb db;
    UserSettings settings(db);
    settings.set("FirstRun", QStringLiteral("False"));
    for (const char* name : {"Router", "Web", "Mail", "Files"})
        db.addEntity({{"EntityName", name}});
    frmMain w(*db.g, settings.store);
    w.Load();
    ASSERT_TRUE(ShowActive(&w));
    auto* grid = w.findChild<TableGrid*>(QStringLiteral("grdInfo"));
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    const struct {
        Qt::Key key;
        int row; // table row after the key
    } keys[] = {{Qt::Key_End, 3}, {Qt::Key_Home, 0}, {Qt::Key_Down, 1}};
    for (const auto& k : keys) {
        QTest::keyClick(grid, k.key);
        EXPECT_EQ(grid->currentRow(), k.row) << k.key;
    }
    // A check of the last system, as the scan highlights and releases it.
    Grid& g = *grid;
    // Grid row 4 counts the header, so it is the last system. Highlighting it and then clearing
    // the highlight stands in for one check of that system.
    g.setRow(4);
    g.setCol(0);
    g.setHighLight(1);
    g.setRowSel(4);
    g.setColSel(5);
    g.setHighLight(0);
    QTest::keyClick(grid, Qt::Key_Down);
    // Down goes on from the operator's row 1, not from the checked row.
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_FALSE(grid->selectionModel()->hasSelection());
    w.close();
}

TEST(StatusGrid, LayoutColumnWidths) {
    struct Case {
        double width, height;
        int headerRow, rows;
        int allowance, standard, description;
    };
    // Widths and heights are in twips. For 8000: 8000 - 100 allowance - 400 - 1800 leaves 5700,
    // three standard columns at their 900 minimum take 2700, and the description gets 3000.
    const Case cases[] = {
        {8000, 2400, 300, 4, 100, 900, 3000},    // all rows fit; 800 is below the minimum standard width
        {12000, 2400, 300, 30, 320, 1200, 5880}, // rows do not fit: room for the scroll bar
        {5405, 1600, 300, 2, 100, 900, 1000},    // the narrowest window: the description's minimum
        {9005, 968, 300, 3, 100, 900, 4005},     // exactly fitting: 300 * 3 + 68 = 968
        {9005, 967, 300, 3, 320, 900, 3785},
        {9250, 900, 300, 9, 320, 925, 3955}, // standard width above its minimum
    };
    for (const Case& c : cases) {
        const GridColumnWidths w = LayoutColumnWidths(c.width, c.height, c.headerRow, c.rows);
        EXPECT_EQ(w.allowance, c.allowance) << c.width;
        EXPECT_EQ(w.standard, c.standard) << c.width;
        EXPECT_EQ(w.description, c.description) << c.width;
        // When neither width is held at its minimum, the six columns fill the width less the
        // allowance exactly: for 12000, 400 + 5880 + 3 * 1200 + 1800 = 11680 = 12000 - 320.
        if (w.standard > 900 && w.description > 1000) {
            EXPECT_EQ(400 + w.description + 3 * w.standard + 1800, int(c.width) - w.allowance);
        }
    }
    // Half to even on exact halves.
    EXPECT_EQ(LayoutColumnWidths(12125, 10000, 300, 2).standard, 1212);
    EXPECT_EQ(LayoutColumnWidths(12135, 10000, 300, 2).standard, 1214);
}

TEST(StatusGrid, LayoutWidthsOnlyOnTheSixColumnGrid) {
    FakeMainView v;
    // A grid still in its design shape has two columns, and SetLayoutColumnWidths must leave it
    // alone, so column 1 keeps its 3000.
    v.grid.setColWidth(1, 3000);
    v.grid.setWidth(9000);
    SetLayoutColumnWidths(v.grid); // design shape: two columns
    EXPECT_EQ(v.grid.ColWidth(1), 3000);
    InitEntityGrid(v);
    v.grid.setHeight(3000);
    SetLayoutColumnWidths(v.grid);
    // The expected widths come from LayoutColumnWidths with the grid's own size, header row height
    // and two rows.
    const GridColumnWidths w = LayoutColumnWidths(v.grid.Width(), v.grid.Height(), v.grid.RowHeight(0), 2);
    // The layout puts ID at 400, not the 500 set at init, Next Check at 1800, and the standard
    // width on Type, Status and Last Status.
    const int expected[] = {400, w.description, w.standard, w.standard, 1800, w.standard};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(v.grid.ColWidth(c), shown(expected[c])) << c;
}

} // namespace
