#include "agents/AgentWindows.h"

#include "agents/frmPing.h"

AgentWindows::AgentWindows(GlobalVars& g, QWidget* owner) : g(g), m_owner(owner) {}

AgentWindows::~AgentWindows() {
    delete m_ping;
}

bool AgentWindows::hasAgent(qint16 checkType) {
    return checkType == 0;
}

void AgentWindows::showAgent(qint16 checkType) {
    if (checkType != 0 || m_ping) return;
    frmPing* form = new frmPing(g, m_pingDone, m_owner);
    m_ping = form;
    form->exec();
    // Unloaded by now, or closed without a report (the next tick checks again).
    if (m_ping == form) m_ping = nullptr;
    delete form;
}

void AgentWindows::unloadAgent(qint16 checkType) {
    if (checkType == 0 && m_ping) {
        frmPing* form = m_ping;
        m_ping = nullptr;
        form->Unload(); // the modal display ends once the reporting handler returns
    }
}
