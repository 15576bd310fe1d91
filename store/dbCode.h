#pragma once

#include <QString>
#include <memory>

struct GlobalVars;
class Database;
class TableCursor;

// Opens the file named by DatabaseName, checks and upgrades its version and
// opens the long-lived cursors. The outcome is g.DBOpen; every step logs.
void OpenDB(GlobalVars& g);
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

// Closes the four data cursors and the database; clears DBOpen.
void CloseDatabase(GlobalVars& g);

// "PING", "HTTP", ... "SERVICE"; "invalid" for any other code.
QString CheckTypeName(int code);
