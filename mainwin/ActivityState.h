#pragma once

#include <QObject>
#include <QString>

// The activity the next tick performs (ProcessState) and its caption. The
// activity changes only through SetProcess.
class ActivityState final : public QObject {
    Q_OBJECT
public:
    enum : qint16 {
        Idle = 0,
        Scan = 1,
        Ping = 2,
        HTTP = 3,
        SMTP = 4,
        File = 5,
        Start = 6,
        Update = 7,
        Test = 8,
        Mail = 9,
        Page = 10,
        Notify = 11,
        Queue = 12,
        Telnet = 13,
        Service = 14
    };

    // scanState: the scan pass state, read for the "ScanIdle" caption.
    explicit ActivityState(const qint16& scanState, QObject* parent = nullptr);

    void SetProcess(qint16 state);
    qint16 ProcessState() const { return m_state; }
    const QString& caption() const { return m_caption; }

    // The caption of an activity; empty for a value outside 0 to 14.
    static QString Caption(qint16 state);

signals:
    void captionChanged(const QString& caption);

private:
    const qint16& m_scanState;
    qint16 m_state = Idle;
    QString m_caption;
};
