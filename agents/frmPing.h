#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QTimer;
struct GlobalVars;

// The PING check agent: one echo per tick of Timer1, each waiting 250 ms
// longer than the one before, until a reply comes ("Up") or PingTries echoes
// have gone unanswered ("Down"). Reports once through pingDone.
class frmPing final : public QDialog {
    Q_OBJECT
public:
    using EchoFn = std::function<qint32(const QString& address, qint32 timeoutMs)>;

    // Loads the window: the target is the current record of g.rsEntity.
    frmPing(GlobalVars& g, std::function<void(const QString&)> pingDone, QWidget* owner = nullptr,
            EchoFn echo = {});
    ~frmPing() override;

    // Stops Timer1 and ends the modal display.
    void Unload();

    qint32 Sent() const { return m_sent; }
    qint32 Received() const { return m_received; }
    const QString& Address() const { return m_address; }
    qint32 TimeoutMs() const { return m_timeoutMs; }

    static constexpr int kTimerMs = 500;
    static constexpr qint32 kTimeoutStepMs = 250;

private slots:
    void Timer1_Timer();

private:
    void Form_Load();

    GlobalVars& g;
    std::function<void(const QString&)> m_pingDone;
    EchoFn m_echo;
    bool m_reported = false;

    qint32 m_sent = 0;
    qint32 m_received = 0;
    QString m_address;
    qint32 m_timeoutMs = 0;

    QLabel* txtMessage;
    QLabel* Label1;
    QLabel* lblTX;
    QLabel* Label2;
    QLabel* lblRX;
    QLabel* lblTime;
    QTimer* Timer1;
};
