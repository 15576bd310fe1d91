#include "store/FieldValues.h"

#include "platform/RegionalText.h"
#include "store/DbError.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace FieldValues {

// Date-times are stored as "yyyy-MM-dd HH:mm:ss": sortable, readable, whole seconds.
QByteArray DateToText(const QDateTime& t) {
    const QDate d = t.date();
    const QTime tm = t.time();
    const int y = d.year();
    if (y >= 0 && y <= 9999 && tm.isValid()) {
        // The usual case without the C library's formatting.
        char out[19];
        auto put = [&out](int at, int v, int width) {
            for (int i = at + width - 1; i >= at; --i, v /= 10)
                out[i] = char('0' + v % 10);
        };
        put(0, y, 4);
        out[4] = '-';
        put(5, d.month(), 2);
        out[7] = '-';
        put(8, d.day(), 2);
        out[10] = ' ';
        put(11, tm.hour(), 2);
        out[13] = ':';
        put(14, tm.minute(), 2);
        out[16] = ':';
        put(17, tm.second(), 2);
        return QByteArray(out, 19);
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), tm.hour(),
                  tm.minute(), tm.second());
    return QByteArray(buf);
}

std::optional<QDateTime> DaysToDate(double days) {
    // Wall-clock day and time, not seconds elapsed from a local 1899 midnight:
    // that would bring in the zone's 1899 offset and every summer time since.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return std::nullopt;
    const double whole = std::trunc(days);
    qint64 secs =
        std::llround(std::fabs(days - whole) * 86400.0); // the fraction counts forward, also before 1899
    QDate d = QDate(1899, 12, 30).addDays(qint64(whole));
    if (secs >= 86400) {
        d = d.addDays(1);
        secs -= 86400;
    }
    if (!d.isValid() || d.year() < 100 || d.year() > 9999) return std::nullopt;
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(secs * 1000)));
}

QVariant TextToDate(const char* p, int n) {
    auto num = [&](int at, int len) {
        int v = 0;
        for (int i = at; i < at + len; ++i) {
            if (i >= n || p[i] < '0' || p[i] > '9') return -1;
            v = v * 10 + (p[i] - '0');
        }
        return v;
    };
    if (n >= 19) {
        const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2),
                  s = num(17, 2);
        const QDate date(y, mo, d);
        const QTime time(h, mi, s);
        // An impossible day ("2026-02-30") is not a date either.
        if (y >= 0 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && s >= 0 && date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    return QString::fromUtf8(p, n); // not ours: show it as text
}

// Whole number from any value, halves to even; nullopt when it does not convert.
std::optional<qint64> ToWhole(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? -1 : 0;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::fabs(d) > 9.0e15) return std::nullopt; // beyond every field's range
        return qint64(std::nearbyint(d)); // default rounding mode: halves to even
    }
    default:
        break;
    }
    bool ok = false;
    const QString s = v.toString().trimmed();
    const qint64 i = s.toLongLong(&ok);
    if (ok) return i;
    const double d = s.toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > 9.0e15) return std::nullopt;
    return qint64(std::nearbyint(d));
}

QVariant Convert(const FieldDef& f, const QVariant& value) {
    if (value.isNull()) return QVariant();
    auto mismatch = [&]() -> QVariant {
        throw DbError(QStringLiteral("Data type conversion error: '%1' does not fit the field '%2'.")
                          .arg(value.toString(), f.name));
    };
    switch (f.type) {
    case FieldType::Boolean: {
        if (value.typeId() == QMetaType::Bool) return value.toBool();
        const QString s = value.toString().trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
            s.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 ||
            s.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0)
            return false;
        const auto n = ToWhole(value);
        if (!n) return mismatch();
        return *n != 0;
    }
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Key: {
        const auto n = ToWhole(value);
        if (!n) return mismatch();
        const qint64 lo = f.type == FieldType::Int16 ? -32768 : std::numeric_limits<qint32>::min();
        const qint64 hi = f.type == FieldType::Int16 ? 32767 : std::numeric_limits<qint32>::max();
        if (*n < lo || *n > hi)
            throw DbError(QStringLiteral("Overflow: %1 does not fit the field '%2'.").arg(*n).arg(f.name));
        return int(*n);
    }
    case FieldType::DateTime: {
        // An invalid date-time, or one outside the years 100 to 9999, would be
        // stored as text that no longer reads back as a date. Times are wall-clock:
        // one in the hour the local zone skips in spring still names a time.
        auto inRange = [](const QDateTime& t) {
            return t.date().isValid() && t.time().isValid() && t.date().year() >= 100 &&
                   t.date().year() <= 9999;
        };
        QDateTime t;
        if (value.typeId() == QMetaType::QDateTime) {
            t = value.toDateTime();
            // Whole seconds of local time already: kept as it is (building it
            // again would only repeat the conversion to local time).
            if (inRange(t) && (t.time().msec() != 0 || t.timeSpec() != Qt::LocalTime))
                t = QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
        } else if (value.typeId() == QMetaType::QDate) {
            t = QDateTime(value.toDate(), QTime(0, 0));
        } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float ||
                   value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
            t = DaysToDate(value.toDouble()).value_or(QDateTime());
        } else {
            t = Regional::ParseDateTime(value.toString()).value_or(QDateTime());
        }
        if (!inRange(t)) return mismatch();
        return t;
    }
    case FieldType::Text: {
        QString s = value.typeId() == QMetaType::Bool
                        ? (value.toBool() ? QStringLiteral("True") : QStringLiteral("False"))
                        : value.toString();
        const int max = f.size > 0 ? f.size : kDefaultTextSize;
        if (s.size() > max)
            throw DbError(
                QStringLiteral("The field '%1' is too small to accept the amount of data you attempted to "
                               "add (%2 characters, at most %3).")
                    .arg(f.name)
                    .arg(s.size())
                    .arg(max));
        return s;
    }
    }
    return mismatch();
}

} // namespace FieldValues
