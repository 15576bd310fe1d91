/*
 * Builds and fills the main window's status grid and sizes its columns. InitEntityGrid writes the
 * six headers from kColumns. FillEntityGrid walks g.rsEntity from its first record and writes one
 * grid row per record through the cell helpers, which write into the grid's current row at the
 * column they select. fieldText turns each field into cell text. LayoutColumnWidths derives the
 * widths from the grid's size, and SetLayoutColumnWidths applies them with redraw off.
 */
#include "mainwin/StatusGrid.h"

#include "mainwin/MainView.h"
#include "platform/Grid.h"
#include "platform/RegionalText.h"
#include "store/DbError.h"
#include "store/GlobalVars.h"
#include "store/dbCode.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCols = 6;

// One entry per grid column; the table's order is the column order, and the entry's index is the
// column number.
struct Column {
    const char* caption;
    int width; // at set-up, twips
    int alignment;
};
const Column kColumns[kCols] = {
    {"ID", 500, Grid::AlignCenter},          {"Description", 2620, Grid::AlignLeftTop},
    {"Type", 1057, Grid::AlignCenter},       {"Status", 1000, Grid::AlignCenter},
    {"Next Check", 1800, Grid::AlignCenter}, {"Last Status", 1000, Grid::AlignCenter},
};

// Null or invalid gives empty text, a boolean gives "True" or "False", a date-time gives the
// regional general date, and anything else gives its own string form.
QString fieldText(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return Regional::GeneralDate(v.toDateTime());
    default:
        return v.toString();
    }
}

// Throws DbError when no cursor is open; inside FillEntityGrid the catch then ends the refill.
QVariant currentField(GlobalVars& g, const QString& fieldName) {
    if (!g.rsEntity) throw DbError(QStringLiteral("Object variable not set."));
    return g.rsEntity->field(fieldName);
}

// std::nearbyint rounds in the current rounding mode, by default to the nearest even on a tie:
// 829.5 gives 830, 2.5 gives 2, 3.5 gives 4.
int roundHalfEven(double d) {
    return int(std::nearbyint(d));
}

} // namespace

// Leaves row 0 and this column current afterwards; callers that write data must choose their row
// again.
void SetColumnHeader(Grid& grid, int col, const QString& caption, int width, int alignment) {
    grid.setCol(col);
    grid.setRow(0);
    grid.setText(caption);
    grid.setColWidth(col, width);
    grid.setColAlignment(col, alignment);
    grid.setFixedAlignment(col, Grid::AlignCenter);
}

void SetGridColumnWidth(Grid& grid, int col, int width) {
    grid.setCol(col);
    grid.setRow(0);
    grid.setColWidth(col, width);
}

void SetCellText(MainView& v, int col, const QString& text) {
    Grid& grid = v.grdInfo();
    grid.setCol(col);
    grid.setText(text);
}

void SetCellFromField(GlobalVars& g, MainView& v, int col, const QString& fieldName) {
    SetCellText(v, col, fieldText(currentField(g, fieldName)));
}

// Only a date-time with a valid date uses the grid date format; Null or any other type falls back
// to fieldText, so Null becomes empty text.
void SetCellFromDateField(GlobalVars& g, MainView& v, int col, const QString& fieldName) {
    const QVariant value = currentField(g, fieldName);
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().date().isValid())
        SetCellText(v, col, Regional::FormatGridDate(value.toDateTime()));
    else
        SetCellText(v, col, fieldText(value));
}

// Row 0 is the fixed header and row 1 a blank data row. The selection-mode and highlight values
// are passed to Grid as they are.
void InitEntityGrid(MainView& v) {
    Grid& grid = v.grdInfo();
    grid.setRows(2);
    grid.setCols(kCols);
    grid.setFixedRows(1);
    grid.setFixedCols(0);
    grid.setSelectionMode(1);
    grid.setHighLight(0);
    for (int c = 0; c < kCols; ++c)
        SetColumnHeader(grid, c, QString::fromLatin1(kColumns[c].caption), kColumns[c].width,
                        kColumns[c].alignment);
}

