#pragma once

#include "agents/AgentFrame.h"

class InetTransfer;

// The HTTP check agent: one request for the system's URL; a complete response
// of any status within five seconds is "Up".
class frmHTTP final : public AgentFrame {
    Q_OBJECT
public:
    frmHTTP(GlobalVars& g, DoneFn done, QWidget* owner = nullptr);
    ~frmHTTP() override;

    static constexpr int kTimerMs = 500;
    qint32 TimeoutSec() const { return m_timeoutSec; }

protected:
    bool StartWork() override;
    void TickWork() override;
    QString FailureLine() const override;
    void ReleaseControls() override;

private slots:
    void Inet1_StateChanged(qint16 state);

private:
    InetTransfer* Inet1;
    qint32 m_timeoutSec = 5;
};
