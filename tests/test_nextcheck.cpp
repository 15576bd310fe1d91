/*
 * Drives the engine's next-check computation, one system record at a time. Each case adds a record
 * through the fixture, positions rsEntity on it with seek and edit, and runs CalcNextCheck. It
 * then reads NextCheck from the edit buffer and cancels, so the stored row is left as added,
 * except where update is called to read the value back. The log line count taken before each case
 * shows whether exactly one warning was written. Later tests cover daily times in every locale, a
 * skipped daylight-saving hour, the batch CalculateCheckTimes and the Expire All command.
 */
#include "EngineFixture.h"
#include "platform/RegionalText.h"

namespace {

// A schedule case holds a trace label and the fields laid over base. It also holds the NextCheck
// expected, the text the single new log line must end with (null for no line) and the StartupDone
// flag in force.
struct ScheduleCase {
    const char* what;
    QVariantMap fields;
    QVariant expected;
    const char* warning = nullptr;
    bool startupDone = false;
};

// The record as the system editor leaves it, checked at `last`, with no schedule.
QVariantMap base(const QDateTime& last) {
    // NextCheck starts far in the past, so a case that leaves it untouched, such as a disabled
    // system, is seen by that old value.
    return F({{"LastState", "Up"},
              {"CurrentState", "Up"},
              {"LastCheck", last},
              {"Hourly", false},
              {"Daily", false},
              {"Periodically", false},
              {"TheseHours", false},
              {"Starting", 0},
              {"Ending", 24},
              {"NextCheck", At(2000, 1, 1)}});
}

// Takes m by value and overwrites or adds each key of more, so a case names only the fields it
// changes.
QVariantMap with(QVariantMap m, const QVariantMap& more) {
    for (auto it = more.begin(); it != more.end(); ++it)
        m[it.key()] = it.value();
    return m;
}

TEST_F(EngineTest, NextCheckFollowsTheSchedule) {
    const UsTexts us; // exact texts
    open();
    db.clock.set(At(2026, 3, 13, 10, 40, 27));
    // The clock reads 10:40:27, but a system due at once gets 10:40, the current time cut to the
    // minute, as the new-system and unreadable-time cases expect.
    const QDateTime now = At(2026, 3, 13, 10, 40);
    // Seconds of the last check are dropped as well: hourly from 10:37:25 gives 11:00, and every
    // 10 minutes gives 10:47.
    const QDateTime at1037 = At(2026, 3, 13, 10, 37, 25);
    // Hourly periods inside an 8 to 17 window. From 16:00 the result is 17:00, allowed because the
    // end is inclusive. From 16:30 the result is 17:30, past the end, so it moves to 8:00 the next
    // day. From 6:15 the result is 7:15, which is raised to the start, 8:00.
    const QVariantMap periodic60 = F(
        {{"Periodically", true}, {"PeriodTime", 60}, {"TheseHours", true}, {"Starting", 8}, {"Ending", 17}});
    // Daily always goes to the day after the last check, even from 7:00 before an 8:30 time, and
    // an empty time means midnight. Hourly from exactly 11:00 gives 12:00. Periodically wins over
    // Hourly. With no kind set, the result is the zero date, plus the window's start hour if one
    // is set. A 0 to 24 window lets 23:30 roll over to 0:30. A window that starts after it ends
    // moves 11:00 to its start, 20:00. A disabled system keeps its stored NextCheck. A START
    // system after startup is put one year past the current minute.
    const ScheduleCase cases[] = {
        {"hourly", with(base(at1037), F({{"Hourly", true}})), At(2026, 3, 13, 11, 0)},
        {"hourly on the hour", with(base(At(2026, 3, 13, 11, 0)), F({{"Hourly", true}})),
         At(2026, 3, 13, 12, 0)},
        {"daily after its time",
         with(base(At(2026, 3, 13, 8, 30, 4)), F({{"Daily", true}, {"DailyTime", "8:30"}})),
         At(2026, 3, 14, 8, 30)},
        {"daily before its time",
         with(base(At(2026, 3, 13, 7, 0)), F({{"Daily", true}, {"DailyTime", "8:30"}})),
         At(2026, 3, 14, 8, 30)},
        {"daily, empty time", with(base(At(2026, 3, 13, 7, 0)), F({{"Daily", true}, {"DailyTime", ""}})),
         At(2026, 3, 14, 0, 0)},
        {"daily, not a time", with(base(At(2026, 3, 13, 7, 0)), F({{"Daily", true}, {"DailyTime", "25:99"}})),
         now, "Warning: Found invalid time in daily check time:3/13/2026 25:99"},
        {"every 5 minutes",
         with(base(At(2026, 3, 13, 10, 2, 59)), F({{"Periodically", true}, {"PeriodTime", 5}})),
         At(2026, 3, 13, 10, 7)},
        {"window: after the end", with(base(At(2026, 3, 13, 16, 30)), periodic60), At(2026, 3, 14, 8, 0)},
        {"window: at the end", with(base(At(2026, 3, 13, 16, 0)), periodic60), At(2026, 3, 13, 17, 0)},
        {"window: before the start", with(base(At(2026, 3, 13, 6, 15)), periodic60), At(2026, 3, 13, 8, 0)},
        {"window 0 to 24",
         with(base(At(2026, 3, 13, 23, 30)),
              F({{"Periodically", true}, {"PeriodTime", 60}, {"TheseHours", true}})),
         At(2026, 3, 14, 0, 30)},
        {"window starting after its end",
         with(base(At(2026, 3, 13, 10, 0)),
              F({{"Hourly", true}, {"TheseHours", true}, {"Starting", 20}, {"Ending", 6}})),
         At(2026, 3, 13, 20, 0)},
        {"later kinds win",
         with(base(at1037), F({{"Hourly", true}, {"Periodically", true}, {"PeriodTime", 10}})),
         At(2026, 3, 13, 10, 47)},
        {"no schedule", base(at1037), Regional::ZeroDate()},
        {"no schedule, window from 8", with(base(at1037), F({{"TheseHours", true}, {"Starting", 8}})),
         Regional::ZeroDate().addSecs(8 * 3600)},
        {"new system", with(base(at1037), F({{"LastState", "?"}, {"Hourly", true}})), now},
        {"no last check", with(base(at1037), F({{"LastCheck", QVariant()}, {"Hourly", true}})), now,
         "Warning: Found invalid date/time in last check."},
        {"disabled", with(base(at1037), F({{"IsDisabled", true}, {"Hourly", true}})), At(2000, 1, 1)},
        {"START after its notification", with(base(at1037), F({{"CheckType", 6}, {"Hourly", true}})),
         At(2027, 3, 13, 10, 40), nullptr, true},
        {"START before it", with(base(at1037), F({{"CheckType", 6}, {"Hourly", true}})),
         At(2026, 3, 13, 11, 0)},
    };
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset on every pass, so only the case that asks for it computes with startup done.
        g.StartupDone = c.startupDone;
        const int lines = int(g.log.lines().size());
        const int id = add(c.fields);
        // Seek with "=" finds the record by key, and edit opens the buffer that CalcNextCheck
        // writes into.
        g.rsEntity->seek(QStringLiteral("="), id);
        g.rsEntity->edit();
        engine->CalcNextCheck();
        EXPECT_EQ(g.rsEntity->field(QStringLiteral("NextCheck")), c.expected);
        // Discards the computed value, so the stored rows stay as added for the later cases.
        g.rsEntity->cancelUpdate();
        if (c.warning) {
            ASSERT_EQ(g.log.lines().size(), lines + 1);
            // endsWith, because each log line begins with the time of day.
            EXPECT_TRUE(g.log.lines().last().endsWith(QLatin1String(c.warning)))
                << g.log.lines().last().toStdString();
        } else {
            EXPECT_EQ(g.log.lines().size(), lines);
        }
    }
}

