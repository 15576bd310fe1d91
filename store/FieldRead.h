#pragma once

#include "store/DbError.h"

#include <QDateTime>
#include <QVariant>
#include <optional>

// Reading record values the way the scan engine needs them: a Boolean without
// a value is False, a text without a value is empty, and a number that a rule
// cannot do without is a DbError when it is missing.
namespace FieldRead {

inline bool isTrue(const QVariant& v) {
    return !v.isNull() && v.toBool();
}

inline QString text(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

inline std::optional<qint16> int16(const QVariant& v) {
    if (v.isNull()) return std::nullopt;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok || n < -32768 || n > 32767) return std::nullopt;
    return qint16(n);
}

inline qint16 int16Or(const QVariant& v, qint16 fallback) {
    return int16(v).value_or(fallback);
}

inline qint16 requireInt16(const QVariant& v, const char* field) {
    const auto n = int16(v);
    if (!n) throw DbError(QStringLiteral("Invalid use of Null: %1").arg(QLatin1String(field)));
    return *n;
}

// A wall-clock time that the local zone skips (the hour clocks jump forward)
// is still a time: only its date and time of day are read.
inline std::optional<QDateTime> dateTime(const QVariant& v) {
    if (v.typeId() != QMetaType::QDateTime) return std::nullopt;
    const QDateTime t = v.toDateTime();
    if (!t.date().isValid() || !t.time().isValid()) return std::nullopt;
    return t;
}

} // namespace FieldRead
