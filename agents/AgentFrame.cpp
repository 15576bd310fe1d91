/*
 * Lays out the shared window of the check agents and runs their life from load to report. The
 * subclass constructor calls Load, which reads target and name from the current g.rsEntity record,
 * stamps the start time and calls StartWork. Each tick of Timer1 refreshes the time display and
 * calls TickWork until FinishCheck reports once. m_finished and m_reported keep every later tick,
 * handler or report from acting.
 */
#include "agents/AgentFrame.h"

#include "platform/Clock.h"
#include "platform/Twips.h"
#include "store/FieldRead.h"
#include "store/GlobalVars.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <cmath>
#include <exception>

namespace {

// Seconds in one day, added by ElapsedSecs when the time of day has wrapped past midnight since
// the start.
constexpr double kDaySecs = 86400.0;

// Names a control and sets its geometry, given in twips and converted to pixels.
template <class W> W* place(W* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QLatin1String(name));
    w->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
    return w;
}

} // namespace

AgentFrame::AgentFrame(GlobalVars& g, DoneFn done, QWidget* owner, const Design& design)
    : QDialog(owner), g(g), m_done(std::move(done)) {
    setObjectName(QLatin1String(design.formName));
    setWindowTitle(design.caption);
    setFixedSize(TwipsToPixels(5400), TwipsToPixels(2160));

    txtMessage = place(new QLabel(this), "txtMessage", 120, 120, 5160, 495);
    txtMessage->setWordWrap(true);
    Label2 = place(new QLabel(design.targetLabel, this), "Label2", 120, 720, 855, 255);
    txtURL = place(new QLineEdit(this), "txtURL", 1020, 690, 4260, 315);
    lblTime = place(new QLabel(QStringLiteral("Time: "), this), "lblTime", 120, 1200, 5160, 255);
    lblResponse = place(new QLabel(QStringLiteral("Waiting for response..."), this), "lblResponse", 120, 1560,
                        5160, 255);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(design.timerMs);
    connect(Timer1, &QTimer::timeout, this, &AgentFrame::Timer1_Timer);
}

AgentFrame::~AgentFrame() = default;

void AgentFrame::Load() {
    // With no current record the target and entity name stay empty, and StartWork sees an empty
    // target.
    if (g.rsEntity && g.rsEntity->hasCurrent()) {
        m_target = FieldRead::text(g.rsEntity->field(QStringLiteral("CheckData")));
        m_entityName = FieldRead::text(g.rsEntity->field(QStringLiteral("EntityName")));
    }
    txtMessage->setText(QStringLiteral("Sending request to ") + m_entityName);
    m_startTime = NowSecs();
    txtURL->setText(m_target);
    lblTime->setText(SecondsText(0));

    // An exception thrown by StartWork is treated the same as a false return.
    bool started = false;
    try {
        started = StartWork();
    } catch (const std::exception&) {
        started = false;
    }
    if (!started) {
        // Never report from inside the load: the step that shows the window
        // would find it already gone.
        ReleaseControls();
        const QString line = FailureLine();
        if (!line.isEmpty()) g.ShowMessage(line);
        // Setting m_finished here keeps the subclass handlers and FinishCheck quiet until the
        // first tick turns the pending result into the report.
        m_finished = true;
        m_pendingResult = QStringLiteral("Down");
    }
    Timer1->start();
}

void AgentFrame::Timer1_Timer() {
    if (m_reported) return;
    if (!m_pendingResult.isEmpty()) {
        // Cleared because FinishCheck returns at once while m_finished is set; the m_reported it
        // sets stops every later tick.
        m_finished = false;
        FinishCheck(m_pendingResult);
        return;
    }
    lblTime->setText(SecondsText(ElapsedSince(m_startTime)));
    try {
        TickWork();
    } catch (const std::exception&) {
        // An exception from the tick work reports Down; FinishCheck ignores this if the work had
        // already reported.
        FinishCheck(QStringLiteral("Down"));
    }
}

void AgentFrame::FinishCheck(const QString& result) {
    if (m_reported || m_finished) return;
    m_finished = true;
    m_reported = true;
    Timer1->stop();
    ReleaseControls();
    if (m_done) m_done(result); // unloads this window; nothing may follow
}

void AgentFrame::Unload() {
    Timer1->stop();
    // Both flags are set so a queued tick or socket handler does nothing; done(Accepted) ends the
    // exec that shows the window.
    m_finished = true;
    m_reported = true;
    ReleaseControls();
    done(QDialog::Accepted);
}

double AgentFrame::SecondsOfDay(const QDateTime& t) {
    return t.time().msecsSinceStartOfDay() / 1000.0;
}

qint32 AgentFrame::WholeSecondsNow(const Clock& clock) {
    return qint32(std::nearbyint(SecondsOfDay(clock.preciseNow()))); // halves to even
}

double AgentFrame::ElapsedSecs(qint32 start, double now) {
    // Examples: start 100, now 99.6 gives e = -0.4, clamped to 0; start 86390, now 5.0 gives e =
    // -86385, plus 86400 is 15 seconds.
    const double e = now - start;
    // The start may lie up to half a second ahead of the moment it was taken.
    if (e >= -0.5) return std::max(e, 0.0);
    return e + kDaySecs;
}

QString AgentFrame::SecondsText(double elapsed) {
    // Under the default rounding mode 2.5 becomes "2 seconds" and 3.5 becomes "4 seconds".
    return QString::number(qint64(std::nearbyint(elapsed))) + QStringLiteral(" seconds");
}

double AgentFrame::ElapsedSince(qint32 start) const {
    return ElapsedSecs(start, SecondsOfDay(g.clock.preciseNow()));
}

qint32 AgentFrame::NowSecs() const {
    return WholeSecondsNow(g.clock);
}
