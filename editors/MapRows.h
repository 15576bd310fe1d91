#pragma once

#include <QString>
#include <QtGlobal>

class TableCursor;

// Deletes every row of the cursor's table whose field holds key. One walk
// notes the rows and then each is deleted through its bookmark, so the work
// stays linear however the rows lie (deleting during a walk from the first
// row again after each delete grows with the square of the table). Throws
// DbError on a failure, an empty table included (its first move fails); the
// rows found before a failing read are still deleted, and rows deleted before
// a failing delete stay deleted. Returns the number deleted.
int DeleteRowsWhere(TableCursor& rs, const QString& field, qint16 key);
