/*
 * Opens the main database into the shared GlobalVars, checks and raises its stored format version,
 * and opens cursors in key order on four of its tables; it also closes it and tends files that
 * earlier closes let go of. OpenDB keeps the order that matters: close whatever was open, settle
 * left files for the same path, open the file, read and upgrade the version through tblGlobals,
 * then open the keyed cursors and only then set DBOpen. Every failure is reported as message lines
 * through FailureLines. CloseDatabase drops every cursor before closing the database, and keeps
 * whatever the close leaves behind in dbLeft for SettleLeftFiles and FinishLeftFiles.
 */
#include "store/dbCode.h"

#include "platform/Clock.h"
#include "store/DbError.h"
#include "store/GlobalVars.h"
#include "store/Schema.h"

#include <algorithm>
#include <cstdio>

QDateTime GlobalVars::Now() const {
    return clock.now();
}

namespace {

// setIndex throws DbError when the table has no index of that name, so a table without PrimaryKey
// fails to open here.
std::unique_ptr<TableCursor> openKeyed(Database& db, const QString& table) {
    auto rs = db.openTable(table);
    rs->setIndex(QStringLiteral("PrimaryKey"));
    return rs;
}

// Adds each field the schema lists for that version; it runs inside the caller's transaction.
void addUpgradeFields(Database& db, int version) {
    for (const Schema::UpgradeField& u : Schema::UpgradeFields(version))
        db.addField(u.table, u.field);
}

// The lines of a failure to load, said together; with a memory, only when
// that failure was not said within the hour.
struct FailureLines {
    GlobalVars& g;
    OncePerHour* said = nullptr;
    QString about;
    void operator()(const QStringList& lines) const {
        // The memory is keyed by `about` followed by every line joined with newlines, so the same
        // failure under another key, or with other lines, is said again at once.
        if (said && !said->first(about + lines.join(QLatin1Char('\n')), g.Now())) return;
        for (const QString& l : lines)
            g.ShowMessage(l);
    }
};

// Reads dbVersion from the first record of tblGlobals and keeps that cursor in rsGlobals for the
// upgrades. A null, a non-number or a value outside qint16's range is reported as a wrong format:
// " 4 " trims to 4 and passes, "4a" fails.
bool checkVersion(GlobalVars& g, Database& db, const FailureLines& fail) {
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
        // No cursor is kept on a file whose version could not be read.
        g.rsGlobals.reset();
        QStringList lines{QStringLiteral("DB: Incorrect database format.")};
        // A file that fails to be read is damaged rather than of another shape.
        if (e.fileFault()) lines << QStringLiteral("DB: %1: %2").arg(db.path(), e.message());
        fail(lines);
        return false;
    }
    // The upgrades run outside the try, so their DbError reaches the caller. A version 2 file is
    // raised to 3 and then to 4, in two transactions.
    if (g.dbVersion < 3) ConvertDBToVersion3(g, db);
    if (g.dbVersion < 4) ConvertDBToVersion4(g, db);
    return true;
}

void storeVersion(GlobalVars& g, int version) {
    // Expects rsGlobals open on a table with a record; moveFirst throws DbError on an empty table.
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
    // Only codes 0 to 8 index the names table.
    if (code < 0 || code > 8) return QStringLiteral("invalid");
    return QString::fromLatin1(names[code]);
}

Database::LetGo CloseDatabase(GlobalVars& g, const FileLook* look, QString* aside) {
    // Every cursor is dropped before the database is closed below.
    g.rsNotify.reset();
    g.rsNotifyMap.reset();
    g.rsEntity.reset();
    g.rsPersons.reset();
    g.rsGlobals.reset(); // its database goes with it
    Database::LetGo how = Database::LetGo::AsUsual;
    if (g.dbMain) {
        // Without a look from the caller, the file is looked at now.
        Database::Closed closed = g.dbMain->close(look ? *look : g.dbMain->lookAtFile(), g.Now());
        how = closed.how;
        if (aside) *aside = closed.aside;
        // A file the close let go of is kept, to be settled later by SettleLeftFiles.
        if (closed.left) g.dbLeft.push_back(std::move(closed.left));
        g.dbMain.reset();
    }
    g.DBOpen = false;
    return how;
}

