/*
 * Drives TableGrid through its setters and reads it back through its getters, in some tests after
 * showing it and then clicking it or grabbing its pixels. The row and column setters choose the
 * current cell, which setText writes and Text reads, while TextMatrix reads any cell directly. The
 * grid's row n shows as the view's table row n-1, as the selection and click checks show, and row
 * 0 holds the header text. Highlighting only decides whether the view shows a selection; Row,
 * RowSel and ColSel move either way.
 */
#include "TestSupport.h"

#include "platform/qt/TableGrid.h"

#include <QFont>
#include <QImage>
#include <QStyledItemDelegate>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(TableGrid, RowsColsTextAndHeaderRow) {
    TableGrid g;
    g.setRows(2);
    g.setCols(3);
    g.setRow(0);
    g.setCol(1);
    g.setText(QStringLiteral("Head"));
    g.setRow(1);
    g.setCol(2);
    g.setText(QStringLiteral("cell"));
    EXPECT_EQ(g.Rows(), 2);
    EXPECT_EQ(g.TextMatrix(0, 1), QStringLiteral("Head"));
    EXPECT_EQ(g.Text(), QStringLiteral("cell"));
    g.setRows(4); // added rows are empty, old ones keep their text
    EXPECT_EQ(g.TextMatrix(3, 2), QString());
    EXPECT_EQ(g.TextMatrix(1, 2), QStringLiteral("cell"));
    g.setRows(2);
    EXPECT_EQ(g.Rows(), 2);
    EXPECT_EQ(g.TextMatrix(1, 2), QStringLiteral("cell"));
}

TEST(TableGrid, WidthsInTwipsAndSelectionShownOnlyWithHighLight) {
    TableGrid g;
    g.setCols(6);
    g.setRows(30);
    g.setColWidth(1, 2625);
    EXPECT_EQ(g.ColWidth(1), 2625); // 175 pixels
    g.resize(400, 120);
    g.show();
    // With highlighting off, the row and column selection setters still run, but nothing is
    // selected in the view.
    g.setHighLight(0);
    g.setRow(5);
    g.setCol(0);
    g.setColSel(5);
    EXPECT_TRUE(g.selectedItems().isEmpty());
    g.setHighLight(1);
    g.setRowSel(5);
    EXPECT_FALSE(g.selectedRanges().isEmpty());
    // Grid row 5 appears as table row 4.
    EXPECT_EQ(g.selectedRanges().first().topRow(), 4);
    // With 30 rows in a view 120 pixels high, row 25 starts out of sight until setTopRow scrolls
    // it to the top.
    EXPECT_FALSE(g.RowIsVisible(25));
    g.setTopRow(25);
    EXPECT_TRUE(g.RowIsVisible(25));
    EXPECT_EQ(g.TopRow(), 25);
}

TEST(TableGrid, AClickMovesTheCurrentRowButShowsNoSelectionWithoutHighLight) {
    TableGrid g;
    g.setCols(3);
    g.setRows(5);
    g.setSelectionMode(1);
    g.resize(300, 200);
    g.show();
    const auto clickRow = [&g](int tableRow) {
        // Clicks the centre of column 1 in the given table row, so a click on table row 2 lands on
        // grid row 3.
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {},
                          g.visualRect(g.model()->index(tableRow, 1)).center());
    };
    g.setHighLight(0);
    clickRow(2);
    EXPECT_EQ(g.Row(), 3);
    EXPECT_EQ(g.RowSel(), 3);
    // Under selection mode 1, ColSel ends at 2, the last of the three columns, not at the clicked
    // column 1.
    EXPECT_EQ(g.ColSel(), 2);
    EXPECT_FALSE(g.selectionModel()->hasSelection());
    g.setHighLight(1); // shown again once highlighting is on, and clicks select
    EXPECT_EQ(g.selectedRanges().size(), 1);
    EXPECT_EQ(g.selectedRanges().first().topRow(), 2);
    // With highlighting on, the new click replaces the earlier range instead of adding a second
    // one.
    clickRow(0);
    EXPECT_EQ(g.Row(), 1);
    ASSERT_EQ(g.selectedRanges().size(), 1);
    EXPECT_EQ(g.selectedRanges().first().topRow(), 0);
}

