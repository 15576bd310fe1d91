#pragma once

#include "agents/AgentFrame.h"
#include "platform/FileOpen.h"

#include <functional>

// The FILE check agent: one attempt per tick to open the system's path for
// reading (a local file, or a UNC path over SMB); the first success is "Up",
// a tick that finds more than TimeoutSec elapsed is "Down". The last failure's
// description stays in lblResponse.
class frmFile final : public AgentFrame {
    Q_OBJECT
public:
    using OpenFn = std::function<FileOpen::Result(const QString& path)>;

    // `open` stands in for the file layer in tests.
    frmFile(GlobalVars& g, DoneFn done, QWidget* owner = nullptr, OpenFn open = {});
    ~frmFile() override;

    static constexpr int kTimerMs = 250;
    static constexpr qint32 kTimeoutSec = 5;

    const QString& Path() const { return Target(); }
    qint32 TimeoutSec() const { return m_timeoutSec; }
    int Attempts() const { return m_attempts; }

protected:
    bool StartWork() override;
    void TickWork() override;
    QString FailureLine() const override { return {}; } // the start cannot fail

private:
    void TryOpenFile();

    OpenFn m_open;
    qint32 m_timeoutSec = 0;
    int m_attempts = 0;
};
