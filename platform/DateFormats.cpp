/*
 * Reads dates and times written in the current locale's formats. fold normalises text by dropping
 * format characters, merging blanks, mapping any digit to ASCII and case-folding. tokenize splits
 * a QLocale format into field tokens and literal tokens, and formatsOf builds from them the
 * locale's formats, month and weekday names and AM/PM texts. formats() keeps that set per thread
 * until the locale changes. readWith matches folded text against a token list through the
 * backtracking matchFrom, then checks the fields it read and turns them into a QDate and a QTime.
 */
#include "platform/DateFormats.h"

#include <QLocale>
#include <algorithm>

namespace Regional::detail {

// Example: " 12  MÄR " with trim gives "12 mär": leading blanks are dropped, inner runs become one
// blank and the trailing blank is cut.
std::u32string fold(const QString& s, bool trim) {
    std::u32string out;
    for (char32_t c : s.toUcs4()) {
        if (QChar::category(c) == QChar::Other_Format) continue;
        if (QChar::isSpace(c)) {
            // A blank is added only if the last output character is not already a blank; with
            // trim, blanks before any text are skipped.
            if ((!trim || !out.empty()) && (out.empty() || out.back() != U' ')) out.push_back(U' ');
            continue;
        }
        // Digits from any script become ASCII, so an Arabic-Indic five reads as '5'.
        if (QChar::isDigit(c) && QChar::digitValue(c) >= 0) {
            out.push_back(char32_t(U'0' + QChar::digitValue(c)));
            continue;
        }
        out.push_back(QChar::toCaseFolded(c));
    }
    if (trim && !out.empty() && out.back() == U' ') out.pop_back();
    return out;
}

// "dd.MM.yyyy" gives d(2), literal ".", M(2), literal ".", y(4). A literal keeps its raw format
// text and its folded text; a field keeps its letter and repeat count.
std::vector<Token> tokenize(const QString& fmt) {
    std::vector<Token> out;
    QString lit, litRaw;
    bool litQuoted = false;
    // Adds the pending literal, if any, as one token and resets it; quoted and unquoted text next
    // to each other join into one token.
    auto flush = [&] {
        if (litRaw.isEmpty()) return;
        out.push_back({0, 0, litRaw, fold(lit, false), litQuoted});
        lit.clear();
        litRaw.clear();
        litQuoted = false;
    };
    const qsizetype n = fmt.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = fmt[i];
        if (c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            // A doubled apostrophe outside quotes stands for one literal apostrophe.
            if (j < n && fmt[j] == QLatin1Char('\'')) {
                lit += c;
                litRaw += QStringLiteral("''");
                litQuoted = true;
                i += 2;
                continue;
            }
            // Inside quotes, a doubled apostrophe is one apostrophe; a quote with no closing mark
            // runs to the end of the format.
            while (j < n) {
                if (fmt[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && fmt[j + 1] == QLatin1Char('\'')) {
                        lit += fmt[j];
                        j += 2;
                        continue;
                    }
                    break;
                }
                lit += fmt[j++];
            }
            litRaw += fmt.mid(i, j + 1 - i);
            litQuoted = true;
            i = j + 1;
            continue;
        }
        // cap is the longest run of the letter that forms one field; 0 means the letter is plain
        // text.
        int cap = 0;
        switch (c.unicode()) {
        case 'y':
        case 'M':
        case 'd':
            cap = 4;
            break;
        case 'h':
        case 'H':
        case 'm':
        case 's':
            cap = 2;
            break;
        case 'z':
            cap = 3;
            break;
        case 'a':
        case 'A':
        case 't':
            cap = 1;
            break;
        default:
            break;
        }
        int len = 1;
        // Longer runs split: "ddddd" gives d(4) and then a single d.
        while (cap && i + len < n && fmt[i + len] == c && len < cap)
            ++len;
        // "yyy" is read as yy, and the third y is then left alone; likewise "zz" becomes z
        // followed by another z.
        if (c == QLatin1Char('y') && len == 3) len = 2;
        if (c == QLatin1Char('z') && len == 2) len = 1;
        // Letters outside the table, and a lone y, are kept as literal text.
        if (!cap || (c == QLatin1Char('y') && len == 1)) {
            lit += c;
            litRaw += c;
            ++i;
            continue;
        }
        flush();
        // "ap" or "AP" forms one AM/PM field of length 2, just like a single a or A.
        if ((c == QLatin1Char('a') || c == QLatin1Char('A')) && i + 1 < n &&
            fmt[i + 1] == QChar(c == QLatin1Char('a') ? 'p' : 'P'))
            len = 2;
        const char field = c == QLatin1Char('A') ? 'a' : char(c.unicode()); // case of AM/PM does not matter
        out.push_back({field, len, fmt.mid(i, len), {}, false});
        i += len;
    }
    flush();
    return out;
}

