/*
 * Writes one grid cell from a cursor field. Both writers select the column and set the text on the
 * grid's current row, sharing cellText for the conversion to text.
 */
#include "engine/EngineGridCells.h"

#include "platform/Grid.h"
#include "platform/RegionalText.h"
#include "store/TableCursor.h"

namespace EngineGridCells {

namespace {
// A null value becomes empty text, a Bool becomes "True" or "False", and a date uses GeneralDate.
// Anything else uses QVariant's own text.
QString cellText(const QVariant& v) {
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime: return Regional::GeneralDate(v.toDateTime());
    default: return v.toString();
    }
}
} // namespace

void SetCellFromField(Grid& grid, const TableCursor& rs, int col, const QString& field) {
    grid.setCol(col);
    grid.setText(cellText(rs.field(field)));
}

void SetCellFromDateField(Grid& grid, const TableCursor& rs, int col, const QString& field) {
    grid.setCol(col);
    const QVariant v = rs.field(field);
    grid.setText(v.typeId() == QMetaType::QDateTime ? Regional::FormatGridDate(v.toDateTime()) : cellText(v));
}

} // namespace EngineGridCells
