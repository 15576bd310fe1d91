#pragma once

#include "store/TableCursor.h"

#include <array>
#include <memory>

// The system table's fields the checks read and write, by index: each name is
// looked up once per catalog, when first used, so a missing field fails where
// a look-up by name would.
class EntityFields final {
public:
    enum Field {
        EntityID,
        EntityName,
        CheckType,
        CheckData,
        IsDisabled,
        DependID,
        NextCheck,
        LastCheck,
        CurrentState,
        LastState,
        BeenDown,
        AutoDisableCount,
        LastTimeDown,
        MinutesDown,
        Hourly,
        Daily,
        DailyTime,
        Periodically,
        PeriodTime,
        TheseHours,
        Starting,
        Ending,
        Count
    };

    int at(const TableCursor& rs, Field f) {
        if (m_def != rs.defShared()) {
            m_index.fill(-1);
            m_def = rs.defShared();
        }
        int& i = m_index[size_t(f)];
        if (i < 0) i = rs.fieldIndex(QLatin1String(kNames[f]));
        return i;
    }
    QVariant get(const TableCursor& rs, Field f) { return rs.field(at(rs, f)); }
    void set(TableCursor& rs, Field f, const QVariant& value) { rs.setField(at(rs, f), value); }

private:
    static constexpr const char* kNames[Count] = {
        "EntityID",     "EntityName",  "CheckType",    "CheckData", "IsDisabled", "DependID",
        "NextCheck",    "LastCheck",   "CurrentState", "LastState", "BeenDown",   "AutoDisableCount",
        "LastTimeDown", "MinutesDown", "Hourly",       "Daily",     "DailyTime",  "Periodically",
        "PeriodTime",   "TheseHours",  "Starting",     "Ending"};

    std::shared_ptr<const TableDef> m_def;
    std::array<int, Count> m_index{};
};
