#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class Clock;
class QLabel;
class QLineEdit;
class QTimer;
struct GlobalVars;

// The window and the life of the HTTP, SMTP, FILE and TELNET check agents.
// A subclass gives its captions and timer interval, starts its work in
// StartWork and does its tick work in TickWork; the frame loads the window
// from the current record of g.rsEntity, keeps the time display and reports
// exactly once through the completion operation it was given.
//
// The subclass's constructor calls Load() as its last statement (a base
// constructor cannot reach the subclass's StartWork).
class AgentFrame : public QDialog {
    Q_OBJECT
public:
    using DoneFn = std::function<void(const QString& result)>;

    ~AgentFrame() override;

    // Stops Timer1 and ends the modal display; called by the completion
    // operation. Nothing of the window acts after it.
    void Unload();

    // Whole seconds since midnight at load, halves to even.
    qint32 StartTime() const { return m_startTime; }
    // Whether the agent has reported (or, after a failed start, will report
    // "Down" at its first tick).
    bool finished() const { return m_finished; }
    const QString& Target() const { return m_target; }

    // Seconds since midnight of a time, with its fraction.
    static double SecondsOfDay(const QDateTime& t);
    // The clock's time of day rounded to whole seconds, halves to even.
    static qint32 WholeSecondsNow(const Clock& clock);
    // Seconds from the start value `start` (whole seconds since midnight) to
    // `now` (seconds since midnight): the day's 86 400 s are added when the
    // day has changed since the start. A start rounded up from the moment it
    // stands for is not a change of day: that gives 0.
    static double ElapsedSecs(qint32 start, double now);
    // "N seconds" for an elapsed time, N rounded halves to even.
    static QString SecondsText(double elapsed);

protected:
    struct Design {
        const char* formName; // "frmSMTP"
        QString caption;      // "Testing System Status (SMTP)"
        QString targetLabel;  // "Address:"
        int timerMs;          // Timer1's interval
    };

    AgentFrame(GlobalVars& g, DoneFn done, QWidget* owner, const Design& design);

    // The load sequence; the last statement of the subclass's constructor.
    void Load();

    // Starts the agent's own work at the end of the load. False (or an
    // exception) when the start fails: the frame writes FailureLine() and
    // reports "Down" at the first tick.
    virtual bool StartWork() = 0;
    // The agent's tick work, after the time display; not called once finished.
    virtual void TickWork() = 0;
    // The line for the message log when the start fails; empty: none.
    virtual QString FailureLine() const = 0;
    // Lets go of connections and requests before the report (the frame stops
    // Timer1 itself).
    virtual void ReleaseControls() {}

    // Reports the result once: stops Timer1, releases the controls and calls
    // the completion operation. Later calls do nothing.
    void FinishCheck(const QString& result);

    // Seconds elapsed since a start value, by the frame's rule, on the
    // program's clock.
    double ElapsedSince(qint32 start) const;
    qint32 NowSecs() const;
    QString EntityName() const { return m_entityName; }

    GlobalVars& g;
    QLabel* txtMessage;
    QLabel* Label2;
    QLineEdit* txtURL;
    QLabel* lblTime;
    QLabel* lblResponse;
    QTimer* Timer1;

private slots:
    void Timer1_Timer();

private:
    DoneFn m_done;
    QString m_target;
    QString m_entityName;
    qint32 m_startTime = 0;
    bool m_finished = false;
    bool m_reported = false;
    QString m_pendingResult; // a failed start's "Down", made at the first tick
};
