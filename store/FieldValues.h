#pragma once

#include "store/FieldCatalog.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>
#include <optional>

// How values are stored and converted into a field's type.
namespace FieldValues {

// Date-times are stored as "yyyy-MM-dd HH:mm:ss": sortable, readable, whole seconds.
QByteArray DateToText(const QDateTime& t);
// Stored date text back to a QDateTime; text that is not ours reads as that text.
QVariant TextToDate(const char* p, int n);
// Days since 30 December 1899 as other tools store date-times: the whole part
// names the day, the fraction the time of that day. Empty outside the years
// 100 to 9999.
std::optional<QDateTime> DaysToDate(double days);
// A whole number from any value, halves to even; nullopt when it does not convert.
std::optional<qint64> ToWhole(const QVariant& v);
// The value converted to the field's type, or DbError when it does not fit
// (a text too long, a text that is not a number, a number out of range).
QVariant Convert(const FieldDef& f, const QVariant& value);

} // namespace FieldValues
