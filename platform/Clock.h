#pragma once

#include <QDateTime>

// The one source of "now" for all logic. Times are local wall-clock times with
// one-second resolution, as the database stores them.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same time with its fraction of a second, for the agents' time limits.
    virtual QDateTime preciseNow() const { return now(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    QDateTime preciseNow() const override;
};

// A clock tests can set and step.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 12, 13), QTime(23, 17, 9)));
    // Whole seconds, like the system clock; the stepped value keeps its milliseconds.
    QDateTime now() const override;
    QDateTime preciseNow() const override { return m_now; }
    void set(const QDateTime& t) { m_now = t; }
    void advanceSecs(qint64 s) { m_now = m_now.addSecs(s); }
    void advanceMSecs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

// Local-time conversions re-read the zone file on every call while TZ is unset;
// pointing TZ at it once makes them cheap. Call at program start.
void UseCachedLocalTimeZone();
