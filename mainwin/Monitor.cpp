/*
 * Builds the scan engine, the notification parts, the agent windows and the editors, then joins
 * them by filling each part's hook table with lambdas that call the others. The lambdas capture
 * this, g and main by reference, so g and main must outlive the Monitor, and no hook may run after
 * it is destroyed.
 */
#include "mainwin/Monitor.h"

#include "mainwin/frmMain.h"
#include "notify/ExtFiles.h"

#include <QListWidget>

Monitor::Monitor(GlobalVars& g, frmMain& main)
    : engine(g, main), notification(g, &main), agents(g, &main), editors(g, main) {
    // One status-page writer is shared by the engine, the notification rules and the main window.
    auto html = [&g] { HTMLStatusUpdate(g); };

    ScanHooks& h = engine.hooks();
    h.NotifyPersonnel = [this] { notification.rules.NotifyPersonnel(); };
    h.ScanSystemQueue = [this] { notification.queue.ScanSystemQueue(); };
    h.BuildMessage = [this](const QString& state) { notification.rules.BuildMessage(state); };
    h.HTMLStatusUpdate = html;
    h.UpdateExtendedLogs = [&g] { UpdateExtendedLogs(g); };
    h.HasAgent = &AgentWindows::hasAgent;

    NotifyRules::Hooks& r = notification.rules.hooks();
    r.WriteLogEntry = [&g](const QString& kind, const QString& name, const QString& detail) {
        WriteLogEntry(g, kind, name, detail);
    };
    r.StopCheckingEntity = [this] { engine.StopCheckingEntity(); };
    r.HTMLStatusUpdate = html;

    // The list is looked up by object name on each call; if no such list exists, the selection is
    // skipped.
    notification.update.hooks().SelectMessageLine = [&main](int row) {
        if (auto* list = main.findChild<QListWidget*>(QStringLiteral("listMessages")))
            list->setCurrentRow(row);
    };

    // Agent slots 0, 1, 2, 3 and 7 pass their results to the engine's ping, HTTP, SMTP, file and
    // telnet handlers.
    agents.setDone(0, [this](const QString& result) { engine.PingDone(result); });
    agents.setDone(1, [this](const QString& result) { engine.HTTPDone(result); });
    agents.setDone(2, [this](const QString& result) { engine.SMTPDone(result); });
    agents.setDone(3, [this](const QString& result) { engine.FileDone(result); });
    agents.setDone(7, [this](const QString& result) { engine.TelnetDone(result); });

    main.hooks.tick = [this] { engine.sysTimer_Timer(); };
    main.hooks.scanNow = [this] { engine.cmdScan_Click(); };
    main.hooks.expireAll = [this] { engine.cmdExpire_Click(); };
    main.hooks.calculateCheckTimes = [this] { engine.CalculateCheckTimes(); };
    main.hooks.htmlStatusUpdate = html;
    main.windows.showAgent = [this](qint16 type) { agents.showAgent(type); };
    main.windows.unloadAgent = [this](qint16 type) { agents.unloadAgent(type); };
}
