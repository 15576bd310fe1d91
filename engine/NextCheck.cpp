// Next check times from each system's schedule, and "Expire All".
#include "engine/ScanEngine.h"

#include "mainwin/StatusGrid.h"

#include "platform/RegionalText.h"
#include "store/DbError.h"
#include "store/FieldRead.h"
#include "store/GlobalVars.h"
#include "store/TimeMath.h"

void ScanEngine::CalcNextCheck() {
    TableCursor& rs = *g.rsEntity;
    if (FieldRead::isTrue(m_fields.get(rs, EntityFields::IsDisabled))) return;

    // Now, to the minute, taken only where a rule uses it.
    const auto now = [this] { return TimeMath::minuteFloor(g.Now()); };
    const int nextCheck = m_fields.at(rs, EntityFields::NextCheck);

    if (FieldRead::int16(m_fields.get(rs, EntityFields::CheckType)) == 6 && g.StartupDone) {
        rs.setField(nextCheck, TimeMath::addYears(now(), 1));
        return;
    }
    if (FieldRead::text(m_fields.get(rs, EntityFields::LastState)) == QLatin1String("?")) {
        rs.setField(nextCheck, now());
        return;
    }
    const auto lastCheck = FieldRead::dateTime(m_fields.get(rs, EntityFields::LastCheck));
    if (!lastCheck) {
        g.ShowMessage(QStringLiteral("Warning: Found invalid date/time in last check."));
        rs.setField(nextCheck, now());
        return;
    }

    // The rules read only the wall-clock date and time of these.
    const QDateTime last = TimeMath::naiveMinuteFloor(*lastCheck);
    std::optional<QDateTime> next; // none: no schedule applies, the zero date

    if (FieldRead::isTrue(m_fields.get(rs, EntityFields::Hourly)))
        next = TimeMath::addHours(QDateTime(last.date(), QTime(last.time().hour(), 0), Qt::UTC), 1);

    if (FieldRead::isTrue(m_fields.get(rs, EntityFields::Daily))) {
        // The time of day read on its own and set on the last check's date:
        // joining texts and reading them back fails where the locale's short
        // date does not read together with a plain "8:30".
        const QString daily = FieldRead::text(m_fields.get(rs, EntityFields::DailyTime));
        if (const auto at = Regional::ParseTimeOfDay(daily)) {
            next = TimeMath::addDays(QDateTime(last.date(), *at, Qt::UTC), 1);
        } else {
            g.ShowMessage(QStringLiteral("Warning: Found invalid time in daily check time:") +
                          Regional::ShortDate(last.date()) + QLatin1Char(' ') + daily);
            next = now();
        }
    }

    if (FieldRead::isTrue(m_fields.get(rs, EntityFields::Periodically)))
        next = TimeMath::addMinutes(
            last, FieldRead::requireInt16(m_fields.get(rs, EntityFields::PeriodTime), "PeriodTime"));

    if (FieldRead::isTrue(m_fields.get(rs, EntityFields::TheseHours))) {
        const qint16 starting = FieldRead::requireInt16(m_fields.get(rs, EntityFields::Starting), "Starting");
        const qint16 ending = FieldRead::requireInt16(m_fields.get(rs, EntityFields::Ending), "Ending");
        if (!next) next = Regional::ZeroDate();
        const QDateTime day(next->date(), QTime(0, 0), Qt::UTC);
        const QDateTime start = TimeMath::addHours(day, starting);
        const QDateTime end = TimeMath::addHours(day, ending);
        // On the clock, so a time in a skipped hour compares too.
        if (TimeMath::naive(*next) < TimeMath::naive(start))
            next = start;
        else if (TimeMath::naive(*next) > TimeMath::naive(end))
            next = TimeMath::addDays(start, 1);
    }

    rs.setField(nextCheck, next ? *next : Regional::ZeroDate());
}

void ScanEngine::CalculateCheckTimes() {
    TableCursor* rs = g.rsEntity.get();
    if (!rs || !g.dbMain) return;
    // One commit for the whole walk; a failure keeps what was done before it.
    try {
        Database::Transaction batch(*g.dbMain);
        try {
            rs->moveFirst();
            while (!rs->eof()) {
                rs->edit();
                CalcNextCheck();
                rs->update();
                rs->moveNext();
            }
        } catch (const DbError&) {
            // Ends quietly; systems not reached keep their next check.
            if (rs->editing()) rs->cancelUpdate();
        }
        batch.commit();
    } catch (const DbError&) {
    }
}

void ScanEngine::ExpireAll() {
    if (!g.DBOpen || !g.rsEntity) return;
    TableCursor& rs = *g.rsEntity;
    const QDateTime now = g.Now();
    try {
        rs.moveFirst();
        while (!rs.eof()) {
            rs.edit();
            m_fields.set(rs, EntityFields::NextCheck, now);
            rs.update();
            rs.moveNext();
        }
    } catch (const DbError& e) {
        // The walk ends there; the operator must know that not every system is due.
        QString at;
        try {
            if (rs.editing()) rs.cancelUpdate();
            if (rs.hasCurrent())
                at = QStringLiteral(" at system %1 (%2)")
                         .arg(FieldRead::text(m_fields.get(rs, EntityFields::EntityID)),
                              FieldRead::text(m_fields.get(rs, EntityFields::EntityName)));
        } catch (const DbError&) {
        }
        g.ShowMessage(QStringLiteral("DB: Expire All stopped%1: %2 - the systems not reached keep their next "
                                     "check.")
                          .arg(at, e.brief()));
    }
}

void ScanEngine::cmdExpire_Click() {
    const qint16 p = g.ProcessState();
    if (p != ActivityState::Idle && p != ActivityState::Scan) return;
    ExpireAll();
    FillEntityGrid(g, m_view);
}
