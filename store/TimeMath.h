#pragma once

#include <QDateTime>
#include <QTimeZone>

// Wall-clock date arithmetic as the database stores times: no time zone and no
// daylight-saving jumps, so "plus one hour" is always 60 minutes on the clock.
namespace TimeMath {

inline QDateTime naive(const QDateTime& t) {
    return QDateTime(t.date(), t.time(), Qt::UTC);
}
inline QDateTime local(const QDateTime& n) {
    return QDateTime(n.date(), n.time());
}

// The time with its seconds (and milliseconds) removed.
inline QDateTime minuteFloor(const QDateTime& t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
}

// As minuteFloor, for arithmetic only: no conversion to local time is made.
inline QDateTime naiveMinuteFloor(const QDateTime& t) {
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()), Qt::UTC);
}

// Minute boundaries passed going from `from` to `to` (negative when `to` is earlier).
inline qint64 minuteBoundaries(const QDateTime& from, const QDateTime& to) {
    const qint64 days = from.date().daysTo(to.date());
    const int a = from.time().hour() * 60 + from.time().minute();
    const int b = to.time().hour() * 60 + to.time().minute();
    return days * 1440 + (b - a);
}

inline QDateTime addSecs(const QDateTime& t, qint64 s) {
    return local(naive(t).addSecs(s));
}
inline QDateTime addMinutes(const QDateTime& t, qint64 m) {
    return addSecs(t, m * 60);
}
inline QDateTime addHours(const QDateTime& t, qint64 h) {
    return addSecs(t, h * 3600);
}
inline QDateTime addDays(const QDateTime& t, qint64 d) {
    return local(naive(t).addDays(d));
}
inline QDateTime addYears(const QDateTime& t, int y) {
    return local(naive(t).addYears(y));
}

} // namespace TimeMath