TEST_F(EngineTest, DailyTimeReadsAsATimeOfDayInEveryLocale) {
    open();
    db.clock.set(At(2026, 12, 14, 10, 40, 27));
    // Every case is computed from a check at 9:10:11, so a readable time always lands on the
    // following day.
    const QDateTime last = At(2026, 12, 14, 9, 10, 11);
    for (const QLocale& loc : RegionalLocales()) {
        const ScopedLocale scoped(loc);
        SCOPED_TRACE(loc.name().toStdString());
        const struct {
            QString daily;
            // Surrounding spaces are trimmed and seconds kept. Empty and 0:00 both mean midnight.
            // The locale's own separator and PM designator are read on either side of the time,
            // and English PM or am in any case works in every locale. An hour of 13 with PM,
            // words, dates and a bare hour are all refused.
            QDateTime expected; // invalid: the warning, and due now
        } cases[] = {
            {QStringLiteral("8:30"), At(2026, 12, 15, 8, 30)},
            {QStringLiteral(" 20:15:05 "), At(2026, 12, 15, 20, 15, 5)},
            {QString(), At(2026, 12, 15)},
            {QStringLiteral("0:00"), At(2026, 12, 15)},
            {QStringLiteral("8") + Regional::TimeSeparator() + QStringLiteral("30"), At(2026, 12, 15, 8, 30)},
            {QStringLiteral("8:30 PM"), At(2026, 12, 15, 20, 30)},
            {QStringLiteral("12:05 am"), At(2026, 12, 15, 0, 5)},
            {QStringLiteral("8:30 ") + Regional::PMDesignator(), At(2026, 12, 15, 20, 30)},
            {Regional::PMDesignator() + QStringLiteral(" 8:30"), At(2026, 12, 15, 20, 30)},
            {QStringLiteral("25:99"), {}},
            {QStringLiteral("13:00 PM"), {}},
            {QStringLiteral("tomorrow"), {}},
            {QStringLiteral("12/13/2026"), {}},
            {Regional::ShortDate(QDate(2026, 12, 13)), {}},
            {QStringLiteral("8"), {}},
        };
        for (const auto& c : cases) {
            if (c.daily.size() > 10) continue; // more than the field holds; the reader's own test has it
            SCOPED_TRACE(c.daily.toStdString());
            const int lines = int(g.log.lines().size());
            const int id = add(with(base(last), F({{"Daily", true}, {"DailyTime", c.daily}})));
            g.rsEntity->seek(QStringLiteral("="), id);
            g.rsEntity->edit();
            engine->CalcNextCheck();
            const QDateTime next = g.rsEntity->field(QStringLiteral("NextCheck")).toDateTime();
            g.rsEntity->cancelUpdate();
            if (c.expected.isValid()) {
                EXPECT_EQ(next, c.expected);
                EXPECT_EQ(g.log.lines().size(), lines);
            } else {
                // An unreadable time makes the system due at the current minute, 10:40. The
                // warning quotes the last check's date in the locale's short form, followed by the
                // raw text.
                EXPECT_EQ(next, At(2026, 12, 14, 10, 40));
                ASSERT_EQ(g.log.lines().size(), lines + 1);
                EXPECT_TRUE(g.log.lines().last().endsWith(
                    QStringLiteral("Warning: Found invalid time in daily check time:") +
                    Regional::ShortDate(last.date()) + QLatin1Char(' ') + c.daily))
                    << g.log.lines().last().toStdString();
            }
        }
    }
}

