#include "platform/RegionalText.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <string>
#include <vector>

namespace Regional {
namespace {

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
std::u32string fold(const QString& s, bool trim) {
    std::u32string out;
    for (char32_t c : s.toUcs4()) {
        if (QChar::category(c) == QChar::Other_Format) continue;
        if (QChar::isSpace(c)) {
            if ((!trim || !out.empty()) && (out.empty() || out.back() != U' ')) out.push_back(U' ');
            continue;
        }
        if (QChar::isDigit(c) && QChar::digitValue(c) >= 0) {
            out.push_back(char32_t(U'0' + QChar::digitValue(c)));
            continue;
        }
        out.push_back(QChar::toCaseFolded(c));
    }
    if (trim && !out.empty() && out.back() == U' ') out.pop_back();
    return out;
}

// Splits a format the way QLocale reads it: quoted text is literal, '' is a
// quote, and runs of a field letter are cut at the longest form Qt knows.
std::vector<Token> tokenize(const QString& fmt) {
    std::vector<Token> out;
    QString lit, litRaw;
    bool litQuoted = false;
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
            if (j < n && fmt[j] == QLatin1Char('\'')) {
                lit += c;
                litRaw += QStringLiteral("''");
                litQuoted = true;
                i += 2;
                continue;
            }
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
        while (cap && i + len < n && fmt[i + len] == c && len < cap)
            ++len;
        if (c == QLatin1Char('y') && len == 3) len = 2;
        if (c == QLatin1Char('z') && len == 2) len = 1;
        if (!cap || (c == QLatin1Char('y') && len == 1)) {
            lit += c;
            litRaw += c;
            ++i;
            continue;
        }
        flush();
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

// A time format without its time-zone field, and without the blanks, commas
// and brackets that only served to set the zone apart. A day period ("B", which
// QLocale would write as a letter B) becomes AM/PM.
QString withoutZone(const QString& fmt) {
    std::vector<Token> tk = tokenize(fmt);
    const bool hadZone = std::erase_if(tk, [](const Token& t) { return t.field == 't'; }) > 0;
    auto trimmable = [](const Token& t) {
        static const QRegularExpression mark(QStringLiteral("^[\\s,()\\[\\]]*$"));
        return t.field == 0 && !t.quoted && mark.match(t.raw).hasMatch();
    };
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
            raw.replace(QLatin1Char('B'), QLatin1String("AP"));
        }
        out += raw;
    }
    return out;
}

// The first mark between two numeric fields of a format (not a blank, an
// invisible direction mark or a comma); `fallback` when there is none.
QString separatorOf(const QString& fmt, const QString& fallback) {
    for (const Token& t : tokenize(fmt)) {
        if (t.field != 0 || t.quoted) continue;
        for (QChar c : t.raw)
            if (!c.isSpace() && c.category() != QChar::Other_Format && c != QLatin1Char(','))
                return QString(c);
    }
    return fallback;
}

// Text with digits of any script as ASCII digits, invisible marks dropped and
// blanks of every kind as single blanks.
QString plain(const QString& text) {
    const std::u32string f = fold(text, true);
    return QString::fromUcs4(f.data(), qsizetype(f.size()));
}

// The formats of the current default locale, worked out once per locale.
struct Formats {
    QString shortDate, longTime, dateSeparator, timeSeparator;
    std::vector<Token> dateTokens, timeTokens, dateTimeTokens, shortTimeTokens;
    std::vector<std::u32string> months[12], weekdays, am, pm;
    QString pmText;               // folded
    QRegularExpression timeOfDay; // H:mm[:ss] with AM/PM before or after
    // The general date's shapes and reading keys, worked out at their first use.
    mutable std::optional<QHash<QString, QString>> shapes;
};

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
    const QString am = loc.amText().isEmpty() ? QStringLiteral("AM") : loc.amText();
    const QString pm = loc.pmText().isEmpty() ? QStringLiteral("PM") : loc.pmText();
    f.pmText = plain(pm);
    const QString half =
        QStringLiteral("(%1|%2|am|pm)")
            .arg(QRegularExpression::escape(plain(am)), QRegularExpression::escape(f.pmText));
    const QString sep = QStringLiteral("(?::|%1)").arg(QRegularExpression::escape(plain(f.timeSeparator)));
    f.timeOfDay = QRegularExpression(
        QStringLiteral("^(?:%1 ?)?(\\d{1,2})%2(\\d{1,2})(?:%2(\\d{1,2}))?(?: ?%1)?$").arg(half, sep),
        QRegularExpression::CaseInsensitiveOption);
    f.am = {fold(loc.amText(), true), U"am"};
    f.pm = {fold(loc.pmText(), true), U"pm"};
    return f;
}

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

