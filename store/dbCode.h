#pragma once

#include <QString>
#include <memory>

#include "store/Database.h"

struct GlobalVars;
class TableCursor;

class OncePerHour;

// Opens the file named by DatabaseName, checks and upgrades its version and
// opens the long-lived cursors. The outcome is g.DBOpen; every step logs.
// With failuresSaid, a failure is said only when it was not within the hour
// (a load tried again each minute); sayLoaded: the line of a success.
// memoryKey: what the failure is about, beside its lines (the file's turn).
void OpenDB(GlobalVars& g, OncePerHour* failuresSaid = nullptr, bool sayLoaded = true,
            const QString& memoryKey = {});
// True when the version was read (and the upgrades have run).
bool CheckDBVersion(GlobalVars& g, Database& db);
// Each upgrade is all-or-nothing: on failure the file keeps its old version
// and shape, and the error propagates.
void ConvertDBToVersion3(GlobalVars& g, Database& db);
void ConvertDBToVersion4(GlobalVars& g, Database& db);

std::unique_ptr<TableCursor> OpenEntityTable(Database& db);
std::unique_ptr<TableCursor> OpenPersonsTable(Database& db);
std::unique_ptr<TableCursor> OpenNotifyTable(Database& db);
std::unique_ptr<TableCursor> OpenNotifyMapTable(Database& db);

// Closes the four data cursors and the database; clears DBOpen. A file that
// is no longer the one at the path keeps what was committed to it, unless it
// was emptied or written over (look: what the last look at it saw). What the
// close leaves behind is kept in g.dbLeft until it can be settled. aside:
// where the close moved a log that belonged to no file, if it did.
Database::LetGo CloseDatabase(GlobalVars& g, const FileLook* look = nullptr, QString* aside = nullptr);
// Settles what earlier closes (and an earlier run, by its note beside the
// path) left behind as far as it can be now, saying each log moved aside; the
// reason why the file at path cannot be loaded yet, or empty.
QString SettleLeftFiles(GlobalVars& g, const QString& path);
// At the end of the run: what is still left is waited for once more, then
// said in the message log and on standard error.
void FinishLeftFiles(GlobalVars& g);

// "PING", "HTTP", ... "SERVICE"; "invalid" for any other code.
QString CheckTypeName(int code);