void FillEntityGrid(GlobalVars& g, MainView& v) {
    v.setProgressRange(0, 1);
    v.setProgressValue(0);
    Grid& grid = v.grdInfo();
    try {
        // Back to header plus one row, so a refill never keeps rows left from a longer earlier
        // table.
        grid.setRows(2);
        // No database (one that was let go of) shows no system, as an empty table.
        if (!g.rsEntity || g.rsEntity->recordCount() == 0) {
            grid.setRow(1);
            for (int c = 0; c < kCols; ++c)
                SetCellText(v, c, QString());
            return;
        }
        TableCursor& rs = *g.rsEntity;
        rs.moveFirst();
        while (!rs.eof()) {
            // The last row is always the one being written; a row is added only after a record
            // that has a successor, so the grid ends with one row per record plus the header.
            grid.setRow(grid.Rows() - 1);
            SetCellFromField(g, v, 0, QStringLiteral("EntityID"));
            SetCellFromField(g, v, 1, QStringLiteral("EntityName"));
            const QVariant type = rs.field(QStringLiteral("CheckType"));
            bool ok = false;
            // Null yields 0 but leaves ok false, so a Null type throws just like non-numeric text
            // or a value outside the 16-bit range: "3" passes, while "" and Null both end the
            // refill.
            const int checkType = type.isNull() ? 0 : type.toString().toInt(&ok);
            if (!ok || checkType < -32768 || checkType > 32767)
                throw DbError(QStringLiteral("Invalid use of Null."));
            const QVariant disabled = rs.field(QStringLiteral("IsDisabled"));
            // A disabled system shows fixed texts in columns 2 to 4 instead of its type name,
            // state and next check; column 5 is written either way.
            if (!disabled.isNull() && disabled.toBool()) {
                SetCellText(v, 2, QStringLiteral("Disabled"));
                SetCellText(v, 3, QStringLiteral("?"));
                SetCellText(v, 4, QStringLiteral("never"));
            } else {
                SetCellText(v, 2, CheckTypeName(checkType));
                SetCellFromField(g, v, 3, QStringLiteral("CurrentState"));
                SetCellFromDateField(g, v, 4, QStringLiteral("NextCheck"));
            }
            SetCellFromField(g, v, 5, QStringLiteral("LastState"));
            rs.moveNext();
            if (!rs.eof()) grid.setRows(grid.Rows() + 1);
        }
        // The maximum is the number of data rows: 5 records give 6 rows and a range of 0 to 5. The
        // value is not changed here.
        v.setProgressRange(0, grid.Rows() - 1);
    } catch (const DbError&) {
        // Ends quietly: the rows written so far stay, the progress bar keeps maximum 1.
    }
}

// Example: width 8295, height 2415, row-0 height 240, 6 rows: 240×6+68 = 1508 fits, so allowance
// is 100; standard is max(830, 900) = 900; description is max(8295−400−1800−2700−100, 1000) =
// 3295.
GridColumnWidths LayoutColumnWidths(double gridWidth, double gridHeight, int headerRowHeight, int rows) {
    GridColumnWidths w{};
    const qint32 allRows = qint32(headerRowHeight) * qint32(rows) + 68;
    w.allowance = gridHeight < allRows ? 320 : 100;
    w.standard = std::max(roundHalfEven(gridWidth * 0.1), 900);
    w.description = std::max(roundHalfEven(gridWidth - 400 - 1800 - 3.0 * w.standard - w.allowance), 1000);
    return w;
}

// Columns 0 and 4 get the same 400 and 1800 that LayoutColumnWidths subtracts, so the six widths
// plus the allowance add up to the grid width unless a minimum applies.
void SetLayoutColumnWidths(Grid& grid) {
    if (grid.Cols() != kCols) return;
    const GridColumnWidths w =
        LayoutColumnWidths(grid.Width(), grid.Height(), grid.RowHeight(0), grid.Rows());
    grid.setRedraw(false);
    SetGridColumnWidth(grid, 0, 400);
    SetGridColumnWidth(grid, 1, w.description);
    SetGridColumnWidth(grid, 2, w.standard);
    SetGridColumnWidth(grid, 3, w.standard);
    SetGridColumnWidth(grid, 4, 1800);
    SetGridColumnWidth(grid, 5, w.standard);
    grid.setRedraw(true);
}