struct Fields {
    int year = -1, month = -1, day = -1, hour = -1, minute = 0, second = 0;
    int half = -1; // 0 AM, 1 PM
    bool twoDigitYear = false, twelveHour = false;
    bool shortYear = false; // one or two digits where four were due
};

// Length of `word` at `pos` in `s`, a blank in the word also matching no blank.
// 0 when it is not there (an empty word never matches).
size_t wordAt(const std::u32string& s, size_t pos, const std::u32string& word) {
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
    if (t.field == 't') return matchFrom(f, tk, i + 1, s, pos, fields, out); // never written
    if ((t.field == 'M' || t.field == 'd') && t.count >= 3) {
        if (t.field == 'd') return tryWords(f.weekdays, [](Fields&) {});
        for (int m = 0; m < 12; ++m)
            if (tryWords(f.months[m], [m](Fields& x) { x.month = m + 1; })) return true;
        return false;
    }
    const int maxDigits = t.field == 'y' ? t.count : t.field == 'z' ? 3 : 2;
    size_t digits = 0;
    while (digits < size_t(maxDigits) && pos + digits < s.size() && s[pos + digits] >= U'0' &&
           s[pos + digits] <= U'9')
        ++digits;
    for (size_t len = digits; len >= 1; --len) {
        int v = 0;
        for (size_t k = 0; k < len; ++k)
            v = v * 10 + int(s[pos + k] - U'0');
        Fields next = fields;
        switch (t.field) {
        case 'y':
            next.year = v;
            next.twoDigitYear = t.count == 2;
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

// The date and time that `s` gives read with the tokens, or invalid ones. With
// `centuryFromShortYear`, a four-digit year written in one or two digits is a
// two-digit year, as a short date of two year digits writes it.
bool readWith(const Formats& f, const std::vector<Token>& tk, const std::u32string& s, QDate& date,
              QTime& time, bool centuryFromShortYear = false) {
    if (tk.empty()) return false;
    Fields x;
    if (!matchFrom(f, tk, 0, s, 0, Fields(), x)) return false;
    const bool hasAp = std::any_of(tk.begin(), tk.end(), [](const Token& t) { return t.field == 'a'; });
    if (x.year >= 0 || x.month >= 0 || x.day >= 0) {
        int y = x.year;
        if (x.twoDigitYear || (centuryFromShortYear && x.shortYear)) y += y < 30 ? 2000 : 1900;
        date = QDate(y, x.month, x.day);
        if (!date.isValid()) return false;
    }
    if (x.hour >= 0) {
        int h = x.hour;
        if (x.twelveHour && hasAp) {
            if (h < 1 || h > 12 || x.half < 0) return false;
            h = h % 12 + (x.half == 1 ? 12 : 0);
        }
        time = QTime(h, x.minute, x.second);
        if (!time.isValid()) return false;
    }
    return true;
}

QString shortDateFormat() {
    return formats().shortDate;
}

QString longTimeFormat() {
    return formats().longTime;
}

// The number with at least `width` digits, zeros in front.
void appendPadded(QString& s, int n, int width) {
    if (n < 0 || n > 9999) {
        s += QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
        return;
    }
    char16_t digits[4];
    int len = 0;
    do {
        digits[len++] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n > 0);
    for (int i = len; i < width; ++i)
        s += QLatin1Char('0');
    while (len > 0)
        s += QChar(digits[--len]);
}

QString two(int n) {
    QString s;
    appendPadded(s, n, 2);
    return s;
}

int hour12(int h) {
    int r = h % 12;
    return r == 0 ? 12 : r;
}

} // namespace

QString DateSeparator() {
    return formats().dateSeparator;
}

QString TimeSeparator() {
    return formats().timeSeparator;
}

QString AMDesignator() {
    const QString s = QLocale().amText();
    return s.isEmpty() ? QStringLiteral("AM") : s;
}

QString PMDesignator() {
    const QString s = QLocale().pmText();
    return s.isEmpty() ? QStringLiteral("PM") : s;
}

QString ShortDate(const QDate& d) {
    return QLocale().toString(d, shortDateFormat());
}

QString LongTime(const QTime& t) {
    return QLocale().toString(t, longTimeFormat());
}

QString GeneralDate(const QDateTime& t) {
    // Only the wall-clock date and time count: a time in the hour the local
    // zone skips in spring is still written as it stands.
    if (!t.date().isValid() || !t.time().isValid()) return {};
    const QTime tm = t.time();
    if (tm.hour() == 0 && tm.minute() == 0 && tm.second() == 0) return ShortDate(t.date());
    return ShortDate(t.date()) + QLatin1Char(' ') + LongTime(tm);
}

QString FormatHHNN(const QTime& t) {
    return two(t.hour()) + TimeSeparator() + two(t.minute());
}

QString FormatClock(const QTime& t) {
    QString s;
    s.reserve(11);
    appendPadded(s, hour12(t.hour()), 1);
    s += QLatin1Char(':');
    appendPadded(s, t.minute(), 2);
    s += QLatin1Char(':');
    appendPadded(s, t.second(), 2);
    s += t.hour() < 12 ? QLatin1String(" AM") : QLatin1String(" PM");
    return s;
}

QString FormatHNN_AMPM(const QTime& t) {
    return QString::number(hour12(t.hour())) + QLatin1Char(':') + two(t.minute()) +
           (t.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString FormatGridDate(const QDateTime& t) {
    const Formats& f = formats();
    const QDate d = t.date();
    const QTime tm = t.time();
    QString s;
    s.reserve(32);
    appendPadded(s, d.month(), 2);
    s += f.dateSeparator;
    appendPadded(s, d.day(), 2);
    s += f.dateSeparator;
    appendPadded(s, d.year(), 4);
    s += QLatin1Char(' ');
    appendPadded(s, hour12(tm.hour()), 2);
    s += f.timeSeparator;
    appendPadded(s, tm.minute(), 2);
    s += QLatin1Char(' ');
    s += tm.hour() < 12 ? AMDesignator() : PMDesignator();
    return s;
}

QString FormatMMDDYY(const QDate& d) {
    const QString ds = DateSeparator();
    return two(d.month()) + ds + two(d.day()) + ds + two(d.year() % 100);
}

QDateTime ZeroDate() {
    return QDateTime(ZeroDay(), QTime(0, 0));
}

QDate ZeroDay() {
    return QDate(1899, 12, 30);
}

std::optional<QDateTime> ParseDateTime(const QString& text) {
    const Formats& fm = formats();
    const std::u32string folded = fold(text, true);
    if (folded.empty()) return std::nullopt;
    // First the locale's own forms, exactly as GeneralDate writes them (month
    // names, native digits, no-break spaces); then the numeric forms below.
    {
        QDate date = ZeroDate().date();
        QTime time(0, 0);
        if (readWith(fm, fm.dateTimeTokens, folded, date, time) ||
            readWith(fm, fm.dateTokens, folded, date, time) ||
            readWith(fm, fm.timeTokens, folded, date, time))
            return QDateTime(date, time);
    }
    const QString s = QString::fromUcs4(folded.data(), qsizetype(folded.size()));
    const QLocale loc;
    // Split into a date part (the locale's field order) and a time part.
    const QString ds = QRegularExpression::escape(DateSeparator());
    const QString ts = QRegularExpression::escape(TimeSeparator());
    const QString am = QRegularExpression::escape(plain(AMDesignator()));
    const QString pm = QRegularExpression::escape(plain(PMDesignator()));
    static thread_local QString lastKey;
    static thread_local QRegularExpression re;
    const QString key = ds + QLatin1Char('|') + ts + QLatin1Char('|') + am + QLatin1Char('|') + pm;
    if (key != lastKey) {
        re = QRegularExpression(
            QStringLiteral("^(?:(\\d{1,4})(?:%1|-)(\\d{1,2})(?:%1|-)(\\d{1,4}))?\\s*"
                           "(?:(\\d{1,2})%2(\\d{1,2})(?:%2(\\d{1,2}))?\\s*(%3|%4|AM|PM|am|pm)?)?$")
                .arg(ds, ts, am, pm),
            QRegularExpression::CaseInsensitiveOption);
        lastKey = key;
    }
    const auto m = re.match(s);
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(4).isEmpty())) return std::nullopt;

    QDate date = ZeroDate().date();
    if (!m.captured(1).isEmpty()) {
        int a = m.captured(1).toInt(), b = m.captured(2).toInt(), c = m.captured(3).toInt();
        // Field order from the locale's short date pattern.
        const QString f = loc.dateFormat(QLocale::ShortFormat);
        const qsizetype iy = f.indexOf(QLatin1Char('y')), im = f.indexOf(QLatin1Char('M')),
                        id = f.indexOf(QLatin1Char('d'));
        int y, mo, d;
        if (m.captured(1).size() == 4) { // ISO-like y-m-d
            y = a, mo = b, d = c;
        } else if (iy < im && iy < id) {
            y = a, mo = im < id ? b : c, d = im < id ? c : b;
        } else if (im < id) {
            mo = a, d = b, y = c;
        } else {
            d = a, mo = b, y = c;
        }
        if (m.captured(3).size() <= 2 && !(m.captured(1).size() == 4)) y += (y < 30) ? 2000 : 1900;
        date = QDate(y, mo, d);
        if (!date.isValid()) return std::nullopt;
    }
    QTime time(0, 0);
    if (!m.captured(4).isEmpty()) {
        int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), se = m.captured(6).toInt();
        const QString ap = m.captured(7);
        if (!ap.isEmpty()) {
            if (h < 1 || h > 12) return std::nullopt;
            const bool isPm = ap.compare(plain(PMDesignator()), Qt::CaseInsensitive) == 0 ||
                              ap.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
            h = (h % 12) + (isPm ? 12 : 0);
        }
        time = QTime(h, mi, se);
        if (!time.isValid()) return std::nullopt;
    }
    return QDateTime(date, time);
}

// What a general date text of the locale is read with; the rest of Formats
// is not used for it.
struct GeneralDateReader::Data {
    Formats f;
    QString signature;
};

GeneralDateReader::GeneralDateReader(const QLocale& locale) : m_d(std::make_unique<Data>()) {
    m_d->f = formatsOf(locale);
    const Formats& f = m_d->f;
    const auto uses = [&](char field, int minCount) {
        return std::any_of(f.dateTimeTokens.begin(), f.dateTimeTokens.end(),
                           [&](const Token& t) { return t.field == field && t.count >= minCount; });
    };
    // Two locales with the same signature read every text alike.
    QString& sig = m_d->signature;
    sig = f.shortDate + QChar(0x1f) + f.longTime;
    const auto add = [&](const std::vector<std::u32string>& words) {
        for (const auto& w : words)
            sig += QChar(0x1f) + QString::fromUcs4(w.data(), qsizetype(w.size()));
    };
    if (uses('a', 1)) {
        add(f.am);
        add(f.pm);
    }
    if (uses('M', 3))
        for (const auto& names : f.months)
            add(names);
    if (uses('d', 3)) add(f.weekdays);
}

GeneralDateReader::~GeneralDateReader() = default;
GeneralDateReader::GeneralDateReader(GeneralDateReader&&) noexcept = default;
GeneralDateReader& GeneralDateReader::operator=(GeneralDateReader&&) noexcept = default;

const QString& GeneralDateReader::signature() const {
    return m_d->signature;
}

namespace {
// A general date text as the locale of `f` writes it: a date and time, or a date alone.
std::optional<QDateTime> readGeneral(const Formats& f, const QString& text) {
    const std::u32string folded = fold(text, true);
    if (folded.empty()) return std::nullopt;
    QDate date = ZeroDay();
    QTime time(0, 0);
    if (readWith(f, f.dateTimeTokens, folded, date, time, true) ||
        readWith(f, f.dateTokens, folded, date, time, true))
        return QDateTime(date, time);
    return std::nullopt;
}

// Folded text without its blanks, each run of digits as one '0'.
void appendShape(std::u32string& out, const std::u32string& folded) {
    for (char32_t c : folded) {
        if (c == U' ') continue;
        if (c >= U'0' && c <= U'9') {
            if (out.empty() || out.back() != U'0') out.push_back(U'0');
            continue;
        }
        out.push_back(c);
    }
}

// One way a token list can be written: its shape and the word (or none) that
// each token takes.
struct Expansion {
    std::u32string shape;
    std::vector<const std::u32string*> words;
};

// Every way the tokens from `i` on can be written, each name and AM/PM word in
// all its forms.
void expand(const Formats& f, const std::vector<Token>& tk, Expansion& e, std::vector<Expansion>& out) {
    const size_t i = e.words.size();
    if (i == tk.size()) {
        out.push_back(e);
        return;
    }
    const Token& t = tk[i];
    const auto with = [&](const std::u32string* word, const std::u32string& text) {
        Expansion next{e.shape, e.words};
        appendShape(next.shape, text);
        next.words.push_back(word);
        expand(f, tk, next, out);
    };
    const auto eachWord = [&](const std::vector<std::u32string>& words) {
        for (const auto& w : words)
            if (!w.empty()) with(&w, w); // an empty word never matches
    };
    if (t.field == 'a') {
        eachWord(f.am);
        eachWord(f.pm);
    } else if (t.field == 'd' && t.count >= 3) {
        eachWord(f.weekdays);
    } else if (t.field == 'M' && t.count >= 3) {
        for (const auto& names : f.months)
            eachWord(names);
    } else {
        with(nullptr, t.field == 0 ? t.literal : t.field == 't' ? std::u32string() : U"0");
    }
}

// What decides the reading of a text of one shape with the tokens: the
// literals, the numeric fields, and of each name or AM/PM field the words
// (with their values) that texts of this shape can hold there, in the order
// they are tried. A word tried again after itself changes nothing.
QString readingKey(const Formats& f, const std::vector<Token>& tk,
                   const std::vector<const Expansion*>& ways) {
    QString key;
    const auto add = [&](const std::u32string& s) {
        key += QString::fromUcs4(s.data(), qsizetype(s.size()));
    };
    for (size_t i = 0; i < tk.size(); ++i) {
        const Token& t = tk[i];
        if (t.field == 0) {
            key += QLatin1Char('\x1e');
            add(t.literal);
            continue;
        }
        key += QLatin1Char('\x1f');
        key += QLatin1Char(t.field);
        if (t.field == 'y') key += QString::number(t.count);
        std::vector<std::u32string> seen;
        const auto listed = [&](const std::vector<std::u32string>& words, int value) {
            for (const auto& w : words) {
                const bool held = std::any_of(ways.begin(), ways.end(), [&](const Expansion* e) {
                    return e->words[i] && *e->words[i] == w;
                });
                if (!held || std::find(seen.begin(), seen.end(), w) != seen.end()) continue;
                seen.push_back(w);
                key += QChar(0x1d);
                add(w);
                key += QChar(0x1c) + QString::number(value);
            }
        };
        if (t.field == 'a') {
            listed(f.am, 0);
            listed(f.pm, 1);
        } else if (t.field == 'd' && t.count >= 3) {
            listed(f.weekdays, 0);
        } else if (t.field == 'M' && t.count >= 3) {
            for (int m = 0; m < 12; ++m)
                listed(f.months[m], m + 1);
        }
    }
    return key;
}

// The reading key (readingKey) of the tokens for each shape they can take.
QHash<QString, QString> keysByShape(const Formats& f, const std::vector<Token>& tk) {
    std::vector<Expansion> all;
    Expansion start;
    expand(f, tk, start, all);
    QHash<QString, std::vector<const Expansion*>> byShape;
    for (const Expansion& e : all)
        byShape[QString::fromUcs4(e.shape.data(), qsizetype(e.shape.size()))].push_back(&e);
    QHash<QString, QString> out;
    for (auto it = byShape.cbegin(); it != byShape.cend(); ++it)
        out.insert(it.key(), readingKey(f, tk, it.value()));
    return out;
}

// The reading key of the general date text for each shape it can take. A text
// is read with the date-and-time tokens if they can, else with the date's.
QHash<QString, QString> shapesOf(const Formats& f) {
    const QHash<QString, QString> withTime = keysByShape(f, f.dateTimeTokens);
    const QHash<QString, QString> dateAlone = keysByShape(f, f.dateTokens);
    QHash<QString, QString> out;
    for (const QString& shape : QSet<QString>(withTime.keyBegin(), withTime.keyEnd()) +
                                    QSet<QString>(dateAlone.keyBegin(), dateAlone.keyEnd()))
        out.insert(shape, withTime.value(shape) + QChar(0x1b) + dateAlone.value(shape));
    return out;
}
} // namespace

QString DateShape(const QString& text) {
    std::u32string out;
    appendShape(out, fold(text, true));
    return QString::fromUcs4(out.data(), qsizetype(out.size()));
}

QHash<QString, QString> GeneralDateReader::shapes() const {
    return shapesOf(m_d->f);
}

std::optional<QDateTime> GeneralDateReader::read(const QString& text) const {
    return readGeneral(m_d->f, text);
}

std::optional<QDateTime> ReadGeneralDate(const QString& text) {
    return readGeneral(formats(), text);
}

QHash<QString, QString> GeneralDateShapes() {
    const Formats& f = formats();
    if (!f.shapes) f.shapes = shapesOf(f);
    return *f.shapes;
}

std::optional<QTime> ParseTimeOfDay(const QString& text) {
    const Formats& fm = formats();
    const std::u32string folded = fold(text, true);
    if (folded.empty()) return QTime(0, 0);
    const QString s = QString::fromUcs4(folded.data(), qsizetype(folded.size()));
    if (const auto m = fm.timeOfDay.match(s); m.hasMatch()) {
        int h = m.captured(2).toInt();
        const QString before = m.captured(1), after = m.captured(5);
        if (!before.isEmpty() && !after.isEmpty()) return std::nullopt;
        const QString ap = before.isEmpty() ? after : before;
        if (!ap.isEmpty()) {
            if (h < 1 || h > 12) return std::nullopt;
            const bool isPm = ap == fm.pmText || ap == QLatin1String("pm");
            h = h % 12 + (isPm ? 12 : 0);
        }
        const QTime t(h, m.captured(3).toInt(), m.captured(4).toInt());
        if (t.isValid()) return t;
        return std::nullopt;
    }
    // The locale's own time forms ("8 h 30 min", "8.30.00"...).
    QDate date;
    QTime time;
    if (readWith(fm, fm.shortTimeTokens, folded, date, time) ||
        readWith(fm, fm.timeTokens, folded, date, time))
        if (time.isValid()) return time;
    return std::nullopt;
}

} // namespace Regional
