#include "platform/RegionalText.h"

#include <QLocale>
#include <QRegularExpression>

namespace Regional {
namespace {

QString shortDateFormat() {
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    // Always four year digits.
    if (!f.contains(QLatin1String("yyyy"))) f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}

QString longTimeFormat() {
    QString f = QLocale().timeFormat(QLocale::LongFormat);
    // Drop any time-zone part ("t", "tt", "ttt", "tttt").
    static const QRegularExpression tz(QStringLiteral("\\s*\\bt+\\b"));
    f.remove(tz);
    return f.trimmed();
}

QString two(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

int hour12(int h) {
    int r = h % 12;
    return r == 0 ? 12 : r;
}

} // namespace

QString DateSeparator() {
    const QString f = QLocale().dateFormat(QLocale::ShortFormat);
    for (QChar c : f)
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\'') && c != QLatin1Char(','))
            return QString(c);
    return QStringLiteral("/"); // a locale that writes month names has no numeric separator
}

QString TimeSeparator() {
    const QString f = QLocale().timeFormat(QLocale::ShortFormat);
    for (QChar c : f)
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\'')) return QString(c);
    return QStringLiteral(":");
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
    if (!t.isValid()) return {};
    const QTime tm = t.time();
    if (tm.hour() == 0 && tm.minute() == 0 && tm.second() == 0) return ShortDate(t.date());
    return ShortDate(t.date()) + QLatin1Char(' ') + LongTime(tm);
}

QString FormatHHNN(const QTime& t) {
    return two(t.hour()) + TimeSeparator() + two(t.minute());
}

QString FormatClock(const QTime& t) {
    return QString::number(hour12(t.hour())) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') +
           two(t.second()) + (t.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString FormatHNN_AMPM(const QTime& t) {
    return QString::number(hour12(t.hour())) + QLatin1Char(':') + two(t.minute()) +
           (t.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString FormatGridDate(const QDateTime& t) {
    const QString ds = DateSeparator();
    const QDate d = t.date();
    const QTime tm = t.time();
    return two(d.month()) + ds + two(d.day()) + ds +
           QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + QLatin1Char(' ') +
           two(hour12(tm.hour())) + TimeSeparator() + two(tm.minute()) + QLatin1Char(' ') +
           (tm.hour() < 12 ? AMDesignator() : PMDesignator());
}

QString FormatMMDDYY(const QDate& d) {
    const QString ds = DateSeparator();
    return two(d.month()) + ds + two(d.day()) + ds + two(d.year() % 100);
}

QDateTime ZeroDate() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

std::optional<QDateTime> ParseDateTime(const QString& text) {
    const QString s = text.simplified();
    if (s.isEmpty()) return std::nullopt;
    const QLocale loc;
    // First the locale's own forms, exactly as GeneralDate writes them (month
    // names included); then the numeric forms below.
    const QString sd = shortDateFormat(), lt = longTimeFormat();
    if (QDateTime t = loc.toDateTime(s, sd + QLatin1Char(' ') + lt); t.isValid())
        return QDateTime(t.date(), t.time());
    if (QDate d = loc.toDate(s, sd); d.isValid()) return QDateTime(d, QTime(0, 0));
    if (QTime t = loc.toTime(s, lt); t.isValid()) return QDateTime(ZeroDate().date(), t);
    // Split into a date part (the locale's field order) and a time part.
    const QString ds = QRegularExpression::escape(DateSeparator());
    const QString ts = QRegularExpression::escape(TimeSeparator());
    const QString am = QRegularExpression::escape(AMDesignator());
    const QString pm = QRegularExpression::escape(PMDesignator());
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
            const bool isPm = ap.compare(PMDesignator(), Qt::CaseInsensitive) == 0 ||
                              ap.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
            h = (h % 12) + (isPm ? 12 : 0);
        }
        time = QTime(h, mi, se);
        if (!time.isValid()) return std::nullopt;
    }
    return QDateTime(date, time);
}

} // namespace Regional
