/*
 * SystemClock reads the system clock and FakeClock returns a time set by tests, both giving whole
 * seconds from now(); UseCachedLocalTimeZone sets TZ once for cheaper local-time conversions.
 */
#include "platform/Clock.h"

#include <QtGlobal>
#include <ctime>

static QDateTime wholeSeconds(QDateTime t) {
    // Rebuilding the time from hour, minute and second drops the milliseconds while keeping the
    // date and zone.
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

QDateTime SystemClock::now() const {
    // The instant cut to its second, converted to local time once.
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
}

QDateTime SystemClock::preciseNow() const {
    return QDateTime::currentDateTime();
}

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start)) {}

QDateTime FakeClock::now() const {
    return wholeSeconds(m_now);
}

void UseCachedLocalTimeZone() {
    // True when TZ is unset or empty; a TZ already set by the user is kept as it is.
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", ":/etc/localtime");
        // tzset makes the C library read the new TZ value now.
        tzset();
    }
}
