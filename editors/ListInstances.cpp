/*
 * Constant ListInstance tables that drive the three record list windows. Each table names a
 * GlobalVars cursor and lists grid columns, each with a header, a width, an alignment and a
 * function that turns the cursor's current record into cell text. Each table also holds the writer
 * of a new record's defaults and the window's layout sizes in twips. ListInstanceOf gives
 * ListWindow the table for a kind. The column functions read whatever record the cursor stands on,
 * so they run only while it is on one.
 */
#include "editors/ListWindow.h"

#include "platform/Grid.h"
#include "store/FieldRead.h"
#include "store/GlobalVars.h"
#include "store/dbCode.h"

namespace {

using FieldRead::isTrue;

QString text(const TableCursor& rs, const char* field) {
    return FieldRead::text(rs.field(QString::fromLatin1(field)));
}
bool flag(const TableCursor& rs, const char* field) {
    return isTrue(rs.field(QString::fromLatin1(field)));
}
QString yesNo(const TableCursor& rs, const char* field) {
    // Any non-empty text counts as Yes, whatever it holds.
    return text(rs, field).isEmpty() ? QStringLiteral("No") : QStringLiteral("Yes");
}

// A record with no flag of a group set shows an empty cell.
QString entityTime(const TableCursor& rs) {
    // Disabled overrides every schedule flag.
    if (flag(rs, "IsDisabled")) return QStringLiteral("Disabled");
    QString s;
    // Later checks win: a record with both Hourly and Periodically set shows Minutes.
    if (flag(rs, "Hourly")) s = QStringLiteral("Hourly");
    if (flag(rs, "Daily")) s = QStringLiteral("Daily");
    if (flag(rs, "Periodically")) s = QStringLiteral("Minutes");
    return s;
}

QString entityNotify(const TableCursor& rs) {
    // A disabled record shows no notification text at all.
    if (flag(rs, "IsDisabled")) return {};
    QString s;
    if (flag(rs, "Anytime")) s = QStringLiteral("Anytime");
    // TheseHours overrides Anytime and joins the two fields' texts as During:<Starting>-<Ending>.
    if (flag(rs, "TheseHours"))
        s = QStringLiteral("During:") + text(rs, "Starting") + QStringLiteral("-") + text(rs, "Ending");
    return s;
}

QString entityType(const TableCursor& rs) {
    const QVariant v = rs.field(QStringLiteral("CheckType"));
    // A null CheckType gives an empty cell; a value that int16Or cannot read passes -1 to
    // CheckTypeName.
    return v.isNull() ? QString() : CheckTypeName(FieldRead::int16Or(v, -1));
}

// Gives a fresh entity a value for each field it lists. The new entity is enabled, checked
// periodically, notified at any time and in the unknown state "?", and all three of its time
// stamps are set to now.
void newEntity(TableCursor& rs, const QDateTime& now) {
    const struct {
        const char* field;
        QVariant value;
    } values[] = {
        {"EntityName", QStringLiteral("New")},
        {"CheckType", 0},
        {"CheckData", QString()},
        {"Hourly", false},
        {"Daily", false},
        {"DailyTime", QStringLiteral("0:00")},
        {"Periodically", true},
        {"PeriodTime", 5},
        {"Anytime", true},
        {"TheseHours", false},
        {"Starting", 0},
        {"Ending", 24},
        {"DependID", 0},
        {"NotifyID", 0},
        {"LastState", QStringLiteral("?")},
        {"CurrentState", QStringLiteral("?")},
        {"LastCheck", now},
        {"NextCheck", now},
        {"IsDisabled", false},
        {"AutoDisableCount", 0},
        {"BeenDown", 0},
        {"NumericCode", QString()},
        {"NotifyOverride", false},
        {"MinutesDown", 0},
        {"ExtendedLog", false},
        {"LastTimeDown", now},
    };
    // The cursor must already be in an addNew edit, as cmdNew_Click arranges before calling this.
    for (const auto& v : values)
        rs.setField(QString::fromLatin1(v.field), v.value);
}

// Only the name is set; the other fields keep whatever the new record starts with.
void newPerson(TableCursor& rs, const QDateTime&) {
    rs.setField(QStringLiteral("PersonName"), QStringLiteral("New"));
}

void newNotify(TableCursor& rs, const QDateTime&) {
    rs.setField(QStringLiteral("NotifyName"), QStringLiteral("New"));
    rs.setField(QStringLiteral("NumEntries"), 0);
}

// Short names for the column alignments used in the tables below.
constexpr int C = Grid::AlignCenter;
constexpr int L = Grid::AlignLeftTop;

// Column widths are in twips: 710+2340+1010+1010+1210 = 6280, which fits inside the 6495-twip grid
// that ListWindow places.
const ListInstance kEntity{
    "frmListEntity",
    " System Database",
    "CURRENT SYSTEM DATABASE",
    "&Add System",
    "Double-click on a system to make changes. To add a new entry select the \"Add System\" button. "
    "To delete a system double-click on the system and then click on the \"Delete\" button. When you "
    "are finished making changes click \"OK\" to return to monitoring mode.",
    &GlobalVars::rsEntity,
    {
        {"ID", 710, C, [](const TableCursor& rs) { return text(rs, "EntityID"); }},
        {"Description", 2340, L, [](const TableCursor& rs) { return text(rs, "EntityName"); }},
        {"Type", 1010, C, entityType},
        {"Time", 1010, C, entityTime},
        {"Notify", 1210, C, entityNotify},
    },
    newEntity,
    6795,
    4230,
    2415,
    3000,
    3720,
    3790,
};

// These columns have the same widths as the entity list, totalling 6280 twips; the three service
// columns show only Yes or No.
const ListInstance kPersonnel{
    "frmPersonnelList",
    " Personnel Database",
    "CURRENT PERSONNEL DATABASE",
    "&Add Person",
    "Double-click on a person to make changes. To add a new entry select the \"Add Person\" button. "
    "To remove a person double-click on the name above and then click on the \"Delete\" button. When "
    "you are finished making changes click \"OK\" to return to monitoring mode.",
    &GlobalVars::rsPersons,
    {
        {"ID", 710, C, [](const TableCursor& rs) { return text(rs, "PersonID"); }},
        {"Name", 2340, L, [](const TableCursor& rs) { return text(rs, "PersonName"); }},
        {"E-Mail", 1010, C, [](const TableCursor& rs) { return yesNo(rs, "EMail"); }},
        {"Alpha", 1010, C, [](const TableCursor& rs) { return yesNo(rs, "AlphaService"); }},
        {"Numeric", 1210, C, [](const TableCursor& rs) { return yesNo(rs, "NumericService"); }},
    },
    newPerson,
    6735,
    4395,
    2655,
    3240,
    3960,
    4035,
};

// Only three columns here, whose widths again total 930+4340+1010 = 6280 twips.
const ListInstance kNotify{
    "frmNotifyList",
    " Notification Database",
    "CURRENT NOTIFICATION DATABASE",
    "&Add",
    "Double-click on an entry to make changes. To add a new notification entry select the \"Add\" "
    "button. To remove an entry double-click on the name above and then click on the \"Delete\" "
    "button. When you are finished making changes click \"OK\" to return to monitoring mode.",
    &GlobalVars::rsNotify,
    {
        {"ID", 930, C, [](const TableCursor& rs) { return text(rs, "NotifyID"); }},
        {"Name", 4340, L, [](const TableCursor& rs) { return text(rs, "NotifyName"); }},
        {"Entries", 1010, C, [](const TableCursor& rs) { return text(rs, "NumEntries"); }},
    },
    newNotify,
    6735,
    4455,
    2655,
    3240,
    3960,
    4035,
};

} // namespace

// Entity is also the fallback: a kind outside the switch gets kEntity rather than running off the
// end.
const ListInstance& ListInstanceOf(ListKind kind) {
    switch (kind) {
    case ListKind::Personnel:
        return kPersonnel;
    case ListKind::Notify:
        return kNotify;
    case ListKind::Entity:
        break;
    }
    return kEntity;
}
