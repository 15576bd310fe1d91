#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <algorithm>
#include <iterator>

// Which failures (by file or by reason) were said and when, so that one that
// keeps failing is said once an hour rather than on every pass or write.
class OncePerHour final {
public:
    // True when key was not said within the hour before now; from now it has been.
    bool first(const QString& key, const QDateTime& now) {
        // A key's own age decides, so that a call costs the same however many
        // files fail; a clock set back makes it said again rather than silent.
        auto it = m_said.find(key);
        if (it != m_said.end()) {
            const qint64 since = it.value().secsTo(now);
            if (since >= 0 && since < 3600) return false;
            it.value() = now;
            return true;
        }
        if (m_said.size() >= m_pruneAt) forgetOld(now);
        m_said.insert(key, now);
        return true;
    }

private:
    // Old keys go when the table has doubled since the last sweep, which keeps
    // the sweeps' cost in proportion to the calls that grew it.
    void forgetOld(const QDateTime& now) {
        for (auto it = m_said.begin(); it != m_said.end();) {
            const qint64 since = it.value().secsTo(now);
            it = since >= 3600 || since < 0 ? m_said.erase(it) : std::next(it);
        }
        m_pruneAt = std::max<qsizetype>(kFirstSweep, 2 * m_said.size());
    }

    static constexpr qsizetype kFirstSweep = 64;
    QHash<QString, QDateTime> m_said;
    qsizetype m_pruneAt = kFirstSweep;
};
