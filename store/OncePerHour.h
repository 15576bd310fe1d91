#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <iterator>

// Which failures (by file or by reason) were said and when, so that one that
// keeps failing is said once an hour rather than on every pass or write.
class OncePerHour final {
public:
    // True when key was not said within the hour before now; from now it has been.
    bool first(const QString& key, const QDateTime& now) {
        // Forgotten after the hour, and when the clock was set back, so that
        // nothing stays silent for long; this also keeps the table small.
        for (auto it = m_said.begin(); it != m_said.end();) {
            const qint64 since = it.value().secsTo(now);
            it = since >= 3600 || since < 0 ? m_said.erase(it) : std::next(it);
        }
        if (m_said.contains(key)) return false;
        m_said.insert(key, now);
        return true;
    }

private:
    QHash<QString, QDateTime> m_said;
};
