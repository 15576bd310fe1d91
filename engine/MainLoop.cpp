// The tick: housekeeping, then one step of the current activity.
#include "engine/ScanEngine.h"

#include "mainwin/MainView.h"
#include "platform/Grid.h"
#include "platform/RegionalText.h"
#include "store/Database.h"
#include "store/DbError.h"
#include "store/FieldRead.h"
#include "store/GlobalVars.h"
#include "store/TableCursor.h"

#include <exception>

ScanEngine::ScanEngine(GlobalVars& g, MainView& view, ScanHooks hooks)
    : g(g), m_view(view), m_hooks(std::move(hooks)) {}

void ScanEngine::sysTimer_Timer() {
    // Timers keep firing inside the nested event loops of a modal agent or a
    // mail send; such a tick must not start while one is running.
    if (m_inTick) return;
    m_inTick = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_inTick};
    tick();
}

void ScanEngine::tick() {
    try {
        m_view.toggleBeat();

        if (g.settings.FirstRun && !g.FirstRunOptionsShown) {
            // Set first: the dialog is modal and opens at most once per run.
            g.FirstRunOptionsShown = true;
            m_view.itemOptions_Click();
            return;
        }

        const QDateTime now = g.Now();
        // Never done: as at the zero date, midnight of its day.
        const int lastHtmlHour = g.LastHTMLUpdate.isValid() ? g.LastHTMLUpdate.time().hour() : 0;
        if (now.time().hour() != lastHtmlHour) {
            if (m_hooks.HTMLStatusUpdate) m_hooks.HTMLStatusUpdate();
            if (m_hooks.UpdateExtendedLogs) m_hooks.UpdateExtendedLogs();
        }

        const QDate lastBanner =
            g.log.LastBanner().isValid() ? g.log.LastBanner().date() : Regional::ZeroDay();
        if (now.date().day() != lastBanner.day()) g.ShowTime();

        m_view.setClockText(Regional::FormatClock(now.time()));
    } catch (const std::exception& e) {
        g.ShowMessage(QStringLiteral("Error in the hourly work: ") + ErrorText(e));
    }
    dispatch();
}

void ScanEngine::dispatch() {
    switch (g.ProcessState()) {
    case ActivityState::Scan:
        guardedPass("ScanIdle", [this] { ScanIdle(); });
        break;
    case ActivityState::Ping:
        guarded("PingIdle", [this] { PingIdle(); });
        break;
    case ActivityState::HTTP:
        guarded("HTTPIdle", [this] { HTTPIdle(); });
        break;
    case ActivityState::SMTP:
        guarded("SMTPIdle", [this] { SMTPIdle(); });
        break;
    case ActivityState::File:
        guarded("FileIdle", [this] { FileIdle(); });
        break;
    case ActivityState::Start:
        guarded("StartIdle", [this] { StartIdle(); });
        break;
    case ActivityState::Update:
        guarded("UpdateIdle", [this] { UpdateIdle(); });
        break;
    case ActivityState::Test:
        guarded("TestIdle", [this] { TestIdle(); });
        break;
    case ActivityState::Notify:
        guarded("NotifyPersonnel", [this] { NotifyStep(); });
        break;
    case ActivityState::Queue:
        guardedPass("ScanSystemQueue", [this] { QueueStep(); });
        break;
    case ActivityState::Telnet:
        guarded("TelnetIdle", [this] { TelnetIdle(); });
        break;
    case ActivityState::Service:
        guarded("ServiceIdle", [this] { ServiceIdle(); });
        break;
    default:
        break; // Idle, Mail, Page: housekeeping only
    }
}

void ScanEngine::NotifyStep() {
    if (m_hooks.NotifyPersonnel) {
        m_hooks.NotifyPersonnel();
        return;
    }
    // Nobody to notify through: move the pass on so it does not stay here.
    m_view.grdInfo().setHighLight(0);
    g.SetProcess(ActivityState::Scan);
    StopCheckingEntity();
}

void ScanEngine::QueueStep() {
    if (m_hooks.ScanSystemQueue)
        m_hooks.ScanSystemQueue();
    else
        g.SetProcess(ActivityState::Scan);
}

void ScanEngine::guarded(const char* where, const std::function<void()>& step) {
    runStep(true, where, step);
}

void ScanEngine::guardedPass(const char* where, const std::function<void()>& step) {
    runStep(false, where, step);
}

namespace {
// The step's seeks look for other programs' commits once. Should the step
// close the database (a reopen), the new one was never told of the step.
class SteadyStep final {
public:
    explicit SteadyStep(GlobalVars& g) : m_g(g), m_db(g.dbMain.get()) {
        if (m_db) m_db->beginSteadyStep();
    }
    ~SteadyStep() {
        if (m_db && m_g.dbMain.get() == m_db) m_db->endSteadyStep();
    }
    Q_DISABLE_COPY_MOVE(SteadyStep)

private:
    GlobalVars& m_g;
    Database* m_db;
};
} // namespace

