#include "platform/WrittenDate.h"

#include "platform/RegionalText.h"

#include <QLocale>
#include <QSet>
#include <cstdlib>
#include <vector>

namespace Regional {
namespace {

// Every locale Qt knows, one reader per way of writing the general date.
const std::vector<GeneralDateReader>& everyLocale() {
    static const std::vector<GeneralDateReader> readers = [] {
        std::vector<GeneralDateReader> out;
        QSet<QString> seen;
        for (const QLocale& loc :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            GeneralDateReader r(loc);
            if (seen.contains(r.signature())) continue;
            seen.insert(r.signature());
            out.push_back(std::move(r));
        }
        return out;
    }();
    return readers;
}

qint64 distance(const QDateTime& a, const QDateTime& b) {
    return std::abs(a.secsTo(b));
}

} // namespace

std::optional<QDateTime> ReadWrittenDate(const QString& text, const QDateTime& near) {
    if (const auto here = ReadGeneralDate(text)) return here;

    const QString trimmed = text.trimmed();
    for (Qt::DateFormat iso : {Qt::ISODateWithMs, Qt::ISODate}) {
        const QDateTime t = QDateTime::fromString(trimmed, iso);
        if (t.isValid()) return t;
    }

    std::optional<QDateTime> best;
    for (const GeneralDateReader& r : everyLocale()) {
        const std::optional<QDateTime> t = r.read(text);
        if (!t) continue;
        if (!best) {
            best = t;
            if (!near.isValid()) break;
        } else if (distance(*t, near) < distance(*best, near)) {
            best = t;
        }
    }
    if (best) return best;
    return ParseDateTime(text);
}

} // namespace Regional
