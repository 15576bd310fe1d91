#pragma once

#include <QString>

class Grid;
class TableCursor;

// The two cell writes the recording needs, against the abstract grid: the
// grid's current row, column col, from a field of the cursor's current record.
// The main window has the same helpers; these stand in for them here.
namespace EngineGridCells {

// Null as empty text.
void SetCellFromField(Grid& grid, const TableCursor& rs, int col, const QString& field);
// As SetCellFromField, but a date as "mm/dd/yyyy hh:mm AMPM".
void SetCellFromDateField(Grid& grid, const TableCursor& rs, int col, const QString& field);

} // namespace EngineGridCells
