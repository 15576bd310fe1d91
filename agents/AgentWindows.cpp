/*
 * Maps a check type to its agent window and runs it modally. Types 0, 1, 2, 3 and 7 have windows,
 * and constructing one runs its whole load. showAgent blocks in exec, and unloadAgent, called from
 * the completion operation, ends that exec. m_loaded and m_loadedType hold the one agent that may
 * be loaded at a time.
 */
#include "agents/AgentWindows.h"

#include "agents/AgentFrame.h"
#include "agents/frmFile.h"
#include "agents/frmHTTP.h"
#include "agents/frmPing.h"
#include "agents/frmSMTP.h"
#include "agents/frmTELNET.h"

AgentWindows::AgentWindows(GlobalVars& g, QWidget* owner) : g(g), m_owner(owner) {}

AgentWindows::~AgentWindows() {
    delete m_loaded;
}

bool AgentWindows::hasAgent(qint16 checkType) {
    switch (checkType) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 7:
        return true;
    default:
        return false;
    }
}

QDialog* AgentWindows::Load(qint16 checkType, GlobalVars& g, DoneFn done, QWidget* owner) {
    switch (checkType) {
    case 0:
        return new frmPing(g, std::move(done), owner);
    case 1:
        return new frmHTTP(g, std::move(done), owner);
    case 2:
        return new frmSMTP(g, std::move(done), owner);
    case 3:
        return new frmFile(g, std::move(done), owner);
    case 7:
        return new frmTELNET(g, std::move(done), owner);
    default:
        return nullptr;
    }
}

AgentFrame* AgentWindows::frame() const {
    return qobject_cast<AgentFrame*>(m_loaded.data());
}

void AgentWindows::showAgent(qint16 checkType) {
    // exec runs a nested event loop, so a second request while an agent is loaded is refused.
    if (m_loaded || !hasAgent(checkType)) return;
    auto it = m_done.find(checkType);
    // A type with no completion operation gets an empty DoneFn; the agents then report to nobody.
    QDialog* form = Load(checkType, g, it == m_done.end() ? DoneFn() : it->second, m_owner);
    if (!form) return;
    m_loaded = form;
    m_loadedType = checkType;
    form->exec();
    // Unloaded by now, or closed without a report (the next tick checks again).
    m_loaded = nullptr;
    m_loadedType = -1;
    delete form;
}

void AgentWindows::unloadAgent(qint16 checkType) {
    // A request for another type than the loaded one is ignored.
    if (!m_loaded || checkType != m_loadedType) return;
    QDialog* form = m_loaded;
    // Cleared first so a repeated unload finds nothing.
    m_loaded = nullptr;
    // The modal display ends once the reporting handler returns.
    if (auto* f = qobject_cast<AgentFrame*>(form))
        f->Unload();
    else if (auto* p = qobject_cast<frmPing*>(form))
        p->Unload();
}