void ScanEngine::runStep(bool onSystem, const char* where, const std::function<void()>& step) {
    QString what, unrecorded;
    bool fileFault = false, endsPass = false;
    const qint16 entityId = g.CurrentScanID;
    try {
        SteadyStep steady(g);
        step();
        return;
    } catch (const std::exception& e) {
        what = faultText(e);
        fileFault = IsFileFault(e);
        unrecorded = unrecordedUntil(e);
        endsPass = IsFileChanged(e);
    } catch (...) {
        what = QStringLiteral("unknown error");
    }
    if (onSystem)
        passOverFaulty(QLatin1String(where), what, entityId, fileFault, unrecorded, endsPass);
    else
        recover(QLatin1String(where), what, fileFault);
}

QString ScanEngine::faultText(const std::exception& e) {
    if (IsLocked(e)) return QStringLiteral("the database is locked by another program");
    if (const auto* db = dynamic_cast<const DbError*>(&e)) return db->brief();
    return ErrorText(e);
}

QString ScanEngine::unrecordedUntil(const std::exception& e) {
    if (IsLocked(e)) return QStringLiteral("it lets go");
    if (IsFileChanged(e)) return QStringLiteral("the file at the path is loaded at the next scan");
    if (!IsWriteRefused(e)) return {};
    return static_cast<const DbError&>(e).diskFull() ? QStringLiteral("there is room on the disk again")
                                                     : QStringLiteral("the file can be written again");
}

// One bad record must not hold up the systems after it: its half-made edit is
// dropped (the record keeps what it had), the error names it, and the pass
// moves on to the next system, unless the failing step had moved it already.
void ScanEngine::passOverFaulty(const QString& where, const QString& what, qint16 entityId, bool fileFault,
                                const QString& unrecordedUntil, bool endsPass) {
    QString name;
    try {
        if (g.rsEntity && g.rsEntity->editing()) g.rsEntity->cancelUpdate();
        m_cursorTrusted = false;
        if (TableCursor* rs = g.rsEntity.get()) {
            rs->seek(QStringLiteral("="), entityId);
            if (!rs->noMatch()) name = FieldRead::text(m_fields.get(*rs, EntityFields::EntityName));
        }
    } catch (...) {
    }
    if (endsPass) {
        if (firstSaid(what))
            g.ShowMessage(QStringLiteral("DB: %1 - no result is recorded and no state change notified until "
                                         "%2; the pass ends (%3).")
                              .arg(what, unrecordedUntil, g.dbMain ? g.dbMain->path() : QString()));
    } else if (!unrecordedUntil.isEmpty()) {
        // Every system's result fails alike, not this one system's.
        if (firstSaid(what))
            g.ShowMessage(QStringLiteral("DB: %1 - no result is recorded and no state change notified until "
                                         "%2; the checks go on (%3).")
                              .arg(what, unrecordedUntil, g.dbMain ? g.dbMain->path() : QString()));
    } else if (!fileFault || firstSaid(what)) {
        g.ShowMessage(QStringLiteral("Error in %1: %2 - system %3 (%4) is passed over.")
                          .arg(where, what, QString::number(entityId), name));
    }
    try {
        m_view.grdInfo().setHighLight(0);
        g.SetProcess(ActivityState::Scan);
        if (g.ScanState == ScanNext && g.CurrentScanID == entityId) StopCheckingEntity();
        if (endsPass && g.ScanState != ScanWaiting) g.ScanState = ScanStop;
    } catch (const DbError& e) {
        recover(where, e.message(), e.fileFault());
    } catch (...) {
        recover(where, QStringLiteral("unknown error"));
    }
}

// Leaves the engine so that the next pass runs: no half-made edit, no
// highlight, the running pass abandoned, the activity back at Scan.
void ScanEngine::recover(const QString& where, const QString& what, bool fileFault) {
    if (!fileFault || firstSaid(what))
        g.ShowMessage(
            QStringLiteral("Error in %1: %2 - the scan starts again at the next minute.").arg(where, what));
    try {
        if (g.rsEntity && g.rsEntity->editing()) g.rsEntity->cancelUpdate();
        m_view.grdInfo().setHighLight(0);
        m_view.setProgressValue(0);
    } catch (...) {
    }
    m_cursorTrusted = false;
    g.ScanState = ScanWaiting;
    g.SetProcess(ActivityState::Scan);
}

void ScanEngine::cmdScan_Click() {
    const qint16 p = g.ProcessState();
    if ((p == ActivityState::Idle || p == ActivityState::Scan) && g.ScanState == ScanWaiting)
        g.ScanState = ScanStart;
}
