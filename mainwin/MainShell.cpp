/*
 * Runs the main window's database start-up and the Tools menu flow. EditorMenuGuard drops the
 * activity to Idle before an editor opens, and each close callback restores Scan with ScanWaiting,
 * first refreshing check times and the grid where entities may have changed.
 */
#include "mainwin/MainShell.h"

#include "mainwin/MainView.h"
#include "mainwin/StatusGrid.h"
#include "platform/MsgBox.h"
#include "store/AppInfo.h"
#include "store/GlobalVars.h"
#include "store/dbCode.h"

namespace {
// An unwired hook is skipped instead of throwing std::bad_function_call.
void call(const std::function<void()>& f) {
    if (f) f();
}

void resumeScan(GlobalVars& g) {
    g.SetProcess(ActivityState::Scan);
    g.ScanState = ScanWaiting;
}
} // namespace

qint32 QueueSeqSeed(const QTime& t) {
    // 12:30:45 gives 123045, because the parts carry no leading zeros.
    return (QString::number(t.hour()) + QString::number(t.minute()) + QString::number(t.second())).toInt();
}

void InitializeDatabase(GlobalVars& g, MainView& v, const MainHooks& hooks) {
    OpenDB(g);
    if (!g.DBOpen) {
        g.ShowMessage(QStringLiteral("Unable to initialize database ") + g.settings.DatabaseName +
                      QStringLiteral("."));
        // Kept unloaded only while another program uses the log left beside
        // it: the passes load it once that program lets go, as the line says.
        if (!g.dbLeft.empty()) resumeScan(g);
        return;
    }
    call(hooks.calculateCheckTimes);
    FillEntityGrid(g, v);
    g.SetProcess(ActivityState::Scan);
    g.ScanState = ScanWaiting;
    call(hooks.htmlStatusUpdate);
}

bool EditorMenuGuard(GlobalVars& g, bool needsDatabase) {
    const qint16 state = g.ProcessState();
    if (state != ActivityState::Idle && state != ActivityState::Scan) return false;
    if (needsDatabase && !g.DBOpen) {
        MsgBox::show(QStringLiteral("You must first define a valid database"),
                     ProgramTitle() + QStringLiteral(" Error"));
        return false;
    }
    // Idle keeps the ticks from scanning while the editor is open, and a close callback later puts
    // Scan back.
    g.SetProcess(ActivityState::Idle);
    return true;
}

void Notify_Close(GlobalVars& g) {
    resumeScan(g);
}

void Personnel_Close(GlobalVars& g) {
    resumeScan(g);
}

void Modify_Close(GlobalVars& g, MainView& v, const MainHooks& hooks) {
    call(hooks.calculateCheckTimes);
    FillEntityGrid(g, v);
    resumeScan(g);
}

void Options_Close(GlobalVars& g, MainView& v, const MainHooks& hooks, bool cancelled) {
    // A confirmed dialog with no open database retries the whole start-up; otherwise the entities
    // are reloaded and scanning resumes.
    if (!cancelled && !g.DBOpen)
        InitializeDatabase(g, v, hooks);
    else
        Modify_Close(g, v, hooks);
}
