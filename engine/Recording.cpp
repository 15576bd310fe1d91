// Recording a check's result: states, consecutive failures, auto-disable,
// down time, the next check, the grid row, and the hand-over to Notify.
#include "engine/ScanEngine.h"

#include "mainwin/MainView.h"
#include "mainwin/StatusGrid.h"
#include "platform/Grid.h"
#include "store/DbError.h"
#include "store/FieldRead.h"
#include "store/GlobalVars.h"
#include "store/TimeMath.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The seek operator and the three state texts compared below; a state other than Up or Down, such
// as ?, changes no down counter.
const QString kEq = QStringLiteral("=");
const QString kUp = QStringLiteral("Up");
const QString kDown = QStringLiteral("Down");
const QString kUnknown = QStringLiteral("?");

// 16-bit counters stop at their largest value rather than fail the recording.
qint16 saturated(qint64 v) {
    // Clamping in 64 bits comes first, so a sum such as 32767 + 1 gives 32767 instead of wrapping
    // to -32768.
    return qint16(std::clamp<qint64>(v, -32768, 32767));
}

} // namespace

void ScanEngine::DoneCheckingEntity(const QString& newState, bool alwaysNotify) {
    bool notify = alwaysNotify;
    TableCursor* rsp = g.rsEntity.get();
    if (rsp) rsp->seek(kEq, g.CurrentScanID);
    // Without a cursor or a matching record nothing is recorded: the highlight clears and the pass
    // goes on to the next system, as after a quiet check.
    if (!rsp || rsp->noMatch()) {
        m_view.grdInfo().setHighLight(0);
        g.SetProcess(ActivityState::Scan);
        StopCheckingEntity();
        return;
    }
    TableCursor& rs = *rsp;
    const QDateTime now = g.Now();

    // A record without a state, Null or empty, has not been checked yet.
    QString old = FieldRead::text(m_fields.get(rs, EntityFields::CurrentState));
    if (old.isEmpty()) old = kUnknown;
    // A change away from a known state always notifies; a first result, where the old state is ?,
    // notifies only when alwaysNotify asks for it.
    if (newState != old && old != kUnknown) notify = true;

    rs.edit();
    if (newState == kUp) m_fields.set(rs, EntityFields::BeenDown, 0);
    // Only a Down that follows a Down counts. With AutoDisableCount 3, the results Up, Down, Down,
    // Down, Down give BeenDown 0, 0, 1, 2, 3, and the fourth Down disables the system.
    if (newState == kDown && old == kDown) {
        const qint16 beenDown =
            saturated(qint64(FieldRead::int16Or(m_fields.get(rs, EntityFields::BeenDown), 0)) + 1);
        m_fields.set(rs, EntityFields::BeenDown, beenDown);
        const qint16 limit = FieldRead::int16Or(m_fields.get(rs, EntityFields::AutoDisableCount), 0);
        if (limit > 0 && beenDown >= limit) {
            m_fields.set(rs, EntityFields::IsDisabled, true);
            g.ShowMessage(QStringLiteral("Auto-disabling scan of ") +
                          FieldRead::text(m_fields.get(rs, EntityFields::EntityName)));
        }
    }
    // Only an Up-to-Down change stamps the start of the outage; a first Down after ? leaves
    // LastTimeDown as it was.
    if (newState == kDown && old == kUp) m_fields.set(rs, EntityFields::LastTimeDown, now);
    if (newState == kUp && old == kDown) {
        if (const auto since = FieldRead::dateTime(m_fields.get(rs, EntityFields::LastTimeDown))) {
            // llabs turns a span that comes out negative, as when the clock was set back, into
            // positive minutes.
            const qint64 minutes = std::llabs(TimeMath::minuteBoundaries(*since, now));
            const qint64 before = FieldRead::int16Or(m_fields.get(rs, EntityFields::MinutesDown), 0);
            m_fields.set(rs, EntityFields::MinutesDown, saturated(before + minutes));
        }
    }
    // LastState keeps the state before this result: after Up and then Down, LastState is Up and
    // CurrentState is Down.
    m_fields.set(rs, EntityFields::LastState, old);
    m_fields.set(rs, EntityFields::CurrentState, newState);
    m_fields.set(rs, EntityFields::LastCheck, now);

    // This runs on the record still being edited, after LastCheck and LastState are set, so the
    // schedule counts from this check. A LastState of ? makes the system due at once.
    try {
        CalcNextCheck();
    } catch (const std::exception& e) {
        // Due again at once, so the schedule fault shows at every pass.
        m_fields.set(rs, EntityFields::NextCheck, TimeMath::minuteFloor(now));
        const QString why = ErrorText(e);
        g.ShowMessage(
            QStringLiteral("Warning: Unable to compute the next check of %1 (%2); it is due again now.")
                .arg(FieldRead::text(m_fields.get(rs, EntityFields::EntityName)), why));
    }
    // One update writes the state, the counters, the times and the next check together.
    rs.update();

    Grid& grid = m_view.grdInfo();
    // A row of -1, or a row past the grid's end, leaves the grid untouched. Otherwise columns 3 to
    // 5 are refreshed from the record just written.
    if (g.CurrentGridRow != -1 && g.CurrentGridRow < grid.Rows()) {
        grid.setRow(g.CurrentGridRow);
        grid.setCol(0);
        if (!grid.RowIsVisible(g.CurrentGridRow)) grid.setTopRow(g.CurrentGridRow);
        SetCellFromField(g, m_view, 3, QStringLiteral("CurrentState"));
        SetCellFromDateField(g, m_view, 4, QStringLiteral("NextCheck"));
        SetCellFromField(g, m_view, 5, QStringLiteral("LastState"));
    }

    // When it notifies, the pass stays on this system: the Notify step runs next, and the cursor
    // is not moved on here.
    if (notify) {
        if (m_hooks.BuildMessage) m_hooks.BuildMessage(newState);
        g.SetProcess(ActivityState::Notify);
        return;
    }
    // Without a notification, the highlight clears and the pass moves the cursor to the next
    // system.
    grid.setHighLight(0);
    g.SetProcess(ActivityState::Scan);
    StopCheckingEntity();
}
