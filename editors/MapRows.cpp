#include "editors/MapRows.h"

#include "store/FieldRead.h"
#include "store/TableCursor.h"

#include <QByteArray>
#include <vector>

int DeleteRowsWhere(TableCursor& rs, const QString& field, qint16 key) {
    const int index = rs.fieldIndex(field);
    std::vector<QByteArray> rows;
    rs.moveFirst();
    while (!rs.eof()) {
        if (FieldRead::int16(rs.field(index)) == key) rows.push_back(rs.bookmark());
        rs.moveNext();
    }
    int deleted = 0;
    for (const QByteArray& row : rows) {
        rs.setBookmark(row);
        rs.deleteRecord();
        ++deleted;
    }
    return deleted;
}
