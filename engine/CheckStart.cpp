// Check start: the due test, the dependency rule, the grid highlight and the
// activity of the check type.
#include "engine/ScanEngine.h"

#include "mainwin/MainView.h"
#include "platform/Grid.h"
#include "platform/RegionalText.h"
#include "store/FieldRead.h"
#include "store/GlobalVars.h"
#include "store/TimeMath.h"
#include "store/dbCode.h"

#include <QTimeZone>
#include <algorithm>

namespace {

const QString kEq = QStringLiteral("=");
// Bounds the dependency chain. Past 25 hops the chain counts as recursion, so a loop that never
// comes back to the starting system still ends.
constexpr int kMaxDependencyHops = 25;

// Activity of each check type, 0 to 8.
constexpr qint16 kActivityOfType[] = {ActivityState::Ping,  ActivityState::HTTP,   ActivityState::SMTP,
                                      ActivityState::File,  ActivityState::Test,   ActivityState::Update,
                                      ActivityState::Start, ActivityState::Telnet, ActivityState::Service};

} // namespace

// Returns false when the system is passed over without a check (disabled, not due, or a bad check
// type). Returns true when the pass has dealt with it: either its activity is set, or a down
// dependency held it back.
bool ScanEngine::StartCheckingEntity() {
    TableCursor& rs = *g.rsEntity;
    const int nextCheckField = m_fields.at(rs, EntityFields::NextCheck);
    // The stored text is tried only during the idle scan. When it gives an answer, the field
    // itself is never read, and nextCheck stays null.
    const std::optional<bool> dueByText = m_inScanIdle ? dueFromStoredText(rs, nextCheckField) : std::nullopt;
    const QVariant nextCheck = dueByText ? QVariant() : rs.field(nextCheckField);
    const std::optional<qint16> checkType = FieldRead::int16(m_fields.get(rs, EntityFields::CheckType));

    bool due;
    // Type 6 maps to the Start activity. It is due only until StartupDone is set, and its next
    // check time is not consulted.
    if (checkType == 6) {
        due = !g.StartupDone;
    } else if (dueByText) {
        due = *dueByText;
    } else {
        // A missing next check counts as long past.
        const auto next = FieldRead::dateTime(nextCheck);
        // In the idle scan, the step's fixed m_stepNow is used, so every system in one step is
        // compared against the same moment.
        due = !next || TimeMath::minuteBoundaries(m_inScanIdle ? m_stepNow : g.Now(), *next) <= 0;
    }
    // The disabled test comes before the type test, so a disabled system with a bad type is
    // stopped without any message.
    if (FieldRead::isTrue(m_fields.get(rs, EntityFields::IsDisabled)) || !due) {
        StopCheckingEntity();
        return false;
    }

    // The range 0 to 8 matches the nine entries of kActivityOfType and keeps the index below in
    // bounds.
    if (!checkType || *checkType < 0 || *checkType > 8) {
        g.ShowMessage(QStringLiteral("Not checking %1: its check type %2 is invalid.")
                          .arg(FieldRead::text(m_fields.get(rs, EntityFields::EntityName)),
                               checkType ? QString::number(*checkType) : QStringLiteral("(none)")));
        StopCheckingEntity();
        return false;
    }

    // A held-back system still returns true, because the pass has handled it.
    if (!ScanDependencies(g.CurrentScanID)) {
        StopCheckingEntity();
        return true;
    }

    highlightRow();
    g.SetProcess(kActivityOfType[*checkType]);
    return true;
}

namespace {
// Counts minutes from Julian day 0 and drops seconds. For example, Julian day J at 10:30 gives
// J*1440 + 630.
qint64 minuteKey(const QDate& d, int hour, int minute) {
    return d.toJulianDay() * 1440 + hour * 60 + minute;
}
} // namespace

// Sets the minute window m_plainFrom to m_plainTo in which a stored wall time may be compared
// directly. Outside it, dueFromStoredText defers to the field value.
void ScanEngine::prepareStoredTextDue() {
    m_storedDueReady = true;
    m_stepMinute = minuteKey(m_stepNow.date(), m_stepNow.time().hour(), m_stepNow.time().minute());
    // The time zone's look-ups cost more than the rest of a check: done again
    // only when the minute, the offset or the zone setting differs.
    const int offset = m_stepNow.offsetFromUtc();
    const QByteArray zone = qgetenv("TZ");
    if (m_plainKnown && m_plainMinute == m_stepMinute && m_plainOffset == offset &&
        m_plainSpec == m_stepNow.timeSpec() && m_plainZone == zone)
        return;
    m_plainKnown = true;
    m_plainMinute = m_stepMinute;
    m_plainOffset = offset;
    m_plainSpec = m_stepNow.timeSpec();
    m_plainZone = zone;
    // From 1 and To 0 make an empty window, so every stored text falls back to the field until a
    // window is set below.
    m_plainFrom = 1;
    m_plainTo = 0;
    // A stored wall time reads back as written unless it falls where the local
    // offset changes (a skipped hour); keep two days away from any change.
    if (m_stepNow.timeSpec() != Qt::LocalTime) return;
    const QTimeZone tz = QTimeZone::systemTimeZone();
    // The system zone must agree with the step time's own offset before its transitions are
    // trusted.
    if (!tz.isValid() || tz.offsetFromUtc(m_stepNow) != m_stepNow.offsetFromUtc()) return;
    constexpr qint64 kMargin = 2 * 1440, kReach = 366 * 1440;
    auto utcMinute = [](const QDateTime& t) {
        const QDateTime u = t.toUTC();
        return minuteKey(u.date(), u.time().hour(), u.time().minute());
    };
    // With no transitions and no daylight time, the window is a full 366 days either side of the
    // step minute.
    qint64 from = m_stepMinute - kReach, to = m_stepMinute + kReach;
    if (tz.hasTransitions()) {
        const QTimeZone::OffsetData prev = tz.previousTransition(m_stepNow);
        const QTimeZone::OffsetData next = tz.nextTransition(m_stepNow);
        if (prev.atUtc.isValid()) from = std::max(from, utcMinute(prev.atUtc) + kMargin);
        if (next.atUtc.isValid()) to = std::min(to, utcMinute(next.atUtc) - kMargin);
    } else if (tz.hasDaylightTime()) {
        return;
    }
    m_plainFrom = from;
    m_plainTo = to;
}

