// The check steps of each activity and the agents' completion operations.
#include "engine/ScanEngine.h"

#include "mainwin/MainView.h"
#include "platform/Grid.h"
#include "platform/IcmpEcho.h"
#include "store/FieldRead.h"
#include "store/GlobalVars.h"
#include "store/dbCode.h"

namespace {
const QString kEq = QStringLiteral("=");
}

// Every step first finds its system again; one that has vanished is not
// checked, and the pass reports the lost place and ends.
bool ScanEngine::positionOnCurrent() {
    if (TableCursor* rs = g.rsEntity.get()) {
        rs->seek(kEq, g.CurrentScanID);
        if (!rs->noMatch()) return true;
    }
    m_view.grdInfo().setHighLight(0);
    g.SetProcess(ActivityState::Scan);
    StopCheckingEntity();
    return false;
}

// No window to check this type with: say so, record nothing, move on.
void ScanEngine::passOverUnchecked(qint16 checkType) {
    QString name;
    if (TableCursor* rs = g.rsEntity.get()) {
        rs->seek(kEq, g.CurrentScanID);
        if (!rs->noMatch()) name = FieldRead::text(m_fields.get(*rs, EntityFields::EntityName));
    }
    g.ShowMessage(
        QStringLiteral("No %1 check is available; %2 was not checked.").arg(CheckTypeName(checkType), name));
    m_view.grdInfo().setHighLight(0);
    g.SetProcess(ActivityState::Scan);
    StopCheckingEntity();
}

void ScanEngine::agentStep(qint16 checkType) {
    if (!positionOnCurrent()) return;
    if (!m_hooks.HasAgent || !m_hooks.HasAgent(checkType)) {
        passOverUnchecked(checkType);
        return;
    }
    // Returns when the agent has reported (the recording ran inside) and
    // has been unloaded.
    m_view.showAgent(checkType);
}

void ScanEngine::PingIdle() {
    if (!positionOnCurrent()) return;
    const QString address = FieldRead::text(m_fields.get(*g.rsEntity, EntityFields::CheckData));
    if (ICMP::Ping(address, kFirstEchoTimeoutMs) == ICMP::IP_SUCCESS) {
        DoneCheckingEntity(QStringLiteral("Up"), false);
        return;
    }
    agentStep(0);
}

void ScanEngine::HTTPIdle() {
    agentStep(1);
}
void ScanEngine::SMTPIdle() {
    agentStep(2);
}
void ScanEngine::FileIdle() {
    agentStep(3);
}
void ScanEngine::TelnetIdle() {
    agentStep(7);
}

void ScanEngine::StartIdle() {
    if (!positionOnCurrent()) return;
    g.StartupDone = true;
    DoneCheckingEntity(QStringLiteral("Sent"), true);
}

void ScanEngine::UpdateIdle() {
    if (positionOnCurrent()) DoneCheckingEntity(QStringLiteral("Sent"), true);
}

void ScanEngine::TestIdle() {
    if (positionOnCurrent()) DoneCheckingEntity(QStringLiteral("Sent"), true);
}

// Called from the agent's own event handler inside the modal display, so no
// error may leave it.
void ScanEngine::agentDone(qint16 checkType, const QString& result) {
    m_view.unloadAgent(checkType);
    guarded("the recording", [&] { DoneCheckingEntity(result, false); });
}

void ScanEngine::PingDone(const QString& result) {
    agentDone(0, result);
}
void ScanEngine::HTTPDone(const QString& result) {
    agentDone(1, result);
}
void ScanEngine::SMTPDone(const QString& result) {
    agentDone(2, result);
}
void ScanEngine::FileDone(const QString& result) {
    agentDone(3, result);
}
void ScanEngine::TelnetDone(const QString& result) {
    agentDone(7, result);
}
