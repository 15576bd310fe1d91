#pragma once

// Reading the general date text back (ReadGeneralDate, GeneralDateReader);
// included so that code finding it through this header still does.
#include "platform/GeneralDateReader.h"

#include <QDateTime>
#include <QString>
#include <optional>

// Date and time text as the user's locale writes it (QLocale's default locale).
// With US settings: GeneralDate gives "12/13/2026 11:17:09 PM".
namespace Regional {

QString DateSeparator();
QString TimeSeparator();
QString AMDesignator();
QString PMDesignator();

// Short date with a four-digit year, a blank and the long time; the date alone
// at exactly midnight. Never a time-zone suffix.
QString GeneralDate(const QDateTime& t);
// The short date alone (four-digit year) and the long time alone.
QString ShortDate(const QDate& d);
QString LongTime(const QTime& t);

// "hh:nn": two-digit 24-hour hour, the time separator, two-digit minute.
QString FormatHHNN(const QTime& t);
// "h:nn:ss AM/PM": 12-hour hour without leading zero, literal AM or PM.
QString FormatClock(const QTime& t);
// "h:nn AM/PM".
QString FormatHNN_AMPM(const QTime& t);
// "mm/dd/yyyy hh:mm AMPM": locale separators and AM/PM designators, 12-hour clock.
QString FormatGridDate(const QDateTime& t);
// "mm/dd/yy" with the locale's date separator.
QString FormatMMDDYY(const QDate& d);

// Reads text written by the formats above, or a date or a time alone (a time
// alone lands on the zero date, 30 December 1899). Leading and trailing blanks
// are ignored. Empty optional when the text is not a date.
std::optional<QDateTime> ParseDateTime(const QString& text);

// A time of day on its own: hours and minutes with optional seconds, separated
// by ':' or the locale's time separator, with the locale's or the English
// AM/PM marker before or after, or in one of the locale's own time forms.
// Empty text is midnight; empty optional when the text is not a time of day.
std::optional<QTime> ParseTimeOfDay(const QString& text);

// The zero date-time, 30 December 1899 00:00, and its day.
QDateTime ZeroDate();
QDate ZeroDay();

} // namespace Regional
