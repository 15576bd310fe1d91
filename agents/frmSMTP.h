#pragma once

#include "agents/AgentFrame.h"

class TcpClient;

// The SMTP check agent: connects to port 25, waits for a whole 220 greeting,
// sends HELO with the local computer's name and waits for a whole 250 reply;
// one step per tick, ten seconds per step, and no more than a few KiB of a
// reply it cannot take.
class frmSMTP final : public AgentFrame {
    Q_OBJECT
public:
    frmSMTP(GlobalVars& g, DoneFn done, QWidget* owner = nullptr);
    ~frmSMTP() override;

    enum : qint16 { StepConnecting = 2, StepGreeting = 4, StepHelo = 5, StepHeloReply = 8 };
    static constexpr int kTimerMs = 250;
    static constexpr quint16 kPort = 25;
    static constexpr double kStepLimitSecs = 10;
    // Characters of a reply kept; a reply this long that the step cannot take
    // ends the check "Down" at once.
    static constexpr int kReplyKeep = 4096;

    qint16 Step() const { return m_step; }
    qint32 StepStart() const { return m_stepStart; }
    const QString& Reply() const { return m_reply; }

    // The code of the whole reply at the start of the text: lines of three
    // digits and '-' (its code on each), then a last line of the same three
    // digits followed by a blank or the line's end, each line ended by CR LF
    // or LF alone. 0 until the last line has ended, and for text that is no
    // such reply.
    static qint32 GetReplyCode(const QString& reply);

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
    void SendQuitAndFinish(const QString& result);
    bool stepTimedOut() const;

    TcpClient* Winsock1;
    QString m_reply;
    qint16 m_step = StepConnecting;
    qint32 m_stepStart = 0;
};