TEST_F(EngineTest, ANextCheckInTheSpringForwardHourIsNotDueBeforeIt) {
    const LocalZone zone("Europe/Berlin"); // clocks go from 02:00 to 03:00 on 29 March 2026
    // Daily at 2:30 after a check at 02:31 the day before the change, so the computed time falls
    // on a wall time that the changeover day does not have.
    const int id = add(with(base(At(2026, 3, 28, 2, 31)), F({{"Daily", true}, {"DailyTime", "2:30"}})));
    open();
    db.clock.set(At(2026, 3, 28, 2, 31, 5));
    g.rsEntity->seek(QStringLiteral("="), id);
    g.rsEntity->edit();
    engine->CalcNextCheck();
    // update stores the buffer, so field reads the computed value back from the table.
    g.rsEntity->update();
    const QDateTime next = field(id, QStringLiteral("NextCheck")).toDateTime();
    EXPECT_EQ(next.date(), QDate(2026, 3, 29));
    // The stored value keeps 2:30 as its wall time.
    EXPECT_EQ(next.time(), QTime(2, 30));
    // On the day of the change the skipped time still reads as a time of day.
    const int lines = int(g.log.lines().size());
    // After a check at 04:00 on the changeover day, the next one is 2:30 the day after, with no
    // warning line.
    setField(id, QStringLiteral("LastCheck"), At(2026, 3, 29, 4, 0));
    g.rsEntity->seek(QStringLiteral("="), id);
    g.rsEntity->edit();
    engine->CalcNextCheck();
    EXPECT_EQ(g.rsEntity->field(QStringLiteral("NextCheck")).toDateTime(), At(2026, 3, 30, 2, 30));
    g.rsEntity->cancelUpdate();
    EXPECT_EQ(g.log.lines().size(), lines);

    // Not due the day before; due once the clock has passed that hour.
    g.CurrentScanID = qint16(id);
    // With ScanNext and this system's key, ScanNextEntity judges only this system. At 02:31:05 the
    // day before it is not due, so it returns false and the process stays at Scan.
    g.ScanState = ScanNext;
    EXPECT_FALSE(engine->ScanNextEntity());
    EXPECT_EQ(g.ProcessState(), ActivityState::Scan);
    // One second past 03:00 on the changeover day, the clock is beyond the skipped 2:30, so the
    // system is due and the process moves to Ping.
    db.clock.set(At(2026, 3, 29, 3, 0, 1));
    g.CurrentScanID = qint16(id);
    g.ScanState = ScanNext;
    EXPECT_TRUE(engine->ScanNextEntity());
    EXPECT_EQ(g.ProcessState(), ActivityState::Ping);

    // The hours window compares such a time like any other.
    setField(id, QStringLiteral("LastCheck"), At(2026, 3, 29, 1, 10));
    setField(id, QStringLiteral("Daily"), false);
    setField(id, QStringLiteral("Periodically"), true);
    setField(id, QStringLiteral("PeriodTime"), 80); // 02:30, which the clock skips
    setField(id, QStringLiteral("TheseHours"), true);
    const struct {
        int starting, ending;
        QDateTime expected;
    } windows[] = {{4, 24, At(2026, 3, 29, 4, 0)}, {0, 2, At(2026, 3, 30, 0, 0)}};
    for (const auto& w : windows) {
        setField(id, QStringLiteral("Starting"), w.starting);
        setField(id, QStringLiteral("Ending"), w.ending);
        g.rsEntity->seek(QStringLiteral("="), id);
        g.rsEntity->edit();
        engine->CalcNextCheck();
        EXPECT_EQ(g.rsEntity->field(QStringLiteral("NextCheck")).toDateTime(), w.expected) << w.ending;
        g.rsEntity->cancelUpdate();
    }
}

