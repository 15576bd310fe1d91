#pragma once

#include <QString>

class Database;

// Whether SQLite finds the table (with its indexes) damaged: PRAGMA
// quick_check on that table alone. It reads the whole table, so ask only when
// rows read do not fit together. Any other failure of SQLite while it checks
// is thrown as DbError.
bool TableDamaged(Database& db, const QString& table);
