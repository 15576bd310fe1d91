#pragma once

#include "agents/AgentFrame.h"

class TcpClient;

// The TELNET check agent: a connection to port 23 accepted within ten seconds
// is "Up"; nothing is sent, and what the server sends is dropped.
class frmTELNET final : public AgentFrame {
    Q_OBJECT
public:
    frmTELNET(GlobalVars& g, DoneFn done, QWidget* owner = nullptr);
    ~frmTELNET() override;

    enum : qint16 { StepConnecting = 1, StepConnected = 2 };
    static constexpr int kTimerMs = 250;
    static constexpr quint16 kPort = 23;
    static constexpr double kLimitSecs = 10;

    qint16 Step() const { return m_step; }

protected:
    bool StartWork() override;
    void TickWork() override;
    QString FailureLine() const override;
    void ReleaseControls() override;

private slots:
    void Winsock1_Connect();
    void Winsock1_DataArrival(qint32 bytesTotal);
    void Winsock1_Error(qint16 number, const QString& description);

private:
    TcpClient* Winsock1;
    qint16 m_step = StepConnecting;
    qint32 m_stepStart = 0;
};
