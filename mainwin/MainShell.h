#pragma once

#include <QTime>
#include <QtGlobal>

struct GlobalVars;
struct MainHooks;
class MainView;

// The main window's logic that needs no window: start-up of the database, the
// guards of the Tools menu and the callbacks through which the editors return.

// The spool counter's seed: the hour, minute and second digits written together
// (9:05:07 gives 957).
qint32 QueueSeqSeed(const QTime& t);

// Opens the database; on success computes the next check times, fills the
// grid, starts scanning and writes the HTML pages.
void InitializeDatabase(GlobalVars& g, MainView& v, const MainHooks& hooks);

// The guard of the editor and options entries: nothing while a check,
// notification or mail is in progress; with needsDatabase, a message box when
// no database is open. True when the window may open (the activity is then Idle).
bool EditorMenuGuard(GlobalVars& g, bool needsDatabase);

// Close callbacks of the list windows and the options dialog.
void Notify_Close(GlobalVars& g);
void Personnel_Close(GlobalVars& g);
void Modify_Close(GlobalVars& g, MainView& v, const MainHooks& hooks);
void Options_Close(GlobalVars& g, MainView& v, const MainHooks& hooks, bool cancelled);