// Reads digits at fixed places: 0-3, 5-6, 8-9, 11-12, 14-15 and 17-18. The separators between them
// are not checked. It gives nullopt for missing or short text, a non-digit, an invalid date or
// time, or a minute outside the window.
std::optional<bool> ScanEngine::dueFromStoredText(const TableCursor& rs, int field) {
    const std::optional<QByteArrayView> text = rs.storedText(field);
    if (!text || text->size() < 19) return std::nullopt;
    const char* p = text->data();
    auto num = [p](int at, int len) {
        int v = 0;
        for (int i = at; i < at + len; ++i) {
            // A non-digit yields -1, which the caller's negative test rejects.
            if (p[i] < '0' || p[i] > '9') return -1;
            v = v * 10 + (p[i] - '0');
        }
        return v;
    };
    const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0 || !QDate::isValid(y, mo, d) ||
        !QTime::isValid(h, mi, s))
        return std::nullopt;
    if (!m_storedDueReady) prepareStoredTextDue();
    const qint64 next = minuteKey(QDate(y, mo, d), h, mi);
    if (next < m_plainFrom || next > m_plainTo) return std::nullopt;
    // Seconds are ignored, so a next check anywhere in the current minute counts as due.
    return next <= m_stepMinute;
}

void ScanEngine::highlightRow() {
    Grid& grid = m_view.grdInfo();
    // Reset first, so CurrentGridRow stays -1 when the system has no row.
    g.CurrentGridRow = -1;
    const int r = grid.RowOfNumber(g.CurrentScanID);
    if (r < 1) return;
    grid.setRow(r);
    grid.setCol(0);
    if (!grid.RowIsVisible(r)) grid.setTopRow(r);
    grid.setHighLight(1);
    grid.setSelectionMode(1);
    g.CurrentGridRow = qint16(r);
    grid.setRowSel(r);
    grid.setColSel(5);
}

// Follows DependID links from entityId. It returns false only when a linked system is Down. Each
// path after the bookmark is taken puts the cursor back there.
bool ScanEngine::ScanDependencies(qint16 entityId) {
    TableCursor& rs = *g.rsEntity;
    rs.seek(kEq, entityId);
    if (rs.noMatch()) return true;
    const QString name = FieldRead::text(m_fields.get(rs, EntityFields::EntityName));
    qint16 dependId = FieldRead::int16Or(m_fields.get(rs, EntityFields::DependID), 0);
    if (dependId == 0) return true;

    const QByteArray place = rs.bookmark();
    int hops = 0;
    for (;;) {
        ++hops;
        rs.seek(kEq, dependId);
        if (rs.noMatch()) {
            rs.setBookmark(place); // a reference to a deleted system is ignored
            return true;
        }
        // For example, if A depends on B and B on A: hop 1 finds B up and moves on to A, then hop
        // 2 sees A's own id, reports recursion, and lets A be checked.
        if (dependId == entityId || hops > kMaxDependencyHops) {
            g.ShowMessage(QStringLiteral("Dependency recursion for ") + name + QStringLiteral(" detected."));
            rs.setBookmark(place);
            return true;
        }
        if (FieldRead::text(m_fields.get(rs, EntityFields::CurrentState)) == QLatin1String("Down")) break;
        dependId = FieldRead::int16Or(m_fields.get(rs, EntityFields::DependID), 0);
        if (dependId == 0) {
            rs.setBookmark(place);
            return true;
        }
    }

    // The dependency is down: make it due at once, and hold this system back.
    const QDateTime soon = TimeMath::addMinutes(g.Now(), -1);
    const QString depName = FieldRead::text(m_fields.get(rs, EntityFields::EntityName));
    rs.edit();
    m_fields.set(rs, EntityFields::NextCheck, soon);
    rs.update();
    UpdateNextScanTime(dependId, soon);
    if (g.settings.DebugMode > 1)
        g.ShowMessage(QStringLiteral("Scan for ") + name + QStringLiteral(" aborted: dependency ") + depName +
                      QStringLiteral(" is down."));
    rs.setBookmark(place);
    return false;
}

// Writes column 4 of the system's row. As a side effect, the grid's current row and column move
// there.
void ScanEngine::UpdateNextScanTime(qint16 entityId, const QDateTime& nextTime) {
    Grid& grid = m_view.grdInfo();
    const int r = grid.RowOfNumber(entityId);
    if (r < 1) return;
    grid.setRow(r);
    grid.setCol(4);
    grid.setText(Regional::GeneralDate(nextTime));
}
