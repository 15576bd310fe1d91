#pragma once

#include "engine/EntityFields.h"
#include "store/OncePerHour.h"

#include <QDateTime>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

struct GlobalVars;
class MainView;

// Operations of other subsystems the engine calls. Each may be left unset.
struct ScanHooks {
    std::function<void()> NotifyPersonnel;            // the Notify step
    std::function<void()> ScanSystemQueue;            // sends one queued mail
    std::function<void(const QString&)> BuildMessage; // texts of a notification (new state)
    std::function<void()> HTMLStatusUpdate;           // sets LastHTMLUpdate, rewrites the pages
    std::function<void()> UpdateExtendedLogs;         // hourly down-time lines
    // Whether MainView::showAgent has a window for a check type. Unset: none has.
    std::function<bool(qint16)> HasAgent;
};

// The scan engine: the 900 ms tick and its dispatch, the scan pass over all
// systems, the start of each check and the recording of its result, and the
// next-check times. Single-threaded; everything runs inside a tick or a window
// event. All time comes from g.clock.
class ScanEngine final {
public:
    ScanEngine(GlobalVars& g, MainView& view, ScanHooks hooks = {});
    ScanEngine(const ScanEngine&) = delete;
    ScanEngine& operator=(const ScanEngine&) = delete;

    ScanHooks& hooks() { return m_hooks; }

    // The tick. A call while a tick is running (a modal agent or a mail send
    // runs a nested event loop) returns at once.
    void sysTimer_Timer();
    bool tickRunning() const { return m_inTick; }

    // Buttons of the main window.
    void cmdScan_Click();
    void cmdExpire_Click();

    // Next-check times.
    void CalcNextCheck();
    void CalculateCheckTimes();
    void ExpireAll();

    // The scan pass.
    void ScanIdle();
    void StartEntityScan();
    bool ScanNextEntity();
    void StopCheckingEntity();
    void StopEntityScan();

    // Check start.
    bool StartCheckingEntity();
    bool ScanDependencies(qint16 entityId);
    void UpdateNextScanTime(qint16 entityId, const QDateTime& nextTime);

    // Check steps.
    void PingIdle();
    void HTTPIdle();
    void SMTPIdle();
    void FileIdle();
    void TelnetIdle();
    void StartIdle();
    void UpdateIdle();
    void TestIdle();
    void ServiceIdle();

    // Completion operations, called once by each agent.
    void PingDone(const QString& result);
    void HTTPDone(const QString& result);
    void SMTPDone(const QString& result);
    void FileDone(const QString& result);
    void TelnetDone(const QString& result);

    void DoneCheckingEntity(const QString& newState, bool alwaysNotify);

    // Time-out of the Ping step's own echo.
    static constexpr qint32 kFirstEchoTimeoutMs = 500;
    // The longest the Service step may keep the window waiting for a manager.
    static constexpr int kServiceBoundMs = 10000;

private:
    // The look at the database file before each pass; false when no database
    // is loaded (the pass does not start).
    bool LookAtDatabase();
    void tick();
    void dispatch();
    void NotifyStep();
    void QueueStep();
    void agentStep(qint16 checkType);
    void agentDone(qint16 checkType, const QString& result);
    void passOverUnchecked(qint16 checkType);
    bool positionOnCurrent();
    bool seekCurrentInWalk();
    void highlightRow();
    // The due test of a next check stored in the usual text form, without
    // building a date-time; nullopt when the general reading must decide.
    std::optional<bool> dueFromStoredText(const TableCursor& rs, int field);
    void prepareStoredTextDue();
    // fileFault: the database failed as a whole (IsFileFault); such a line is
    // shown once an hour at most while its reason stays.
    void recover(const QString& where, const QString& what, bool fileFault = false);
    // unrecordedUntil: the file takes no writes (unrecordedUntil), so no system's
    // result is stored until then; said once an hour. endsPass: the file at the
    // path is no longer the one open, so nothing of the pass can be stored: it
    // ends, and the next one loads that file.
    void passOverFaulty(const QString& where, const QString& what, qint16 entityId, bool fileFault = false,
                        const QString& unrecordedUntil = {}, bool endsPass = false);
    static QString unrecordedUntil(const std::exception& e);
    // The failure as the lines name it.
    static QString faultText(const std::exception& e);
    // The systems cannot be read on from here: the pass ends.
    void walkFailed(const QString& what, const QString& unchecked);
    // Run one step; an error is logged. A step on the system the pass stands
    // on (guarded) passes over that system; the pass driver and the queue step
    // (guardedPass) restart the pass.
    void guarded(const char* where, const std::function<void()>& step);
    void guardedPass(const char* where, const std::function<void()>& step);
    void runStep(bool onSystem, const char* where, const std::function<void()>& step);

    GlobalVars& g;
    MainView& m_view;
    ScanHooks m_hooks;
    bool m_inTick = false;
    bool m_inScanIdle = false;
    // The time of the running Scan step: the whole walk happens within it.
    QDateTime m_stepNow;
    // Set once ScanIdle's walk has sought its system in this tick: from then
    // on only the walk moves the cursor, so the record it stands on need not
    // be sought again.
    bool m_cursorTrusted = false;
    EntityFields m_fields;
    // Reasons of database faults shown: a damaged file fails every pass alike.
    // A reason is remembered for the file it was about: each change of the
    // file at the path starts afresh.
    OncePerHour m_faultsShown;
    quint64 m_fileEpisode = 0;
    QString faultKey(const QString& what) const;
    // True when the fault was not said within the hour about this file.
    bool firstSaid(const QString& what);
    // The database was let go of: the file at DatabaseName is loaded at the
    // next pass (and at each pass after, while it cannot be).
    bool m_reloadDue = false;
    // For dueFromStoredText: the Scan step's minute and the stored minutes
    // (same count) that read back unchanged, away from any change of the
    // local offset.
    bool m_storedDueReady = false;
    qint64 m_stepMinute = 0;
    qint64 m_plainFrom = 1, m_plainTo = 0;
    // What that range was worked out for.
    bool m_plainKnown = false;
    qint64 m_plainMinute = 0;
    int m_plainOffset = 0;
    Qt::TimeSpec m_plainSpec = Qt::LocalTime;
    QByteArray m_plainZone;
};