// Returns why the path cannot be opened yet, or an empty string. Each left file is settled against
// the open database's log; settled ones are removed, any aside line is shown as it comes, and the
// first reason from keepsFrom wins.
QString SettleLeftFiles(GlobalVars& g, const QString& path) {
    auto& left = g.dbLeft;
    // What an earlier run left beside the path, unless this run knows it already.
    if (std::unique_ptr<LeftFile> noted = g.dbMain ? nullptr : LeftFile::fromNote(path)) {
        const bool known = std::any_of(left.begin(), left.end(),
                                       [&](const auto& l) { return l->dbName() == noted->dbName(); });
        if (!known) left.push_back(std::move(noted));
    }
    std::vector<const LogFiles*> own;
    if (g.dbMain) own.push_back(&g.dbMain->log());
    const QDateTime now = g.Now();
    left.erase(std::remove_if(left.begin(), left.end(),
                              [&](const auto& l) {
                                  const bool done = l->settle(now, own);
                                  if (const QString line = l->takeAsideLine(); !line.isEmpty())
                                      g.ShowMessage(line);
                                  return done;
                              }),
               left.end());
    for (const auto& l : left)
        if (QString why = l->keepsFrom(path); !why.isEmpty()) return why;
    return {};
}

void FinishLeftFiles(GlobalVars& g) {
    const QDateTime now = g.Now();
    for (const auto& l : g.dbLeft) {
        // At exit each left file's last line is shown and also written to stderr; then the list is
        // emptied.
        const QString line = l->atExit(now);
        if (line.isEmpty()) continue;
        g.ShowMessage(line);
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
    g.dbLeft.clear();
}

void ConvertDBToVersion3(GlobalVars& g, Database& db) {
    g.ShowMessage(QStringLiteral("DB: Converting database to version 3..."));
    // The new fields and the version write share one transaction, and dbVersion changes only after
    // the commit, so a throw leaves it as it was read.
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
    // With no memory, each failure is shown every time.
    return checkVersion(g, db, FailureLines{g, nullptr, {}});
}

void OpenDB(GlobalVars& g, OncePerHour* failuresSaid, bool sayLoaded, const QString& memoryKey) {
    const FailureLines fail{g, failuresSaid, memoryKey};
    // A new attempt replaces whatever an earlier one left behind.
    CloseDatabase(g);
    // A failure before the version is read leaves it at 0.
    g.dbVersion = 0;
    // SQLite would read the log of a file let go of as this file's own.
    if (const QString why = SettleLeftFiles(g, g.settings.DatabaseName); !why.isEmpty()) {
        fail({QStringLiteral("DB: Unable to load database."),
              QStringLiteral("DB: %1: %2").arg(g.settings.DatabaseName, why)});
        return;
    }
    try {
        g.dbMain = Database::open(g.settings.DatabaseName);
    } catch (const DbError& e) {
        // The path and the reason.
        fail({QStringLiteral("DB: Unable to load database."), QStringLiteral("DB: ") + e.message()});
        return;
    }
    try {
        // checkVersion has already reported its own failure; the catch below covers upgrades and
        // opening the four tables.
        if (!checkVersion(g, *g.dbMain, fail)) return;
        g.rsEntity = OpenEntityTable(*g.dbMain);
        g.rsPersons = OpenPersonsTable(*g.dbMain);
        g.rsNotify = OpenNotifyTable(*g.dbMain);
        g.rsNotifyMap = OpenNotifyMapTable(*g.dbMain);
    } catch (const DbError& e) {
        // An upgrade step has rolled back; the file is as it was before it.
        fail({QStringLiteral("DB: Unable to open database: ") + e.message()});
        g.rsEntity.reset();
        g.rsPersons.reset();
        g.rsNotify.reset();
        g.rsNotifyMap.reset();
        g.dbVersion = 0; // nothing usable was opened
        return;
    }
    // DBOpen is set only once every cursor is open.
    g.DBOpen = true;
    if (sayLoaded)
        g.ShowMessage(QStringLiteral("DB: Version ") + QString::number(g.dbVersion) +
                      QStringLiteral(" database loaded."));
    // A file refused WAL mode stays in use; only a warning is shown.
    if (const QString why = g.dbMain->walRefused(); !why.isEmpty())
        g.ShowMessage(
            QStringLiteral("DB: %1 could not be put in WAL mode (%2): until it is, a power cut while "
                           "it is written may damage it; it is tried again at each scan.")
                .arg(g.settings.DatabaseName, why));
}
