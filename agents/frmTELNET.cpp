/*
 * Checks that a TELNET port accepts a connection. StartWork resets the socket and connects to the
 * target on port 23. The connect handler only moves to StepConnected, and the next tick reports
 * Up. A socket error reports Down. So does a tick that finds more than ten seconds gone while
 * still connecting.
 */
#include "agents/frmTELNET.h"

#include "platform/TcpClient.h"

#include <QLabel>

frmTELNET::frmTELNET(GlobalVars& g, DoneFn done, QWidget* owner)
    : AgentFrame(g, std::move(done), owner,
                 {"frmTELNET", QStringLiteral("Testing System Status (TELNET)"), QStringLiteral("Address:"),
                  kTimerMs}),
      Winsock1(new TcpClient(this)) {
    Winsock1->setObjectName(QStringLiteral("Winsock1"));
    connect(Winsock1, &TcpClient::Connected, this, &frmTELNET::Winsock1_Connect);
    connect(Winsock1, &TcpClient::DataArrival, this, &frmTELNET::Winsock1_DataArrival);
    connect(Winsock1, &TcpClient::Error, this, &frmTELNET::Winsock1_Error);
    Load();
}

frmTELNET::~frmTELNET() = default;

bool frmTELNET::StartWork() {
    // The socket is closed and its settings reset before each connect.
    Winsock1->Close();
    Winsock1->setProtocol(TcpClient::sckTCPProtocol);
    Winsock1->setLocalPort(0);
    Winsock1->setRemotePort(0);
    Winsock1->setRemoteHost(QString());
    // A false return makes the frame log FailureLine and report Down at the first tick.
    if (!Winsock1->Connect(Target(), kPort)) return false;
    m_step = StepConnecting;
    m_stepStart = NowSecs();
    return true;
}

QString frmTELNET::FailureLine() const {
    return QStringLiteral("TELNET: Error processing system ") + EntityName();
}

void frmTELNET::ReleaseControls() {
    if (Winsock1->State() != TcpClient::sckClosed) Winsock1->Close();
}

void frmTELNET::Winsock1_Connect() {
    if (finished()) return;
    // Up is reported at the next tick, not inside the socket handler.
    m_step = StepConnected;
    lblResponse->setText(QStringLiteral("Connected"));
}

void frmTELNET::Winsock1_DataArrival(qint32) {
    Winsock1->GetData(); // the banner is not looked at
}

void frmTELNET::Winsock1_Error(qint16, const QString&) {
    // If the check has already reported, FinishCheck ignores this.
    FinishCheck(QStringLiteral("Down"));
}

void frmTELNET::TickWork() {
    if (m_step == StepConnecting) { // AwaitConnect
        // Start 100 and a tick at 110.2 gives Down; at exactly 10 seconds the connect is still
        // awaited.
        if (ElapsedSince(m_stepStart) > kLimitSecs) FinishCheck(QStringLiteral("Down"));
    } else if (m_step == StepConnected) { // ReportUp
        FinishCheck(QStringLiteral("Up"));
    }
}
