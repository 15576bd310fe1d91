/*
 * Runs the PING check as its own dialog, not an AgentFrame. Every 500 ms tick sends one echo,
 * whose wait starts at the PingTimeout setting and grows by 250 ms each time. TX and RX counts are
 * shown after each echo. The first reply reports Up, and PingTries unanswered echoes report Down.
 * Once reported, or after Unload, ticks do nothing.
 */
#include "agents/frmPing.h"

#include "platform/IcmpEcho.h"
#include "platform/Twips.h"
#include "store/FieldRead.h"
#include "store/GlobalVars.h"

#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace {

// Creates a named label whose geometry is given in twips and converted to pixels.
QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
              int height) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
    return l;
}

} // namespace

frmPing::frmPing(GlobalVars& g, std::function<void(const QString&)> pingDone, QWidget* owner, EchoFn echo)
    : QDialog(owner), g(g), m_pingDone(std::move(pingDone)),
      m_echo(echo ? std::move(echo) : EchoFn(ICMP::Ping)) {
    setObjectName(QStringLiteral("frmPing"));
    setWindowTitle(QStringLiteral("Testing System Status (PING)"));
    setFixedSize(TwipsToPixels(4800), TwipsToPixels(1800));

    txtMessage = label(this, "txtMessage", QString(), 120, 120, 4560, 495);
    txtMessage->setWordWrap(true);
    Label1 = label(this, "Label1", QStringLiteral("TX"), 120, 840, 375, 255);
    lblTX = label(this, "lblTX", QStringLiteral("0"), 540, 840, 735, 255);
    Label2 = label(this, "Label2", QStringLiteral("RX"), 1440, 840, 375, 255);
    lblRX = label(this, "lblRX", QStringLiteral("0"), 1860, 840, 735, 255);
    lblTime = label(this, "lblTime", QStringLiteral("Timout (ms)"), 2880, 840, 1800, 255);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimerMs);
    connect(Timer1, &QTimer::timeout, this, &frmPing::Timer1_Timer);

    // The target and first wait are set before Timer1 starts, so the first echo uses them.
    Form_Load();
    Timer1->start();
}

frmPing::~frmPing() = default;

void frmPing::Form_Load() {
    m_sent = 0;
    m_received = 0;
    QString name;
    if (g.rsEntity && g.rsEntity->hasCurrent()) {
        m_address = FieldRead::text(g.rsEntity->field(QStringLiteral("CheckData")));
        name = FieldRead::text(g.rsEntity->field(QStringLiteral("EntityName")));
    }
    txtMessage->setText(QStringLiteral("Sending pings to ") + name + QStringLiteral(" (") + m_address +
                        QStringLiteral(")"));
    m_timeoutMs = g.settings.PingTimeout;
}

void frmPing::Timer1_Timer() {
    if (m_reported) return;
    // Shows the wait this tick's echo is given, before it grows.
    lblTime->setText(QString::number(m_timeoutMs) + QStringLiteral(" ms"));
    ++m_sent;
    // With PingTimeout 1000 the echoes wait 1000, 1250, 1500 ms and so on.
    const qint32 status = m_echo(m_address, m_timeoutMs);
    // Stops at the largest wait the setting can hold rather than wrap to a negative one.
    m_timeoutMs = m_timeoutMs > std::numeric_limits<qint32>::max() - kTimeoutStepMs
                      ? std::numeric_limits<qint32>::max()
                      : m_timeoutMs + kTimeoutStepMs;
    if (status == ICMP::IP_SUCCESS) ++m_received;
    lblTX->setText(QString::number(m_sent));
    lblRX->setText(QString::number(m_received));

    // The counters are 16-bit in the operator's eyes: never try past 32767.
    const qint32 tries = std::min<qint32>(g.settings.PingTries, 32767);
    QString result;
    // A reply on any try wins, even the last one allowed.
    if (m_received >= 1)
        result = QStringLiteral("Up");
    else if (m_sent >= tries)
        result = QStringLiteral("Down");
    if (result.isEmpty()) return;
    // Set before the callback, since the callback unloads the window.
    m_reported = true;
    Timer1->stop();
    if (m_pingDone) m_pingDone(result); // unloads this window; nothing may follow
}

void frmPing::Unload() {
    Timer1->stop();
    m_reported = true;
    // done ends the exec in which the window is shown.
    done(QDialog::Accepted);
}
