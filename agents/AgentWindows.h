#pragma once

#include "agents/frmPing.h"

#include <QPointer>
#include <functional>

class QWidget;
struct GlobalVars;

// The check agent windows behind MainView::showAgent and unloadAgent. Each
// agent is loaded for one check, shown modally over its owner, and unloaded
// by its completion operation.
class AgentWindows final {
public:
    using DoneFn = std::function<void(const QString& result)>;

    AgentWindows(GlobalVars& g, QWidget* owner);
    ~AgentWindows();
    AgentWindows(const AgentWindows&) = delete;
    AgentWindows& operator=(const AgentWindows&) = delete;

    // The completion operation of the PING agent (ScanEngine::PingDone).
    void setPingDone(DoneFn done) { m_pingDone = std::move(done); }

    // Whether a window exists for the check type.
    static bool hasAgent(qint16 checkType);

    // Loads the agent and shows it modally; returns when it has been unloaded
    // (or closed without reporting). Nothing for a type without an agent.
    void showAgent(qint16 checkType);
    void unloadAgent(qint16 checkType);

    // The loaded PING agent, or null.
    frmPing* ping() const { return m_ping; }

private:
    GlobalVars& g;
    QWidget* m_owner;
    DoneFn m_pingDone;
    QPointer<frmPing> m_ping;
};