TEST_F(EngineTest, CalculateCheckTimesEndsQuietlyAtARecordItCannotCompute) {
    const QDateTime old = At(2000, 1, 1);
    const int a = add(with(base(At(2026, 3, 13, 9, 0)), F({{"Hourly", true}})));
    // Periodic with a Null PeriodTime, for which no next time can be computed.
    const int broken =
        add(with(base(At(2026, 3, 13, 9, 0)), F({{"Periodically", true}, {"PeriodTime", QVariant()}})));
    const int c = add(with(base(At(2026, 3, 13, 9, 0)), F({{"Hourly", true}})));
    open();
    const int lines = int(g.log.lines().size());
    engine->CalculateCheckTimes();
    EXPECT_EQ(field(a, QStringLiteral("NextCheck")).toDateTime(), At(2026, 3, 13, 10, 0));
    // Neither the record that cannot be computed nor the one after it changes: the batch stops
    // there instead of passing over it.
    EXPECT_EQ(field(broken, QStringLiteral("NextCheck")).toDateTime(), old);
    EXPECT_EQ(field(c, QStringLiteral("NextCheck")).toDateTime(), old);
    // The stop writes no log line.
    EXPECT_EQ(g.log.lines().size(), lines);
}

TEST_F(EngineTest, ExpireAllMakesEverySystemDueNow) {
    // No schedule fields are set; the check is only that the stored NextCheck is moved.
    const int a = add(F({{"NextCheck", At(2027, 1, 1)}}));
    const int off = add(F({{"NextCheck", At(2027, 1, 1)}, {"IsDisabled", true}}));
    open();
    view.grid.setRows(2); // the refill shows whether "Expire All" ran

    g.SetProcess(ActivityState::Ping); // a check in progress: ignored
    engine->cmdExpire_Click();
    // During a Ping the click changes neither NextCheck nor the grid.
    EXPECT_EQ(field(a, QStringLiteral("NextCheck")).toDateTime(), At(2027, 1, 1));
    EXPECT_EQ(view.grid.Rows(), 2);

    g.SetProcess(ActivityState::Scan);
    engine->cmdExpire_Click();
    // In the Scan state the click runs, and the grid is refilled to 3 rows.
    EXPECT_EQ(view.grid.Rows(), 3);
    EXPECT_EQ(field(a, QStringLiteral("NextCheck")).toDateTime(),
              At(2026, 3, 13, 10, 0, 58)); // to the second
    // A disabled system is expired too, and it stays disabled.
    EXPECT_EQ(field(off, QStringLiteral("NextCheck")).toDateTime(), At(2026, 3, 13, 10, 0, 58));
    EXPECT_TRUE(field(off, QStringLiteral("IsDisabled")).toBool());

    g.DBOpen = false; // no database: no time changes
    db.clock.advanceSecs(60);
    // Called directly a minute later with no database open, NextCheck keeps the earlier second.
    engine->ExpireAll();
    EXPECT_EQ(field(a, QStringLiteral("NextCheck")).toDateTime(), At(2026, 3, 13, 10, 0, 58));
}

} // namespace