namespace {

// A time format without its time-zone field, and without the blanks, commas
// and brackets that only served to set the zone apart. A day period ("B", which
// QLocale would write as a letter B) becomes AM/PM.
QString withoutZone(const QString& fmt) {
    // Example: "h:mm:ss AP t" loses its t, then the trailing blank is trimmed, which leaves
    // "h:mm:ss AP".
    std::vector<Token> tk = tokenize(fmt);
    const bool hadZone = std::erase_if(tk, [](const Token& t) { return t.field == 't'; }) > 0;
    auto trimmable = [](const Token& t) {
        static const QRegularExpression mark(QStringLiteral("^[\\s,()\\[\\]]*$"));
        return t.field == 0 && !t.quoted && mark.match(t.raw).hasMatch();
    };
    // Blanks, commas and brackets at either end are trimmed only when a zone field was removed;
    // quoted text is never trimmed.
    while (hadZone && !tk.empty() && trimmable(tk.back()))
        tk.pop_back();
    while (hadZone && !tk.empty() && trimmable(tk.front()))
        tk.erase(tk.begin());
    QString out;
    for (const Token& t : tk) {
        QString raw = t.raw;
        if (t.field == 0 && !t.quoted) {
            static const QRegularExpression brackets(QStringLiteral("\\s*[()\\[\\]]+\\s*"));
            if (hadZone)
                raw.replace(brackets, QStringLiteral(" ")); // "(t)" in the middle leaves its brackets
            // B is not in the field table, so it sits in literal text, where it is rewritten as
            // the AP field.
            raw.replace(QLatin1Char('B'), QLatin1String("AP"));
        }
        out += raw;
    }
    return out;
}

// The first mark between two numeric fields of a format (not a blank, an
// invisible direction mark or a comma); `fallback` when there is none.
QString separatorOf(const QString& fmt, const QString& fallback) {
    // "dd.MM.yyyy" gives "."; "d MMMM yyyy" has only blanks between its fields and so gives the
    // fallback.
    for (const Token& t : tokenize(fmt)) {
        if (t.field != 0 || t.quoted) continue;
        for (QChar c : t.raw)
            if (!c.isSpace() && c.category() != QChar::Other_Format && c != QLatin1Char(','))
                return QString(c);
    }
    return fallback;
}

} // namespace

QString plain(const QString& text) {
    const std::u32string f = fold(text, true);
    return QString::fromUcs4(f.data(), qsizetype(f.size()));
}

