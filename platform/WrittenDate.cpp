#include "platform/WrittenDate.h"

#include "platform/GeneralDateReader.h"
#include "platform/RegionalText.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <cstdlib>
#include <utility>
#include <vector>

namespace Regional {
namespace {

// Every locale Qt knows, one reader per way of writing the general date, and
// for each text shape the readers that may read it, one of each way they read
// it: a text is tried only by these, a few readings rather than a hundred.
struct OtherLocales {
    struct Candidate {
        const GeneralDateReader* reader;
        QString key; // the shape's reading key
    };
    std::vector<GeneralDateReader> readers;
    QHash<QString, std::vector<Candidate>> byShape;
};

const OtherLocales& otherLocales() {
    static const OtherLocales all = [] {
        OtherLocales out;
        QSet<QString> seen;
        for (const QLocale& loc :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            GeneralDateReader r(loc);
            if (seen.contains(r.signature())) continue;
            seen.insert(r.signature());
            out.readers.push_back(std::move(r));
        }
        // Of readers that read a shape alike, the first is enough.
        QSet<QString> keys;
        for (const GeneralDateReader& r : out.readers) {
            const QHash<QString, QString> shapes = r.shapes();
            for (auto it = shapes.cbegin(); it != shapes.cend(); ++it)
                if (!keys.contains(it.key() + QChar(0x1a) + it.value())) {
                    keys.insert(it.key() + QChar(0x1a) + it.value());
                    out.byShape[it.key()].push_back({&r, it.value()});
                }
        }
        return out;
    }();
    return all;
}

// A file holds no date later than its last write; its text is local time,
// perhaps of another zone, so allow the widest gap between zones (UTC+14 to
// UTC-12).
constexpr qint64 kZoneSpanSecs = 26 * 3600;

// Readings past the file's time lose to any that are not, then the nearest wins.
std::pair<bool, qint64> rank(const QDateTime& t, const QDateTime& fileTime) {
    const qint64 after = fileTime.secsTo(t);
    return {after > kZoneSpanSecs, std::abs(after)};
}

} // namespace

std::optional<QDateTime> ReadWrittenDate(const QString& text, const QDateTime& near) {
    // The first reading, or a later one that ranks better against the file's
    // time: a text that reads as one date keeps it whatever that time.
    std::optional<QDateTime> best;
    const auto consider = [&](const std::optional<QDateTime>& t) {
        if (!t) return;
        if (!best || rank(*t, near) < rank(*best, near)) best = t;
    };
    const QString shape = DateShape(text);
    // Empty where the current locale reads no text of this shape.
    const QString hereKey = GeneralDateShapes().value(shape);
    if (!hereKey.isEmpty()) consider(ReadGeneralDate(text));
    if (best && !near.isValid()) return best;

    const QString trimmed = text.trimmed();
    for (Qt::DateFormat iso : {Qt::ISODateWithMs, Qt::ISODate}) {
        const QDateTime t = QDateTime::fromString(trimmed, iso);
        if (t.isValid()) {
            consider(t);
            break;
        }
    }
    if (best && !near.isValid()) return best;

    const OtherLocales& others = otherLocales();
    if (const auto candidates = others.byShape.constFind(shape); candidates != others.byShape.cend())
        for (const OtherLocales::Candidate& c : *candidates) {
            if (c.key == hereKey) continue; // reads it as the current locale did
            consider(c.reader->read(text));
            if (best && !near.isValid()) return best;
        }
    if (best) return best;
    return ParseDateTime(text);
}

} // namespace Regional
