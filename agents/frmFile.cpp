#include "agents/frmFile.h"

#include <QLabel>
#include <QTimer>

frmFile::frmFile(GlobalVars& g, DoneFn done, QWidget* owner, OpenFn open)
    : AgentFrame(
          g, std::move(done), owner,
          {"frmFile", QStringLiteral("Testing System Status (File)"), QStringLiteral("File:"), kTimerMs}),
      m_open(open ? std::move(open) : OpenFn(&FileOpen::OpenForReading)) {
    Load();
}

frmFile::~frmFile() = default;

// No attempt during the load: the first one comes at the first tick.
bool frmFile::StartWork() {
    m_timeoutSec = kTimeoutSec;
    return true;
}

void frmFile::TickWork() {
    // Tested only before an attempt: a slow share ends the check at the first
    // tick after its attempt has failed.
    if (ElapsedSince(StartTime()) > m_timeoutSec) {
        FinishCheck(QStringLiteral("Down"));
        return;
    }
    TryOpenFile();
}

void frmFile::TryOpenFile() {
    // An attempt blocks until the file system answers; no tick may be due
    // when it returns.
    Timer1->stop();
    ++m_attempts;
    const FileOpen::Result r = m_open(Path());
    if (r.opened) {
        FinishCheck(QStringLiteral("Up"));
        return;
    }
    lblResponse->setText(r.failure);
    Timer1->start();
}