Formats formatsOf(const QLocale& loc) {
    Formats f;
    f.shortDate = loc.dateFormat(QLocale::ShortFormat);
    // Always four year digits.
    if (!f.shortDate.contains(QLatin1String("yyyy")))
        f.shortDate.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    f.longTime = withoutZone(loc.timeFormat(QLocale::LongFormat)).trimmed();
    // A locale that writes month names has no numeric separator.
    f.dateSeparator = separatorOf(f.shortDate, QStringLiteral("/"));
    f.timeSeparator = separatorOf(loc.timeFormat(QLocale::ShortFormat), QStringLiteral(":"));
    f.dateTokens = tokenize(f.shortDate);
    f.timeTokens = tokenize(f.longTime);
    f.dateTimeTokens = tokenize(f.shortDate + QLatin1Char(' ') + f.longTime);
    f.shortTimeTokens = tokenize(withoutZone(loc.timeFormat(QLocale::ShortFormat)).trimmed());
    // Each months entry holds four folded names: long, standalone long, short and standalone
    // short.
    for (int m = 1; m <= 12; ++m)
        for (auto form : {QLocale::LongFormat, QLocale::ShortFormat}) {
            f.months[m - 1].push_back(fold(loc.monthName(m, form), true));
            f.months[m - 1].push_back(fold(loc.standaloneMonthName(m, form), true));
        }
    for (int d = 1; d <= 7; ++d)
        for (auto form : {QLocale::LongFormat, QLocale::ShortFormat}) {
            f.weekdays.push_back(fold(loc.dayName(d, form), true));
            f.weekdays.push_back(fold(loc.standaloneDayName(d, form), true));
        }
    // An empty AM or PM text falls back to "AM" or "PM", so the pattern never gets an empty
    // alternative.
    const QString am = loc.amText().isEmpty() ? QStringLiteral("AM") : loc.amText();
    const QString pm = loc.pmText().isEmpty() ? QStringLiteral("PM") : loc.pmText();
    f.pmText = plain(pm);
    const QString half =
        QStringLiteral("(%1|%2|am|pm)")
            .arg(QRegularExpression::escape(plain(am)), QRegularExpression::escape(f.pmText));
    const QString sep = QStringLiteral("(?::|%1)").arg(QRegularExpression::escape(plain(f.timeSeparator)));
    // The day period may come before or after the time, and ":" is always accepted next to the
    // locale's own separator: "9:05 pm" gives the groups 9, 05 and an empty seconds group.
    f.timeOfDay = QRegularExpression(
        QStringLiteral("^(?:%1 ?)?(\\d{1,2})%2(\\d{1,2})(?:%2(\\d{1,2}))?(?: ?%1)?$").arg(half, sep),
        QRegularExpression::CaseInsensitiveOption);
    // The English "am" and "pm" are always accepted as well; an empty locale text is harmless
    // because wordAt never matches an empty word.
    f.am = {fold(loc.amText(), true), U"am"};
    f.pm = {fold(loc.pmText(), true), U"pm"};
    return f;
}

// The reference points to one thread-local object that is rebuilt in place when the default
// locale's language, script or territory changes.
const Formats& formats() {
    static thread_local QLocale::Language lastLanguage = QLocale::AnyLanguage;
    static thread_local QLocale::Script lastScript = QLocale::AnyScript;
    static thread_local QLocale::Territory lastTerritory = QLocale::AnyTerritory;
    static thread_local Formats f;
    static thread_local bool ready = false;
    const QLocale loc;
    if (ready && loc.language() == lastLanguage && loc.script() == lastScript &&
        loc.territory() == lastTerritory)
        return f;
    f = formatsOf(loc);
    lastLanguage = loc.language();
    lastScript = loc.script();
    lastTerritory = loc.territory();
    ready = true;
    return f;
}

