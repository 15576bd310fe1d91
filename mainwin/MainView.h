#pragma once

#include <QString>
#include <functional>

class Grid;

// The main window as the core logic sees it. frmMain implements it; tests use
// a small fake over a real grid.
class MainView {
public:
    virtual ~MainView() = default;

    // The status grid grdInfo.
    virtual Grid& grdInfo() = 0;

    // ProgressBar1.
    virtual void setProgressRange(double min, double max) = 0;
    virtual void setProgressValue(double value) = 0;
    virtual double progressValue() const = 0;
    virtual double progressMax() const = 0;

    // The heartbeat picture Beat: shown if hidden, hidden if shown.
    virtual void toggleBeat() = 0;
    // The clock label lblTime.
    virtual void setClockText(const QString& text) = 0;

    // The Tools menu's options entry; the tick calls it on a first run.
    virtual void itemOptions_Click() = 0;

    // Shows the check agent of a check type modally over the main window and
    // returns when it has been unloaded; unloadAgent ends that display.
    virtual void showAgent(qint16 checkType) = 0;
    virtual void unloadAgent(qint16 checkType) = 0;
};

// Operations of other subsystems the main window calls; wired once at start-up.
struct MainHooks {
    std::function<void()> tick;                // sysTimer_Timer's work
    std::function<void()> scanNow;             // cmdScan_Click
    std::function<void()> expireAll;           // cmdExpire_Click
    std::function<void()> calculateCheckTimes; // every system's next check time
    std::function<void()> htmlStatusUpdate;    // both HTML pages, when enabled
};
