#include "store/dbCode.h"

#include "platform/Clock.h"
#include "store/DbError.h"
#include "store/GlobalVars.h"
#include "store/Schema.h"

QDateTime GlobalVars::Now() const {
    return clock.now();
}

namespace {

std::unique_ptr<TableCursor> openKeyed(Database& db, const QString& table) {
    auto rs = db.openTable(table);
    rs->setIndex(QStringLiteral("PrimaryKey"));
    return rs;
}

void addUpgradeFields(Database& db, int version) {
    for (const Schema::UpgradeField& u : Schema::UpgradeFields(version))
        db.addField(u.table, u.field);
}

void storeVersion(GlobalVars& g, int version) {
    g.rsGlobals->moveFirst();
    g.rsGlobals->edit();
    g.rsGlobals->setField(QStringLiteral("dbVersion"), version);
    g.rsGlobals->update();
}

} // namespace

std::unique_ptr<TableCursor> OpenEntityTable(Database& db) {
    return openKeyed(db, QStringLiteral("tblEntity"));
}
std::unique_ptr<TableCursor> OpenPersonsTable(Database& db) {
    return openKeyed(db, QStringLiteral("tblPersons"));
}
std::unique_ptr<TableCursor> OpenNotifyTable(Database& db) {
    return openKeyed(db, QStringLiteral("tblNotify"));
}
std::unique_ptr<TableCursor> OpenNotifyMapTable(Database& db) {
    return openKeyed(db, QStringLiteral("tblNotifyMap"));
}

QString CheckTypeName(int code) {
    static const char* const names[] = {"PING",   "HTTP",  "SMTP",   "FILE",   "TEST",
                                        "UPDATE", "START", "TELNET", "SERVICE"};
    if (code < 0 || code > 8) return QStringLiteral("invalid");
    return QString::fromLatin1(names[code]);
}

void CloseDatabase(GlobalVars& g) {
    g.rsNotify.reset();
    g.rsNotifyMap.reset();
    g.rsEntity.reset();
    g.rsPersons.reset();
    g.rsGlobals.reset(); // its database goes with it
    g.dbMain.reset();
    g.DBOpen = false;
}

void ConvertDBToVersion3(GlobalVars& g, Database& db) {
    g.ShowMessage(QStringLiteral("DB: Converting database to version 3..."));
    Database::Transaction tx(db);
    g.rsGlobals.reset(); // the design of tblGlobals changes next
    addUpgradeFields(db, 3);
    g.rsGlobals = db.openTable(QStringLiteral("tblGlobals"));
    storeVersion(g, 3);
    tx.commit();
    g.dbVersion = 3;
}

void ConvertDBToVersion4(GlobalVars& g, Database& db) {
    g.ShowMessage(QStringLiteral("DB: Converting database to version 4..."));
    Database::Transaction tx(db);
    addUpgradeFields(db, 4);
    storeVersion(g, 4);
    tx.commit();
    g.dbVersion = 4;
}

bool CheckDBVersion(GlobalVars& g, Database& db) {
    try {
        g.rsGlobals = db.openTable(QStringLiteral("tblGlobals"));
        g.rsGlobals->moveFirst();
        const QVariant v = g.rsGlobals->field(QStringLiteral("dbVersion"));
        bool ok = false;
        const int version = v.isNull() ? 0 : v.toString().trimmed().toInt(&ok);
        if (v.isNull() || !ok || version < -32768 || version > 32767)
            throw DbError(QStringLiteral("bad version"));
        g.dbVersion = qint16(version);
    } catch (const DbError& e) {
        g.rsGlobals.reset();
        g.ShowMessage(QStringLiteral("DB: Incorrect database format."));
        // A file that fails to be read is damaged rather than of another shape.
        if (e.fileFault()) g.ShowMessage(QStringLiteral("DB: %1: %2").arg(db.path(), e.message()));
        return false;
    }
    if (g.dbVersion < 3) ConvertDBToVersion3(g, db);
    if (g.dbVersion < 4) ConvertDBToVersion4(g, db);
    return true;
}

void OpenDB(GlobalVars& g) {
    // A new attempt replaces whatever an earlier one left behind.
    CloseDatabase(g);
    g.dbVersion = 0;
    try {
        g.dbMain = Database::open(g.settings.DatabaseName);
    } catch (const DbError& e) {
        g.ShowMessage(QStringLiteral("DB: Unable to load database."));
        g.ShowMessage(QStringLiteral("DB: ") + e.message()); // the path and the reason
        return;
    }
    try {
        if (!CheckDBVersion(g, *g.dbMain)) return;
        g.rsEntity = OpenEntityTable(*g.dbMain);
        g.rsPersons = OpenPersonsTable(*g.dbMain);
        g.rsNotify = OpenNotifyTable(*g.dbMain);
        g.rsNotifyMap = OpenNotifyMapTable(*g.dbMain);
    } catch (const DbError& e) {
        // An upgrade step has rolled back; the file is as it was before it.
        g.ShowMessage(QStringLiteral("DB: Unable to open database: ") + e.message());
        g.rsEntity.reset();
        g.rsPersons.reset();
        g.rsNotify.reset();
        g.rsNotifyMap.reset();
        g.dbVersion = 0; // nothing usable was opened
        return;
    }
    g.DBOpen = true;
    g.ShowMessage(QStringLiteral("DB: Version ") + QString::number(g.dbVersion) +
                  QStringLiteral(" database loaded."));
}
