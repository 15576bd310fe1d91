// The scan pass: waits for second 0, walks the systems in key order and stops
// on the first one whose check starts.
#include "engine/ScanEngine.h"

#include "mainwin/MainView.h"
#include "platform/Grid.h"
#include "store/DbError.h"
#include "store/FieldRead.h"
#include "store/GlobalVars.h"
#include "store/TableCursor.h"

#include <exception>

namespace {
const QString kEq = QStringLiteral("=");
}

void ScanEngine::ScanIdle() {
    m_inScanIdle = true;
    m_stepNow = g.Now();
    m_storedDueReady = false;
    struct WalkEnd {
        ScanEngine& e;
        ~WalkEnd() { e.m_inScanIdle = e.m_cursorTrusted = false; }
    } walkEnd{*this};
    for (;;) {
        switch (g.ScanState) {
        case ScanWaiting:
            if (m_stepNow.time().second() == 0) {
                g.ScanState = ScanStart;
                return;
            }
            if (m_hooks.ScanSystemQueue) m_hooks.ScanSystemQueue();
            return;
        case ScanStart:
            StartEntityScan();
            return;
        case ScanNext: {
            const qint16 entityId = g.CurrentScanID;
            try {
                if (ScanNextEntity()) return;
            } catch (const std::exception& e) {
                passOverFaulty(QStringLiteral("ScanNextEntity"), faultText(e), entityId, IsFileFault(e),
                               unrecordedUntil(e), IsFileChanged(e));
            }
            continue;
        }
        case ScanStop:
            StopEntityScan();
            return;
        default:
            return;
        }
    }
}

void ScanEngine::StartEntityScan() {
    m_view.grdInfo().setHighLight(0);
    m_view.setProgressValue(0);
    if (!LookAtDatabase()) {
        g.ScanState = ScanWaiting;
        return;
    }
    try {
        TableCursor* rs = g.rsEntity.get();
        if (!rs) throw DbError(QStringLiteral("No database open."));
        // The walk reads ahead only what the due test needs; a due system's
        // other fields are read when its check starts.
        static const QStringList readAhead = {QStringLiteral("EntityID"), QStringLiteral("NextCheck"),
                                              QStringLiteral("CheckType"), QStringLiteral("IsDisabled")};
        rs->moveFirstReading(readAhead);
        g.ScanState = ScanNext;
        g.CurrentScanID = qint16(m_fields.get(*rs, EntityFields::EntityID).toInt());
    } catch (const DbError& e) {
        // No system, or no database: try again at the next second 0. A
        // database that fails to give its systems says why.
        if (e.fileFault()) walkFailed(e.message(), QStringLiteral("no system is checked"));
        g.ScanState = ScanWaiting;
    }
}

// The walk cannot go on: the pass ends, and the line names what is not
// checked and the database's reason.
void ScanEngine::walkFailed(const QString& what, const QString& unchecked) {
    g.ScanState = ScanStop;
    if (!firstSaid(what)) return;
    // The path last: the reason and what goes unchecked must show first.
    g.ShowMessage(QStringLiteral("DB: %1 - %2; the scan tries again each minute (%3).")
                      .arg(what, unchecked, g.dbMain ? g.dbMain->path() : QString()));
}

// Within one walk nothing else moves the cursor, so the record the walk just
// moved to needs no second seek (and the cursor keeps its read-ahead).
bool ScanEngine::seekCurrentInWalk() {
    TableCursor* rs = g.rsEntity.get();
    if (!rs) return false;
    if (m_cursorTrusted && rs->hasCurrent() && !rs->editing() && rs->currentKey() == g.CurrentScanID)
        return true;
    rs->seek(kEq, g.CurrentScanID);
    return !rs->noMatch();
}

bool ScanEngine::ScanNextEntity() {
    m_view.setProgressValue(m_view.progressValue() + 1);
    bool found = false;
    try {
        found = seekCurrentInWalk();
    } catch (const DbError& e) {
        if (!e.fileFault()) throw;
        walkFailed(e.message(),
                   QStringLiteral("system %1 and the systems after it are not checked").arg(g.CurrentScanID));
        return true;
    }
    if (!found) {
        g.ScanState = ScanStop;
        g.ShowMessage(QStringLiteral("Scanning Error - contact Developer - (PROC=ScanNextEntity)"));
        return true;
    }
    m_cursorTrusted = m_inScanIdle;
    return StartCheckingEntity();
}

void ScanEngine::StopCheckingEntity() {
    try {
        if (!seekCurrentInWalk()) {
            g.ScanState = ScanStop;
            g.ShowMessage(QStringLiteral("Scanning Error - contact Developer - (PROC=StopCheckingEntity)"));
            return;
        }
        TableCursor& rs = *g.rsEntity;
        rs.moveNext();
        if (rs.eof())
            g.ScanState = ScanStop;
        else
            g.CurrentScanID = qint16(m_fields.get(rs, EntityFields::EntityID).toInt());
    } catch (const DbError& e) {
        if (!e.fileFault()) throw;
        // The record the pass stands on was read; the ones after it were not.
        QString name;
        try {
            name = FieldRead::text(m_fields.get(*g.rsEntity, EntityFields::EntityName));
        } catch (const DbError&) {
        }
        walkFailed(
            e.message(),
            QStringLiteral("the systems after %1 (%2) are not checked").arg(g.CurrentScanID).arg(name));
    }
}

void ScanEngine::StopEntityScan() {
    g.ScanState = ScanWaiting;
    m_view.grdInfo().setHighLight(0);
    m_view.setProgressValue(0);
}
