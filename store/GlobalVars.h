#pragma once

#include "mainwin/ActivityState.h"
#include "mainwin/MessageLog.h"
#include "platform/OsVersion.h"
#include "store/Database.h"
#include "store/OncePerHour.h"
#include "store/Settings.h"
#include "store/TableCursor.h"

#include <QDateTime>
#include <memory>
#include <optional>
#include <vector>

class Clock;

// Scan-pass states.
enum : qint16 { ScanWaiting = 0, ScanStart = 1, ScanNext = 2, ScanStop = 3 };

// The state the whole program shares: settings, the database and its long-lived
// cursors, the activity and scan-pass state, the current system, the spool
// counter. One instance lives for the run; tests make their own.
struct GlobalVars {
    explicit GlobalVars(const Clock& clock) : clock(clock), log(clock), activity(ScanState) {}
    GlobalVars(const GlobalVars&) = delete;
    GlobalVars& operator=(const GlobalVars&) = delete;

    const Clock& clock;
    // Scan-pass state; declared first because the activity caption reads it.
    qint16 ScanState = ScanWaiting;
    MessageLog log;
    ActivityState activity;
    Settings settings;

    // Database
    std::unique_ptr<Database> dbMain;
    std::unique_ptr<TableCursor> rsGlobals;
    std::unique_ptr<TableCursor> rsEntity;
    std::unique_ptr<TableCursor> rsPersons;
    std::unique_ptr<TableCursor> rsNotify;
    std::unique_ptr<TableCursor> rsNotifyMap;
    qint16 dbVersion = 0;
    bool DBOpen = false;
    // What files let go of left behind (a log another program still reads):
    // no file at the path is loaded while it would be read with such a log.
    std::vector<std::unique_ptr<LeftFile>> dbLeft;

    // Scan engine
    bool StartupDone = false;
    qint16 CurrentScanID = 0;
    qint16 CurrentGridRow = -1;
    bool FirstRunOptionsShown = false;
    bool ServiceWarningShown = false;

    // Notification
    qint32 QueueSeq = 0;
    QString MessageText;
    QString SMSText;
    QString NumericText;
    QDateTime LastHTMLUpdate;
    QDateTime LastExtendedLog;
    // Output files whose failure was said (one line per file per hour).
    OncePerHour WriteFailuresReported;

    // The operating-system version record, filled once by the start routine.
    OSVersionInfo OSInfo;
    // Gates the service check: the NT family, and Linux, whose services can be checked.
    bool IsWindowsNT() const {
        return OSInfo.dwPlatformId == VER_PLATFORM_WIN32_NT || OSInfo.dwPlatformId == VER_PLATFORM_LINUX;
    }

    // The program's one log call, and the activity.
    void ShowMessage(const QString& m) { log.ShowMessage(m); }
    void ShowTime() { log.ShowTime(); }
    void SetProcess(qint16 s) { activity.SetProcess(s); }
    qint16 ProcessState() const { return activity.ProcessState(); }
    QDateTime Now() const;
};
