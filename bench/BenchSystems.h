#pragma once

#include "store/TableCursor.h"

#include <QDateTime>

// A new "Up" PING system on 127.0.0.1, checked every `periodMinutes`, last
// checked at 10:00 on 13 March 2026; the caller may set more fields, then
// stores it with update().
inline void AddPingSystem(TableCursor& rs, int number, int periodMinutes) {
    rs.addNew();
    rs.setField(QStringLiteral("EntityName"), QStringLiteral("System %1").arg(number));
    rs.setField(QStringLiteral("CheckType"), 0);
    rs.setField(QStringLiteral("CheckData"), QStringLiteral("127.0.0.1"));
    rs.setField(QStringLiteral("IsDisabled"), false);
    rs.setField(QStringLiteral("CurrentState"), QStringLiteral("Up"));
    rs.setField(QStringLiteral("LastState"), QStringLiteral("Up"));
    rs.setField(QStringLiteral("LastCheck"), QDateTime(QDate(2026, 3, 13), QTime(10, 0)));
    rs.setField(QStringLiteral("Periodically"), true);
    rs.setField(QStringLiteral("PeriodTime"), periodMinutes);
    rs.setField(QStringLiteral("DependID"), 0);
}