// The row of a number is what a walk from the top would find, whatever was
// written, overwritten or cut off since.
TEST(TableGrid, RowOfNumberAgreesWithAWalkOverTheGrid) {
    TableGrid g;
    g.setCols(2);
    auto write = [&](int row, const QString& text) {
        g.setRow(row);
        g.setCol(0);
        g.setText(text);
    };
    // Gives the first row from 1 up whose column-0 cell parses to n, or -1 when no row does, so
    // the header row never matches.
    auto walk = [&](int n) {
        for (int r = 1; r < g.Rows(); ++r)
            if (Grid::CellNumber(g.TextMatrix(r, 0)) == n) return r;
        return -1;
    };
    auto agree = [&](const char* step) {
        for (int n : {1, 2, 3, 7, 40, 41, 99, 500})
            EXPECT_EQ(g.RowOfNumber(n), walk(n)) << step << ", number " << n;
    };
    // Rows 1 to 50 hold their own numbers padded with spaces, and row 0 stays empty.
    g.setRows(51);
    for (int r = 1; r <= 50; ++r)
        write(r, QStringLiteral(" %1 ").arg(r));
    agree("filled");
    // After these two writes 7 and 3 have no row, 99 is at row 7, and 40 is at row 3 rather than
    // row 40, because the walk takes the first match.
    write(7, QStringLiteral("99"));
    write(3, QStringLiteral("40"));
    agree("overwritten");
    // Rows 30 to 50 go, so 41 now has no row while 40 stays at row 3.
    g.setRows(30);
    agree("cut off");
    g.setRows(2); // refilled in another order
    // Growing one row at a time, row r gets 46 - r, so 1 lands at row 45 and 40 at row 6, the
    // reverse of the first fill.
    for (int r = 1; r <= 45; ++r) {
        if (r > 1) g.setRows(r + 1);
        write(r, QString::number(46 - r));
    }
    agree("refilled");
    g.setCol(1); // other columns do not count
    g.setRow(4);
    g.setText(QStringLiteral("500"));
    agree("other column");
}

// Cells keep their shaped texts between paints; the grid must still look
// exactly as the style's own delegate paints it: alignments, elided texts,
// the highlighted row, empty cells, a text that changes.
TEST(TableGrid, CellsLookAsTheStylesOwnDelegatePaintsThem) {
    TableGrid g;
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    g.setFont(font);
    g.setCols(4);
    g.setRows(6);
    for (int c = 0; c < 4; ++c) {
        g.setColAlignment(c, c == 1 ? Grid::AlignLeftTop : Grid::AlignCenter);
        // Widths are in twips; at the 2625-to-175 ratio of the earlier test these are 80 and 60
        // pixels.
        g.setColWidth(c, c == 1 ? 1200 : 900);
    }
    const QString texts[] = {QStringLiteral("1"),
                             QStringLiteral("A rather long description cut off"),
                             QStringLiteral("PING"),
                             QStringLiteral("12/14/2026 07:05 PM"),
                             QString(),
                             QStringLiteral("Up")};
    for (int r = 1; r < 6; ++r)
        for (int c = 0; c < 4; ++c) {
            g.setRow(r);
            g.setCol(c);
            // Texts rotate by (r + c) % 6, so row 1 column 3 gets the empty text and row 4 column
            // 3 gets the long description, the cell that is later changed to Down.
            g.setText(texts[(r + c) % 6]);
        }
    g.resize(320, 140);
    g.show();
    g.setHighLight(1);
    g.setRow(2);
    g.setColSel(3);
    // Grabs the grid with its own delegate, then again with a plain QStyledItemDelegate, and
    // requires identical pixels. The grid's delegate is put back before the local one is
    // destroyed, because otherwise the view would keep pointing at it.
    const auto both = [&](const char* step) {
        const QImage fast = g.grab().toImage();
        QAbstractItemDelegate* ours = g.itemDelegate();
        QStyledItemDelegate plain;
        g.setItemDelegate(&plain);
        const QImage reference = g.grab().toImage();
        g.setItemDelegate(ours);
        EXPECT_TRUE(fast == reference) << step;
    };
    both("first paint");
    // The second call paints again over texts the first call already shaped.
    both("kept layouts");
    g.setRow(4);
    g.setCol(3);
    g.setText(QStringLiteral("Down"));
    g.setHighLight(0);
    both("text changed, no highlight");
}

} // namespace
