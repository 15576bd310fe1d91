#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace Regional {

// A date the program wrote earlier as GeneralDate text, perhaps under other
// regional settings than those now in force (a spool file's DATE line).
// Tried in this order: the current locale's general date text; ISO 8601; the
// general date texts of the other locales Qt knows, where the reading nearest
// `near` (when valid) wins if they read it in more than one way; last the
// current locale's reading of a typed date (ParseDateTime). Empty when nothing
// reads it.
//
// The other locales' formats are worked out once, at their first use; a text
// that the current locale reads costs no more than that reading.
std::optional<QDateTime> ReadWrittenDate(const QString& text, const QDateTime& near);

} // namespace Regional
