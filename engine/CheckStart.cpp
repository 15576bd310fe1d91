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

namespace {

const QString kEq = QStringLiteral("=");
constexpr int kMaxDependencyHops = 25;

// Activity of each check type, 0 to 8.
constexpr qint16 kActivityOfType[] = {ActivityState::Ping,  ActivityState::HTTP,   ActivityState::SMTP,
                                      ActivityState::File,  ActivityState::Test,   ActivityState::Update,
                                      ActivityState::Start, ActivityState::Telnet, ActivityState::Service};

} // namespace

bool ScanEngine::StartCheckingEntity() {
    TableCursor& rs = *g.rsEntity;
    const DueFields& f = dueFields(rs);
    const QVariant nextCheck = rs.field(f.nextCheck);
    const std::optional<qint16> checkType = FieldRead::int16(rs.field(f.checkType));

    bool due;
    if (checkType == 6) {
        due = !g.StartupDone;
    } else {
        // A missing next check counts as long past.
        const auto next = FieldRead::dateTime(nextCheck);
        due = !next || TimeMath::minuteBoundaries(m_inScanIdle ? m_stepNow : g.Now(), *next) <= 0;
    }
    if (FieldRead::isTrue(rs.field(f.isDisabled)) || !due) {
        StopCheckingEntity();
        return false;
    }

    if (!checkType || *checkType < 0 || *checkType > 8) {
        g.ShowMessage(QStringLiteral("Not checking %1: its check type %2 is invalid.")
                          .arg(FieldRead::text(rs.field(QStringLiteral("EntityName"))),
                               checkType ? QString::number(*checkType) : QStringLiteral("(none)")));
        StopCheckingEntity();
        return false;
    }

    if (!ScanDependencies(g.CurrentScanID)) {
        StopCheckingEntity();
        return true;
    }

    highlightRow();
    g.SetProcess(kActivityOfType[*checkType]);
    return true;
}

void ScanEngine::highlightRow() {
    Grid& grid = m_view.grdInfo();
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

bool ScanEngine::ScanDependencies(qint16 entityId) {
    TableCursor& rs = *g.rsEntity;
    rs.seek(kEq, entityId);
    if (rs.noMatch()) return true;
    const QString name = FieldRead::text(rs.field(QStringLiteral("EntityName")));
    qint16 dependId = FieldRead::int16Or(rs.field(QStringLiteral("DependID")), 0);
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
        if (dependId == entityId || hops > kMaxDependencyHops) {
            g.ShowMessage(QStringLiteral("Dependency recursion for ") + name + QStringLiteral(" detected."));
            rs.setBookmark(place);
            return true;
        }
        if (FieldRead::text(rs.field(QStringLiteral("CurrentState"))) == QLatin1String("Down")) break;
        dependId = FieldRead::int16Or(rs.field(QStringLiteral("DependID")), 0);
        if (dependId == 0) {
            rs.setBookmark(place);
            return true;
        }
    }

    // The dependency is down: make it due at once, and hold this system back.
    const QDateTime soon = TimeMath::addMinutes(g.Now(), -1);
    const QString depName = FieldRead::text(rs.field(QStringLiteral("EntityName")));
    rs.edit();
    rs.setField(QStringLiteral("NextCheck"), soon);
    rs.update();
    UpdateNextScanTime(dependId, soon);
    if (g.settings.DebugMode > 1)
        g.ShowMessage(QStringLiteral("Scan for ") + name + QStringLiteral(" aborted: dependency ") + depName +
                      QStringLiteral(" is down."));
    rs.setBookmark(place);
    return false;
}

void ScanEngine::UpdateNextScanTime(qint16 entityId, const QDateTime& nextTime) {
    Grid& grid = m_view.grdInfo();
    const int r = grid.RowOfNumber(entityId);
    if (r < 1) return;
    grid.setRow(r);
    grid.setCol(4);
    grid.setText(Regional::GeneralDate(nextTime));
}
