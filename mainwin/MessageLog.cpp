/*
 * Keeps the operator's message lines in memory and signals each change, so that a view can mirror
 * them.
 */
#include "mainwin/MessageLog.h"

#include "platform/Clock.h"
#include "platform/RegionalText.h"

MessageLog::MessageLog(const Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

void MessageLog::append(const QString& line) {
    m_lines.append(line);
    emit lineAppended(line);
}

void MessageLog::ShowMessage(const QString& message) {
    // The check runs before appending, so the log is cleared on the message that arrives while 201
    // lines are held, leaving the banner and that message as its only lines.
    if (m_lines.size() > kMaxLines) {
        m_lines.clear();
        emit cleared();
        ShowTime();
    }
    append(Regional::FormatHHNN(m_clock.now().time()) + QLatin1Char(' ') + message);
}

void MessageLog::ShowTime() {
    const QDateTime now = m_clock.now();
    append(QStringLiteral("********** ") + Regional::GeneralDate(now) + QStringLiteral(" **********"));
    m_lastBanner = now;
}