namespace {

struct Fields {
    // A value of -1 means the field was not read; minute and second default to 0 so a time without
    // them is still complete.
    int year = -1, month = -1, day = -1, hour = -1, minute = 0, second = 0;
    int half = -1; // 0 AM, 1 PM
    bool twoDigitYear = false, twelveHour = false;
    bool shortYear = false; // one or two digits where four were due
};

// Length of `word` at `pos` in `s`, a blank in the word also matching no blank.
// 0 when it is not there (an empty word never matches).
size_t wordAt(const std::u32string& s, size_t pos, const std::u32string& word) {
    // Example: the word "de marzo" matches "demarzo" with length 7, because its blank may match no
    // blank at all.
    if (word.empty()) return 0;
    size_t p = pos;
    for (char32_t c : word) {
        if (c == U' ') {
            while (p < s.size() && s[p] == U' ')
                ++p;
            continue;
        }
        if (p >= s.size() || s[p] != c) return 0;
        ++p;
    }
    return p - pos;
}

// Matches the folded text against the tokens from `i` on, trying shorter
// numbers and other names where the first choice leads nowhere.
bool matchFrom(const Formats& f, const std::vector<Token>& tk, size_t i, const std::u32string& s, size_t pos,
               Fields fields, Fields& out) {
    // A match succeeds only when the whole text has been consumed as well.
    if (i == tk.size()) {
        if (pos != s.size()) return false;
        out = fields;
        return true;
    }
    const Token& t = tk[i];
    if (t.field == 0) {
        // A blank in the format stands for any number of blanks, none included.
        size_t p = pos;
        for (char32_t c : t.literal) {
            if (c == U' ') {
                while (p < s.size() && s[p] == U' ')
                    ++p;
                continue;
            }
            if (p >= s.size() || s[p] != c) return false;
            ++p;
        }
        return matchFrom(f, tk, i + 1, s, p, fields, out);
    }
    // Each word that fits at pos is tried in turn; the first one whose remaining tokens also match
    // wins.
    auto tryWords = [&](const std::vector<std::u32string>& words, auto&& apply) {
        for (const auto& w : words)
            if (const size_t n = wordAt(s, pos, w)) {
                Fields next = fields;
                apply(next);
                if (matchFrom(f, tk, i + 1, s, pos + n, next, out)) return true;
            }
        return false;
    };
    if (t.field == 'a') {
        return tryWords(f.am, [](Fields& x) { x.half = 0; }) || tryWords(f.pm, [](Fields& x) { x.half = 1; });
    }
    // A zone field matches empty text, because zones are never written.
    if (t.field == 't') return matchFrom(f, tk, i + 1, s, pos, fields, out); // never written
    if ((t.field == 'M' || t.field == 'd') && t.count >= 3) {
        // Weekday names are checked against the text but not stored.
        if (t.field == 'd') return tryWords(f.weekdays, [](Fields&) {});
        for (int m = 0; m < 12; ++m)
            if (tryWords(f.months[m], [m](Fields& x) { x.month = m + 1; })) return true;
        return false;
    }
    // A year takes up to its letter count in digits, milliseconds up to 3 and the other fields up
    // to 2.
    const int maxDigits = t.field == 'y' ? t.count : t.field == 'z' ? 3 : 2;
    size_t digits = 0;
    while (digits < size_t(maxDigits) && pos + digits < s.size() && s[pos + digits] >= U'0' &&
           s[pos + digits] <= U'9')
        ++digits;
    // The longest digit run is tried first, then shorter ones: "112" against d, M gives d 11 and M
    // 2.
    for (size_t len = digits; len >= 1; --len) {
        int v = 0;
        for (size_t k = 0; k < len; ++k)
            v = v * 10 + int(s[pos + k] - U'0');
        Fields next = fields;
        switch (t.field) {
        case 'y':
            next.year = v;
            next.twoDigitYear = t.count == 2;
            // shortYear marks a four-letter year field that found only one or two digits, so the
            // caller can choose a century.
            next.shortYear = t.count == 4 && len <= 2;
            break;
        case 'M':
            next.month = v;
            break;
        case 'd':
            next.day = v;
            break;
        case 'h':
            next.hour = v;
            next.twelveHour = true;
            break;
        case 'H':
            next.hour = v;
            break;
        case 'm':
            next.minute = v;
            break;
        case 's':
            next.second = v;
            break;
        default:
            break; // milliseconds are not kept
        }
        if (matchFrom(f, tk, i + 1, s, pos + len, next, out)) return true;
    }
    return false;
}

} // namespace

bool readWith(const Formats& f, const std::vector<Token>& tk, const std::u32string& s, QDate& date,
              QTime& time, bool centuryFromShortYear) {
    // An empty token list never matches, not even empty text.
    if (tk.empty()) return false;
    Fields x;
    if (!matchFrom(f, tk, 0, s, 0, Fields(), x)) return false;
    const bool hasAp = std::any_of(tk.begin(), tk.end(), [](const Token& t) { return t.field == 'a'; });
    // A date is built only if some date field was read; any field still at -1 makes the QDate
    // invalid and the read fails.
    if (x.year >= 0 || x.month >= 0 || x.day >= 0) {
        int y = x.year;
        // Years below 30 go to the 2000s, the rest to the 1900s: "25" gives 2025, "45" gives 1945.
        if (x.twoDigitYear || (centuryFromShortYear && x.shortYear)) y += y < 30 ? 2000 : 1900;
        date = QDate(y, x.month, x.day);
        if (!date.isValid()) return false;
    }
    if (x.hour >= 0) {
        int h = x.hour;
        // With an AM/PM token, the hour must be 1 to 12 and a period must be read: 12 AM gives 0,
        // 12 PM gives 12, 3 PM gives 15. Without such a token, the h value is used as it stands.
        if (x.twelveHour && hasAp) {
            if (h < 1 || h > 12 || x.half < 0) return false;
            h = h % 12 + (x.half == 1 ? 12 : 0);
        }
        time = QTime(h, x.minute, x.second);
        if (!time.isValid()) return false;
    }
    return true;
}

} // namespace Regional::detail
