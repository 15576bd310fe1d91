/*
 * Asks SQLite whether one table, with its indexes, is damaged. A single "ok" row means sound,
 * while any other row, a missing text or a corruption error means damaged.
 */
#include "store/TableCheck.h"

#include "store/Database.h"

#include <memory>
#include <sqlite3.h>

bool TableDamaged(Database& db, const QString& table) {
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(
        db.prepare(QStringLiteral("PRAGMA quick_check(\"%1\")").arg(quoted)), sqlite3_finalize);
    // One row "ok" for a sound table, else one row per fault found.
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
        return !text || qstrcmp(text, "ok") != 0;
    }
    if (rc == SQLITE_DONE) return false;
    if ((rc & 0xff) == SQLITE_CORRUPT) return true;
    db.fail(QStringLiteral("Cannot check %1").arg(table));
}
