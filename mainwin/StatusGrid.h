#pragma once

#include <QString>

struct GlobalVars;
class Grid;
class MainView;

// The status grid of the main window: one header row and one row per system.
// The scan engine writes single rows through the cell helpers; the caller
// chooses the row first (grid.setRow), the helpers choose the column.

// The empty grid with its six headers and set-up widths.
void InitEntityGrid(MainView& v);
// Refills every row from tblEntity in key order; any error ends the refill
// quietly (the rows written so far stay). Leaves rsEntity past its last record.
void FillEntityGrid(GlobalVars& g, MainView& v);

// Makes row 0 and the column current, writes the caption, sets the column's
// width (twips) and cell alignment, and centres its header.
void SetColumnHeader(Grid& grid, int col, const QString& caption, int width, int alignment);
// Makes row 0 and the column current and sets its width (twips).
void SetGridColumnWidth(Grid& grid, int col, int width);

// Write into column col of the grid's current row.
void SetCellText(MainView& v, int col, const QString& text);
// The field of the current rsEntity record; Null as empty text.
void SetCellFromField(GlobalVars& g, MainView& v, int col, const QString& fieldName);
// As SetCellFromField; a date is written "mm/dd/yyyy hh:mm AMPM".
void SetCellFromDateField(GlobalVars& g, MainView& v, int col, const QString& fieldName);

// The layout's column widths (twips) for a grid of the given size.
struct GridColumnWidths {
    int allowance;   // A: room for a vertical scroll bar
    int standard;    // S: columns 2, 3 and 5
    int description; // D: column 1
};
GridColumnWidths LayoutColumnWidths(double gridWidth, double gridHeight, int headerRowHeight, int rows);
// Applies those widths when the grid has its six columns; paints once.
void SetLayoutColumnWidths(Grid& grid);
