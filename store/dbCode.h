#pragma once

#include <QString>
#include <memory>

struct GlobalVars;
class Database;
class TableCursor;

class OncePerHour;

// Opens the file named by DatabaseName, checks and upgrades its version and
// opens the long-lived cursors. The outcome is g.DBOpen; every step logs.
// With failuresSaid, a failure is said only when it was not within the hour
// (a load tried again each minute); sayLoaded: the line of a success.
void OpenDB(GlobalVars& g, OncePerHour* failuresSaid = nullptr, bool sayLoaded = true);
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
// is no longer the one at the path gets nothing more written into it.
void CloseDatabase(GlobalVars& g);

// "PING", "HTTP", ... "SERVICE"; "invalid" for any other code.
QString CheckTypeName(int code);
