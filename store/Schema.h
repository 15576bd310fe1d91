#pragma once

#include "store/FieldCatalog.h"

#include <vector>

class Database;

namespace Schema {

inline constexpr int kCurrentVersion = 4;

// The five tables as a database of the given version (2, 3 or 4) holds them.
std::vector<TableDef> TablesForVersion(int version);

// The fields an upgrade adds, in the order it adds them, with their table.
struct UpgradeField {
    QString table;
    FieldDef field;
};
std::vector<UpgradeField> UpgradeFields(int toVersion);

// Makes a new database file with the tables, the "PrimaryKey" indexes and one
// settings row holding the settings' defaults. Fails when the file exists.
void CreateDatabaseFile(const QString& path, int version = kCurrentVersion);

} // namespace Schema
