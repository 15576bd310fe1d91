#pragma once

#include "agents/AgentWindows.h"
#include "editors/EditorWindows.h"
#include "engine/ScanEngine.h"
#include "notify/Notification.h"

class frmMain;
struct GlobalVars;

// The monitor behind the main window: the scan engine, the notification parts
// and the agent windows, joined to each other and to frmMain's hooks.
class Monitor final {
public:
    Monitor(GlobalVars& g, frmMain& main);
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    ScanEngine engine;
    Notification notification;
    AgentWindows agents;
    EditorWindows editors;
};
