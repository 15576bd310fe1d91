/*
 * Formats and parses dates and times for this program's displays, mostly through the separators
 * and patterns that formats() supplies. The fixed-shape writers pad their fields with
 * appendPadded. ParseDateTime first tries the locale's own forms through readWith, then falls back
 * to a numeric regular expression whose field order follows the locale's short date pattern.
 * ParseTimeOfDay does the reverse: its numeric pattern comes first, then the locale forms.
 */
#include "platform/RegionalText.h"

#include "platform/DateFormats.h"

#include <QLocale>
#include <QRegularExpression>
#include <string>

namespace Regional {

using detail::fold;
using detail::Formats;
using detail::formats;
using detail::plain;
using detail::readWith;

namespace {

QString shortDateFormat() {
    return formats().shortDate;
}

QString longTimeFormat() {
    return formats().longTime;
}

// The number with at least `width` digits, zeros in front.
void appendPadded(QString& s, int n, int width) {
    // The four-slot buffer below holds only 0 to 9999, so anything else is padded by QString::arg.
    if (n < 0 || n > 9999) {
        s += QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
        return;
    }
    char16_t digits[4];
    int len = 0;
    // Digits are collected lowest first and written back in reverse after the zero fill; n=7,
    // width 2 gives one '0' and then "07".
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
    // Both 0 and 12 become 12; 13 becomes 1.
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
    // Milliseconds are not checked, so 00:00:00.500 still shows the date alone.
    if (tm.hour() == 0 && tm.minute() == 0 && tm.second() == 0) return ShortDate(t.date());
    return ShortDate(t.date()) + QLatin1Char(' ') + LongTime(tm);
}

QString FormatHHNN(const QTime& t) {
    return two(t.hour()) + TimeSeparator() + two(t.minute());
}

// Separators and AM/PM are fixed here, not the locale's; the hour is unpadded, e.g. 9:05:03 AM.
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

// Month, day and year in that order whatever the locale; the hour is padded to two digits, so hour
// 14 becomes 02 with the locale's PM designator, and a year below 1000 is zero-filled to four
// digits.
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
    // Only the last two digits of the year: 2005 gives 05.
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
    // Text that folds to nothing is no date.
    if (folded.empty()) return std::nullopt;
    // First the locale's own forms, exactly as GeneralDate writes them (month
    // names, native digits, no-break spaces); then the numeric forms below.
    {
        // A text with no date part gets the day of ZeroDate.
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
    // The pattern is rebuilt per thread only when the escaped separators or designators differ
    // from the last ones used, e.g. after a locale change.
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
    // At least one of the date and the time must be present.
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(4).isEmpty())) return std::nullopt;

    QDate date = ZeroDate().date();
    if (!m.captured(1).isEmpty()) {
        int a = m.captured(1).toInt(), b = m.captured(2).toInt(), c = m.captured(3).toInt();
        // Field order from the locale's short date pattern.
        const QString f = loc.dateFormat(QLocale::ShortFormat);
        const qsizetype iy = f.indexOf(QLatin1Char('y')), im = f.indexOf(QLatin1Char('M')),
                        id = f.indexOf(QLatin1Char('d'));
        int y, mo, d;
        // A four-digit first field is read as year, month, day whatever the locale says.
        if (m.captured(1).size() == 4) { // ISO-like y-m-d
            y = a, mo = b, d = c;
        } else if (iy < im && iy < id) {
            y = a, mo = im < id ? b : c, d = im < id ? c : b;
        } else if (im < id) {
            mo = a, d = b, y = c;
        } else {
            d = a, mo = b, y = c;
        }
        // When the third field has at most two digits and the first is not four, the year gets a
        // century: under 30 is 2000s, so 05 gives 2005 and 75 gives 1975.
        if (m.captured(3).size() <= 2 && !(m.captured(1).size() == 4)) y += (y < 30) ? 2000 : 1900;
        date = QDate(y, mo, d);
        // A month of 13 or a day like 31 in a 30-day month gives no result.
        if (!date.isValid()) return std::nullopt;
    }
    QTime time(0, 0);
    if (!m.captured(4).isEmpty()) {
        int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), se = m.captured(6).toInt();
        const QString ap = m.captured(7);
        if (!ap.isEmpty()) {
            // With a designator the hour must be 1 to 12; h % 12 makes 12 AM hour 0, 12 PM hour 12
            // and 3 PM hour 15.
            if (h < 1 || h > 12) return std::nullopt;
            const bool isPm = ap.compare(plain(PMDesignator()), Qt::CaseInsensitive) == 0 ||
                              ap.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
            h = (h % 12) + (isPm ? 12 : 0);
        }
        // Missing seconds read as 0.
        time = QTime(h, mi, se);
        if (!time.isValid()) return std::nullopt;
    }
    return QDateTime(date, time);
}

std::optional<QTime> ParseTimeOfDay(const QString& text) {
    const Formats& fm = formats();
    const std::u32string folded = fold(text, true);
    // Unlike ParseDateTime, empty text here means midnight.
    if (folded.empty()) return QTime(0, 0);
    const QString s = QString::fromUcs4(folded.data(), qsizetype(folded.size()));
    if (const auto m = fm.timeOfDay.match(s); m.hasMatch()) {
        int h = m.captured(2).toInt();
        const QString before = m.captured(1), after = m.captured(5);
        // A designator both before and after the time is rejected.
        if (!before.isEmpty() && !after.isEmpty()) return std::nullopt;
        const QString ap = before.isEmpty() ? after : before;
        if (!ap.isEmpty()) {
            if (h < 1 || h > 12) return std::nullopt;
            // Compared exactly, not ignoring case as ParseDateTime does; anything else counts as
            // AM.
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
    // Only the time is kept; whatever date the locale forms read is discarded.
    if (readWith(fm, fm.shortTimeTokens, folded, date, time) ||
        readWith(fm, fm.timeTokens, folded, date, time))
        if (time.isValid()) return time;
    return std::nullopt;
}

} // namespace Regional
