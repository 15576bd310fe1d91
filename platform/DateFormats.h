#pragma once

// Internal to platform/: the per-locale date and time formats and the reading
// of folded text with them, shared by the current locale's text and the
// general date readers of any locale.

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <optional>
#include <string>
#include <vector>

class QLocale;

namespace Regional::detail {

// One piece of a Qt date/time format: a field ("dd", "MMM", "AP", "t"...) or literal text.
struct Token {
    char field = 0; // 0 for literal text
    int count = 0;
    QString raw;            // as written in the format
    std::u32string literal; // folded, for literal text
    bool quoted = false;
};

// Text as the reader compares it: digits of any script as ASCII digits, every
// run of blanks (no-break and narrow spaces too) as one blank, direction and
// other invisible format marks dropped, case folded.
std::u32string fold(const QString& s, bool trim);

// Splits a format the way QLocale reads it: quoted text is literal, '' is a
// quote, and runs of a field letter are cut at the longest form Qt knows.
std::vector<Token> tokenize(const QString& fmt);

// Text with digits of any script as ASCII digits, invisible marks dropped and
// blanks of every kind as single blanks.
QString plain(const QString& text);

// The formats of a locale, as its texts are written and read.
struct Formats {
    QString shortDate, longTime, dateSeparator, timeSeparator;
    std::vector<Token> dateTokens, timeTokens, dateTimeTokens, shortTimeTokens;
    std::vector<std::u32string> months[12], weekdays, am, pm;
    QString pmText;               // folded
    QRegularExpression timeOfDay; // H:mm[:ss] with AM/PM before or after
    // The general date's shapes and reading keys, worked out at their first use.
    mutable std::optional<QHash<QString, QString>> shapes;
};

Formats formatsOf(const QLocale& loc);
// The formats of the current default locale, kept per thread until it changes.
const Formats& formats();

// The date and time that `s` gives read with the tokens, or invalid ones. With
// `centuryFromShortYear`, a four-digit year written in one or two digits is a
// two-digit year, as a short date of two year digits writes it.
bool readWith(const Formats& f, const std::vector<Token>& tk, const std::u32string& s, QDate& date,
              QTime& time, bool centuryFromShortYear = false);

} // namespace Regional::detail
