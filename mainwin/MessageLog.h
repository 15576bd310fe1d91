#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>

class Clock;

// The operator's message log: every part of the program reports through
// ShowMessage. The window only shows what this holds.
class MessageLog final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 200;

    explicit MessageLog(const Clock& clock, QObject* parent = nullptr);

    // Appends "hh:nn text"; a log of more than 200 lines is cleared first and
    // restarted with a date banner.
    void ShowMessage(const QString& message);
    // Appends "********** <general date> **********" and sets LastBanner.
    void ShowTime();

    const QStringList& lines() const { return m_lines; }
    QDateTime LastBanner() const { return m_lastBanner; }

signals:
    void cleared();
    void lineAppended(const QString& line); // the new last line, to be selected

private:
    void append(const QString& line);

    const Clock& m_clock;
    QStringList m_lines;
    QDateTime m_lastBanner;
};
