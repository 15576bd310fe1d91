#pragma once

#include "agents/frmPing.h"

#include <QPointer>
#include <functional>
#include <map>

class AgentFrame;
class QDialog;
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

    // The completion operation of a check type's agent (ScanEngine::PingDone,
    // HTTPDone, ...).
    void setDone(qint16 checkType, DoneFn done) { m_done[checkType] = std::move(done); }
    void setPingDone(DoneFn done) { setDone(0, std::move(done)); }

    // Whether a window exists for the check type.
    static bool hasAgent(qint16 checkType);

    // Loads the agent and shows it modally; returns when it has been unloaded
    // (or closed without reporting). Nothing for a type without an agent.
    void showAgent(qint16 checkType);
    void unloadAgent(qint16 checkType);

    // The loaded agent, or null.
    frmPing* ping() const { return qobject_cast<frmPing*>(m_loaded.data()); }
    AgentFrame* frame() const;
    QDialog* loaded() const { return m_loaded; }

    // Loads the agent window of a check type without showing it; null for a
    // type without one. The window's Form_Load has run when this returns.
    static QDialog* Load(qint16 checkType, GlobalVars& g, DoneFn done, QWidget* owner);

private:
    GlobalVars& g;
    QWidget* m_owner;
    std::map<qint16, DoneFn> m_done;
    QPointer<QDialog> m_loaded;
    qint16 m_loadedType = -1;
};
