#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace Regional {

// A date the program wrote earlier as GeneralDate text, perhaps under other
// regional settings than those now in force (a spool file's DATE line).
// Read in the current locale's general date text, as ISO 8601 and in the
// general date texts of the other locales Qt knows; where these read it as
// different dates, the reading nearest `near` (the file's time) wins, except
// that one later than `near` by more than 26 hours (the widest gap between
// time zones) loses to any that is not: a copied file's time is the copy's,
// and no file holds a date after it was written. Without a valid `near` the
// first in that order wins. Last the current locale's
// reading of a typed date (ParseDateTime). Empty when nothing reads it.
//
// The other locales' formats are worked out once, at the first use; a text is
// tried only in the forms whose texts can look like it.
std::optional<QDateTime> ReadWrittenDate(const QString& text, const QDateTime& near);

} // namespace Regional
