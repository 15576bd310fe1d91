#include "agents/frmSMTP.h"

#include "platform/TcpClient.h"

#include <QLabel>
#include <QTimer>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

frmSMTP::frmSMTP(GlobalVars& g, DoneFn done, QWidget* owner)
    : AgentFrame(
          g, std::move(done), owner,
          {"frmSMTP", QStringLiteral("Testing System Status (SMTP)"), QStringLiteral("Address:"), kTimerMs}),
      Winsock1(new TcpClient(this)) {
    Winsock1->setObjectName(QStringLiteral("Winsock1"));
    connect(Winsock1, &TcpClient::Connected, this, &frmSMTP::Winsock1_Connect);
    connect(Winsock1, &TcpClient::DataArrival, this, &frmSMTP::Winsock1_DataArrival);
    connect(Winsock1, &TcpClient::Error, this, &frmSMTP::Winsock1_Error);
    Load();
}

frmSMTP::~frmSMTP() = default;

bool frmSMTP::StartWork() {
    Winsock1->Close();
    Winsock1->setProtocol(TcpClient::sckTCPProtocol);
    Winsock1->setLocalPort(0);
    Winsock1->setRemotePort(0);
    Winsock1->setRemoteHost(QString());
    m_reply.clear();
    if (!Winsock1->Connect(Target(), kPort)) return false;
    m_step = StepConnecting;
    m_stepStart = NowSecs();
    return true;
}

QString frmSMTP::FailureLine() const {
    return QStringLiteral("SMTP: Error processing system ") + EntityName();
}

void frmSMTP::ReleaseControls() {
    if (Winsock1->State() != TcpClient::sckClosed) Winsock1->Close();
}

qint32 frmSMTP::GetReplyCode(const QString& reply) {
    // A multi-line greeting may come in pieces with pauses between them; a
    // server that sees HELO before its last line may refuse or drop us, and
    // the greeting's rest would be read as the answer to HELO.
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qint32 code = -1;
    for (qsizetype start = 0, end; (end = reply.indexOf(QLatin1Char('\n'), start)) >= 0; start = end + 1) {
        QStringView line = QStringView(reply).mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.size() < 3 || !digit(line[0]) || !digit(line[1]) || !digit(line[2])) return 0;
        const qint32 lineCode = line[0].digitValue() * 100 + line[1].digitValue() * 10 + line[2].digitValue();
        if (code >= 0 && lineCode != code) return 0;
        code = lineCode;
        if (line.size() == 3 || line[3] == QLatin1Char(' ')) return code;
        if (line[3] != QLatin1Char('-')) return 0;
    }
    return 0;
}

bool frmSMTP::stepTimedOut() const {
    return ElapsedSince(m_stepStart) > kStepLimitSecs;
}

void frmSMTP::Winsock1_Connect() {
    if (finished()) return;
    m_step = StepGreeting;
    m_stepStart = NowSecs();
    lblResponse->setText(QStringLiteral("Connected"));
}

void frmSMTP::Winsock1_DataArrival(qint32) {
    const QString data = Winsock1->GetData();
    if (finished()) return;
    m_reply += data.left(kReplyKeep - m_reply.size());
    if (m_reply.size() < kReplyKeep) return;
    // Only the start of the reply counts, so a full one is settled: unless it
    // is a whole reply with the code the step waits for, the check is "Down".
    // Ending now spares reading a server that never stops talking for the
    // rest of the step.
    const qint32 awaited = m_step == StepGreeting ? 220 : 250;
    if (GetReplyCode(m_reply) != awaited) FinishCheck(QStringLiteral("Down"));
}

void frmSMTP::Winsock1_Error(qint16, const QString&) {
    FinishCheck(QStringLiteral("Down"));
}

void frmSMTP::TickWork() {
    switch (m_step) {
    case StepConnecting: // AwaitConnect
        if (stepTimedOut()) FinishCheck(QStringLiteral("Down"));
        break;
    case StepGreeting: // AwaitGreeting
        if (GetReplyCode(m_reply) == 220) {
            lblResponse->setText(QStringLiteral("Received hello"));
            m_step = StepHelo;
            m_reply.clear();
        } else if (stepTimedOut()) {
            FinishCheck(QStringLiteral("Down"));
        }
        break;
    case StepHelo: { // SendHelo
        const QString line = QStringLiteral("HELO ") + TcpClient::LocalHostName();
        if (!Winsock1->SendData(line + kCrLf)) {
            FinishCheck(QStringLiteral("Down")); // the server has gone
            return;
        }
        m_step = StepHeloReply;
        m_stepStart = NowSecs();
        lblResponse->setText(line);
        break;
    }
    case StepHeloReply: // AwaitHeloReply
        if (GetReplyCode(m_reply) == 250) {
            lblResponse->setText(QStringLiteral("Welcome - success!"));
            SendQuitAndFinish(QStringLiteral("Up"));
        } else if (stepTimedOut()) {
            FinishCheck(QStringLiteral("Down"));
        }
        break;
    default:
        break;
    }
}

void frmSMTP::SendQuitAndFinish(const QString& result) {
    if (Winsock1->State() == TcpClient::sckConnected) Winsock1->SendData(QStringLiteral("QUIT") + kCrLf);
    FinishCheck(result);
}
