#include "platform/Clock.h"

#include <QtGlobal>
#include <ctime>

static QDateTime wholeSeconds(QDateTime t) {
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

QDateTime SystemClock::now() const {
    // Whole seconds taken from the instant: one conversion to local time, not
    // a second one for the truncated time.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(ms - ((ms % 1000) + 1000) % 1000);
}

QDateTime SystemClock::preciseNow() const {
    return QDateTime::currentDateTime();
}

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start)) {}

QDateTime FakeClock::now() const {
    return wholeSeconds(m_now);
}

void UseCachedLocalTimeZone() {
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
}
