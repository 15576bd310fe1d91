/*
 * Describes the five tables a database holds at each version and builds a new database file from
 * that description. TablesForVersion starts from the version-2 layout. For every version from 3 up
 * to the one asked for, it appends the fields UpgradeFields lists for that step to their tables,
 * so a table's field order is its base fields followed by each upgrade's fields in version order.
 * CreateDatabaseFile checks the version, then creates each table and its key index inside one
 * transaction. It then writes the single settings row with the defaults, setting only the fields
 * that version has.
 */
#include "store/Schema.h"

#include "store/Database.h"
#include "store/DbError.h"
#include "store/TableCursor.h"

namespace Schema {
namespace {

using FT = FieldType;

// Short builders that keep the long field lists below readable; each forwards its arguments to
// FieldDef unchanged.
FieldDef key(const QString& n) {
    return FieldDef::of(n, FT::Key);
}
// A text field of the given size, with an optional default value d, which is null when left out.
FieldDef txt(const QString& n, int size, QVariant d = {}) {
    return FieldDef::text(n, size, std::move(d));
}
FieldDef of(const QString& n, FT t, QVariant d = {}) {
    return FieldDef::of(n, t, std::move(d));
}

} // namespace

// Only the steps to 3 and to 4 add fields; any other number, 2 included, gives an empty list, so
// the upgrade loop in TablesForVersion adds nothing for it.
std::vector<UpgradeField> UpgradeFields(int toVersion) {
    // The values given are the fields' defaults; LastTimeDown has none and so stays null.
    if (toVersion == 3)
        return {
            {QStringLiteral("tblGlobals"), txt(QStringLiteral("LogPath"), 100, QString())},
            {QStringLiteral("tblGlobals"), txt(QStringLiteral("LogPeriod"), 10, QStringLiteral("Daily"))},
            {QStringLiteral("tblEntity"), of(QStringLiteral("ExtendedLog"), FT::Boolean, false)},
            {QStringLiteral("tblEntity"), of(QStringLiteral("MinutesDown"), FT::Int16, 0)},
            {QStringLiteral("tblEntity"), of(QStringLiteral("LastTimeDown"), FT::DateTime)},
        };
    // Each step lists only what it adds, so a version-4 layout needs the step-3 list as well.
    if (toVersion == 4)
        return {
            {QStringLiteral("tblPersons"), txt(QStringLiteral("SMSAddress"), 50, QString())},
            {QStringLiteral("tblPersons"), txt(QStringLiteral("SMSType"), 1, QString())},
            {QStringLiteral("tblEntity"),
             txt(QStringLiteral("Message"), 160, QStringLiteral("%system% - state changed to %state%"))},
        };
    return {};
}

// Each TableDef is given as name, fields, index names, the key field's position (0 here, -1 when
// the table has no key), a flag and an empty last part. CreateDatabaseFile reads the position to
// pick the indexed column.
std::vector<TableDef> TablesForVersion(int version) {
    // The key field comes first, matching the position 0 given below.
    TableDef entity{QStringLiteral("tblEntity"),
                    {key(QStringLiteral("EntityID")),
                     txt(QStringLiteral("EntityName"), 50),
                     of(QStringLiteral("CheckType"), FT::Int16),
                     txt(QStringLiteral("CheckData"), 80),
                     txt(QStringLiteral("CmdFile"), 80),
                     of(QStringLiteral("IsDisabled"), FT::Boolean),
                     txt(QStringLiteral("CurrentState"), 10),
                     txt(QStringLiteral("LastState"), 10),
                     of(QStringLiteral("LastCheck"), FT::DateTime),
                     of(QStringLiteral("NextCheck"), FT::DateTime),
                     of(QStringLiteral("Hourly"), FT::Boolean),
                     of(QStringLiteral("Daily"), FT::Boolean),
                     txt(QStringLiteral("DailyTime"), 10),
                     of(QStringLiteral("Periodically"), FT::Boolean),
                     of(QStringLiteral("PeriodTime"), FT::Int16),
                     of(QStringLiteral("Anytime"), FT::Boolean),
                     of(QStringLiteral("TheseHours"), FT::Boolean),
                     of(QStringLiteral("Starting"), FT::Int16),
                     of(QStringLiteral("Ending"), FT::Int16),
                     of(QStringLiteral("DependID"), FT::Int16),
                     of(QStringLiteral("NotifyID"), FT::Int16),
                     of(QStringLiteral("NotifyOverride"), FT::Boolean),
                     txt(QStringLiteral("NumericCode"), 15),
                     of(QStringLiteral("AutoDisableCount"), FT::Int16),
                     of(QStringLiteral("BeenDown"), FT::Int16)},
                    {QStringLiteral("PrimaryKey")},
                    0,
                    true,
                    {}};
    TableDef persons{QStringLiteral("tblPersons"),
                     {key(QStringLiteral("PersonID")), txt(QStringLiteral("PersonName"), 50),
                      txt(QStringLiteral("EMail"), 255), txt(QStringLiteral("AlphaService"), 25),
                      txt(QStringLiteral("AlphaPIN"), 15), txt(QStringLiteral("NumericService"), 25),
                      txt(QStringLiteral("NumericPIN"), 15), of(QStringLiteral("StartHour"), FT::Int16),
                      of(QStringLiteral("EndHour"), FT::Int16), of(QStringLiteral("Enabled"), FT::Boolean)},
                     {QStringLiteral("PrimaryKey")},
                     0,
                     true,
                     {}};
    TableDef notify{QStringLiteral("tblNotify"),
                    {key(QStringLiteral("NotifyID")), txt(QStringLiteral("NotifyName"), 50),
                     of(QStringLiteral("NumEntries"), FT::Int16)},
                    {QStringLiteral("PrimaryKey")},
                    0,
                    true,
                    {}};
    // Members are listed and notified in the order they were added: the hidden
    // MapID is that order, and a new row needs only NotifyID and PersonID.
    TableDef map{QStringLiteral("tblNotifyMap"),
                 {key(QStringLiteral("MapID")), of(QStringLiteral("NotifyID"), FT::Int16),
                  of(QStringLiteral("PersonID"), FT::Int16)},
                 {QStringLiteral("PrimaryKey")},
                 0,
                 false,
                 {}};
    // The settings table has no key field and no index, hence -1 and the empty index list; it
    // holds a single row.
    TableDef globals{QStringLiteral("tblGlobals"),
                     {of(QStringLiteral("dbVersion"), FT::Int16), txt(QStringLiteral("MailFrom"), 40),
                      txt(QStringLiteral("SmartHost"), 40), of(QStringLiteral("LogEnabled"), FT::Boolean),
                      txt(QStringLiteral("LogFile"), 99), of(QStringLiteral("HTMLEnabled"), FT::Boolean),
                      txt(QStringLiteral("HTMLStatus"), 100), txt(QStringLiteral("HTMLLog"), 100),
                      txt(QStringLiteral("HTMLHeader"), 100), txt(QStringLiteral("HTMLFooter"), 100),
                      of(QStringLiteral("PingTimeout"), FT::Int32),
                      of(QStringLiteral("PingTries"), FT::Int32), txt(QStringLiteral("PageDir"), 255),
                      of(QStringLiteral("DebugMode"), FT::Int16)},
                     {},
                     -1,
                     false,
                     {}};
    // Tables are created in this order; tblGlobals comes first.
    std::vector<TableDef> tables{globals, entity, persons, notify, map};
    // Steps run in version order so fields land in that order: for version 4, tblEntity's 25 base
    // fields are followed by ExtendedLog, MinutesDown and LastTimeDown from step 3, then Message
    // from step 4. A version below 3 runs no step.
    for (int v = 3; v <= version; ++v)
        for (const UpgradeField& u : UpgradeFields(v))
            for (TableDef& t : tables)
                if (t.name == u.table) t.fields.push_back(u.field);
    return tables;
}

void CreateDatabaseFile(const QString& path, int version) {
    // Only 2 to kCurrentVersion are known layouts; TablesForVersion itself would take any number.
    if (version < 2 || version > kCurrentVersion)
        throw DbError(QStringLiteral("Unknown database version %1").arg(version));
    auto db = Database::create(path);
    // Every table and the settings row are committed together only when all of the steps below
    // succeed; an exception leaves the transaction uncommitted.
    Database::Transaction tx(*db);
    for (const TableDef& t : TablesForVersion(version)) {
        db->createTable(t);
        // Tables whose key position is -1 (here only tblGlobals) get no index; the others index
        // their key field under the name "PrimaryKey".
        if (t.keyIndex >= 0)
            db->createIndex(t.name, QStringLiteral("PrimaryKey"), {t.fields[size_t(t.keyIndex)].name});
    }
    // The cursor reads the catalog of the tables just created, so the fields added by upgrades are
    // known to it.
    auto g = db->openTable(QStringLiteral("tblGlobals"));
    g->addNew();
    // The stored version is what later upgrades compare against.
    g->setField(QStringLiteral("dbVersion"), version);
    // The settings' defaults, so that loading the settings from the database works at once.
    g->setField(QStringLiteral("MailFrom"), QString());
    g->setField(QStringLiteral("SmartHost"), QString());
    g->setField(QStringLiteral("LogEnabled"), false);
    g->setField(QStringLiteral("LogFile"), QStringLiteral("DudOdazir.log"));
    g->setField(QStringLiteral("HTMLEnabled"), false);
    g->setField(QStringLiteral("HTMLStatus"), QStringLiteral("DudOdazir.html"));
    g->setField(QStringLiteral("HTMLLog"), QStringLiteral("NetLog.html"));
    g->setField(QStringLiteral("HTMLHeader"), QString());
    g->setField(QStringLiteral("HTMLFooter"), QString());
    g->setField(QStringLiteral("PingTimeout"), 1000);
    g->setField(QStringLiteral("PingTries"), 10);
    g->setField(QStringLiteral("PageDir"), QStringLiteral("./"));
    g->setField(QStringLiteral("DebugMode"), 0);
    // LogPath and LogPeriod exist only from version 3; naming them on a version-2 row would throw
    // from the cursor's field lookup.
    if (version >= 3) {
        g->setField(QStringLiteral("LogPath"), QStringLiteral("./"));
        g->setField(QStringLiteral("LogPeriod"), QStringLiteral("Daily"));
    }
    // The row is stored and the cursor released before the commit.
    g->update();
    g->close();
    tx.commit();
}

} // namespace Schema
