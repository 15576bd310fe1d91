/*
 * Finds the matching rows in one pass, noting each by bookmark, then deletes them one by one; a
 * read failure is held back and rethrown only after the rows found so far are gone.
 */
#include "editors/MapRows.h"

#include "store/DbError.h"
#include "store/FieldRead.h"
#include "store/TableCursor.h"

#include <QByteArray>
#include <optional>
#include <vector>

int DeleteRowsWhere(TableCursor& rs, const QString& field, qint16 key) {
    const int index = rs.fieldIndex(field);
    std::vector<QByteArray> rows;
    std::optional<DbError> failure;
    try {
        rs.moveFirst();
        while (!rs.eof()) {
            // int16 yields an optional, and an empty one never equals key, so rows whose field is
            // null are kept.
            if (FieldRead::int16(rs.field(index)) == key) rows.push_back(rs.bookmark());
            rs.moveNext();
        }
    } catch (const DbError& e) {
        // The rows reached before the failure still go, as a walk would have deleted them.
        failure = e;
    }
    int deleted = 0;
    for (const QByteArray& row : rows) {
        rs.setBookmark(row);
        rs.deleteRecord();
        ++deleted;
    }
    if (failure) throw *failure;
    return deleted;
}
