/*
 * Checks an HTTP target with a single request. StartWork sets the URL and runs it; a completed
 * response reports Up and an error reports Down. Each half-second tick reports Down once more than
 * five seconds have passed.
 */
#include "agents/frmHTTP.h"

#include "platform/InetTransfer.h"

#include <QLabel>
#include <QLineEdit>

frmHTTP::frmHTTP(GlobalVars& g, DoneFn done, QWidget* owner)
    : AgentFrame(
          g, std::move(done), owner,
          {"frmHTTP", QStringLiteral("Testing System Status (HTTP)"), QStringLiteral("URL:"), kTimerMs}),
      Inet1(new InetTransfer(this)) {
    Inet1->setObjectName(QStringLiteral("Inet1"));
    connect(Inet1, &InetTransfer::StateChanged, this, &frmHTTP::Inet1_StateChanged);
    Load();
}

frmHTTP::~frmHTTP() = default;

bool frmHTTP::StartWork() {
    m_timeoutSec = 5;
    // Past the agent's own limit nothing waits for the request.
    Inet1->setLimitMs((m_timeoutSec + 2) * 1000);
    // If setURL fails, Execute is not called; either false makes the frame log FailureLine and
    // report Down.
    return Inet1->setURL(txtURL->text()) && Inet1->Execute();
}

QString frmHTTP::FailureLine() const {
    return QStringLiteral("URL error for system ") + EntityName() + QStringLiteral(".");
}

void frmHTTP::ReleaseControls() {
    Inet1->Cancel();
}

void frmHTTP::Inet1_StateChanged(qint16 state) {
    // Also true after a failed start, so state changes before the first tick are ignored.
    if (finished()) return;
    lblResponse->setText(QStringLiteral("Response: ") + QString::number(state));
    if (state == InetTransfer::icResponseCompleted)
        FinishCheck(QStringLiteral("Up"));
    else if (state == InetTransfer::icError)
        FinishCheck(QStringLiteral("Down"));
}

void frmHTTP::TickWork() {
    // With start 100 and a tick at 105.5 the check is Down; exactly 5 seconds is still waiting.
    if (ElapsedSince(StartTime()) > m_timeoutSec) FinishCheck(QStringLiteral("Down"));
}
