#include "EngineFixture.h"

#include "store/Database.h"

#include <sqlite3.h>
#include <stdexcept>

namespace {

const QDateTime kFuture = At(2027, 1, 1);

TEST_F(EngineTest, PassOverSystemsNoneDueRunsOncePerMinute) {
    const int first = add(F({{"NextCheck", kFuture}}));
    add(F({{"NextCheck", kFuture}}));
    add(F({{"NextCheck", kFuture}}));
    open();

    tick(); // 10:00:59.2: waiting, one queued mail sent
    EXPECT_EQ(g.ScanState, ScanWaiting);
    EXPECT_EQ(queueCalls, 1);
    tick(); // 10:01:00.1
    EXPECT_EQ(g.ScanState, ScanStart);
    tick(); // 10:01:01.0: the pass stands on the first system
    EXPECT_EQ(g.ScanState, ScanNext);
    EXPECT_EQ(g.CurrentScanID, first);
    EXPECT_EQ(view.value, 0);
    tick(); // 10:01:01.9: the whole walk, and the pass closed in the same tick
    EXPECT_EQ(g.ScanState, ScanWaiting);
    EXPECT_EQ(view.highestValue, 3);
    EXPECT_EQ(view.value, 0);
    EXPECT_EQ(g.ProcessState(), ActivityState::Scan);
    EXPECT_EQ(g.activity.caption(), QStringLiteral("ScanIdle"));

    // Two more minute boundaries in the next 135 s: two more passes, no more.
    int starts = 0;
    for (int i = 0; i < 150; ++i) {
        tick();
        starts += g.ScanState == ScanStart ? 1 : 0;
    }
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(logCount(QStringLiteral("Error")), 0);
}

TEST_F(EngineTest, EmptyTableWaitsAgainWithoutAMessage) {
    open();
    const int lines = int(g.log.lines().size());
    tick();
    tick();
    EXPECT_EQ(g.ScanState, ScanStart);
    tick();
    EXPECT_EQ(g.ScanState, ScanWaiting);
    EXPECT_EQ(g.log.lines().size(), lines);
    tick();
    EXPECT_EQ(queueCalls, 2); // the mail queue is served while waiting
}

TEST_F(EngineTest, ScanNowStartsAPassOnlyWhileWaiting) {
    add(F({{"NextCheck", kFuture}}));
    open();
    db.clock.set(At(2026, 3, 13, 10, 0, 30));
    engine->cmdScan_Click();
    EXPECT_EQ(g.ScanState, ScanStart);
    tick();
    EXPECT_EQ(g.ScanState, ScanNext);
    engine->cmdScan_Click(); // a pass is running
    EXPECT_EQ(g.ScanState, ScanNext);

    g.ScanState = ScanWaiting;
    g.SetProcess(ActivityState::Ping); // a check in progress
    engine->cmdScan_Click();
    EXPECT_EQ(g.ScanState, ScanWaiting);
}

TEST_F(EngineTest, HousekeepingComesBeforeTheStepAndOnlyStepsAreDispatched) {
    open();
    db.clock.set(At(2026, 3, 13, 10, 59, 59).addMSecs(200));
    g.LastHTMLUpdate = At(2026, 3, 13, 10, 5);
    tick(); // 11:00:00.1
    EXPECT_EQ(order, (QStringList{"html", "extlogs"}));
    EXPECT_EQ(g.ScanState, ScanStart); // and then the Scan step
    EXPECT_EQ(view.clockText, QStringLiteral("11:00:00 AM"));
    tick();
    EXPECT_EQ(order.count(QStringLiteral("html")), 1);
    EXPECT_EQ(logCount(QStringLiteral("**********")), 1); // no banner within the day

    db.clock.set(At(2026, 3, 13, 23, 59, 59).addMSecs(500));
    tick(); // 00:00:00.4 the next day
    EXPECT_EQ(logCount(QStringLiteral("**********")), 2);
    EXPECT_EQ(view.clockText, QStringLiteral("12:00:00 AM"));

    // Idle, Mail and Page: housekeeping only.
    for (qint16 p : {ActivityState::Idle, ActivityState::Mail, ActivityState::Page}) {
        g.SetProcess(p);
        const int beats = view.beats, queue = queueCalls;
        tick();
        EXPECT_EQ(view.beats, beats + 1);
        EXPECT_EQ(queueCalls, queue) << p;
    }
}

TEST_F(EngineTest, FirstRunOpensTheOptionsOnceAndDoesNothingElseThatTick) {
    open();
    g.settings.FirstRun = true;
    tick();
    EXPECT_EQ(view.optionsClicks, 1);
    EXPECT_EQ(view.beats, 1);
    EXPECT_TRUE(view.clockText.isEmpty());
    EXPECT_EQ(queueCalls, 0);
    tick();
    EXPECT_EQ(view.optionsClicks, 1);
    EXPECT_EQ(g.ScanState, ScanStart);
    EXPECT_FALSE(view.clockText.isEmpty());
}

TEST_F(EngineTest, ATickDoesNotStartWhileOneIsRunning) {
    add(F({{"CheckData", QStringLiteral("silent.invalid")}})); // PING, no echo: the agent is shown
    open();
    int nestedBeats = -1;
    view.onShowAgent = [&](qint16) {
        // Inside the modal display the timer keeps firing.
        const int before = view.beats;
        engine->sysTimer_Timer();
        engine->sysTimer_Timer();
        nestedBeats = view.beats - before;
        EXPECT_TRUE(engine->tickRunning());
        engine->PingDone(QStringLiteral("Down"));
    };
    runPass();
    EXPECT_EQ(nestedBeats, 0);
    EXPECT_EQ(view.shownAgents, (QList<qint16>{0}));
    EXPECT_FALSE(engine->tickRunning());
}

TEST_F(EngineTest, AnErrorInAStepIsLoggedOnceAndTheNextPassRuns) {
    const int id = add(F({{"CheckType", 4}})); // TEST: always notified
    open();
    int throws = 1;
    engine->hooks().BuildMessage = [&](const QString&) {
        if (throws-- > 0) throw std::runtime_error("message texts failed");
    };
    runPass();
    EXPECT_EQ(logCount(QStringLiteral("Error in TestIdle: message texts failed")), 1);
    EXPECT_EQ(g.ProcessState(), ActivityState::Scan);
    EXPECT_EQ(g.ScanState, ScanWaiting);
    EXPECT_FALSE(g.rsEntity->editing());
    EXPECT_EQ(view.grid.HighLight(), 0);

    // The system was recorded before the failure; make it due again.
    setField(id, QStringLiteral("NextCheck"), g.Now());
    runPass();
    EXPECT_EQ(notifyCalls, 1);
    EXPECT_EQ(logCount(QStringLiteral("Error in")), 1);
}

// The walk reads a next check stored in the usual text form without building a
// date-time; every stored form must still be due exactly when its reading is.
TEST_F(EngineTest, TheWalksDueTestReadsEveryStoredFormAsTheFieldReads) {
    struct Case {
        const char* zone;
        QDate day;
        QTime walk; // the minute the walk runs in
        const char* stored;
        bool due;
    };
    const QDate d13(2026, 3, 13), d29(2026, 3, 29); // 02:00 to 03:00 skipped in Berlin on the 29th
    const QTime ten(10, 1), afterGap(3, 5), beforeGap(1, 59);
    const Case cases[] = {
        {"UTC", d13, ten, "'2026-03-13 10:01:59'", true},
        {"UTC", d13, ten, "'2026-03-13 10:02:00'", false},
        {"UTC", d13, ten, "'2026-03-12 23:59:59'", true},
        {"UTC", d13, ten, "'2026-03-13 10:02:00.5'", false}, // longer text reads as its first 19 characters
        {"UTC", d13, ten, "'2026/03/13 10:00:00'", true},
        {"UTC", d13, ten, "'2026/03/13 10:05:00'", false},
        {"UTC", d13, ten, "'2026-02-30 10:00:00'", true}, // text, not a date: counts as long past
        {"UTC", d13, ten, "'2026-03-13 24:00:00'", true},
        {"UTC", d13, ten, "'soon'", true},
        {"UTC", d13, ten, "46094.25", true}, // day counts: 06:00 and 12:00 that day
        {"UTC", d13, ten, "46094.5", false},
        {"UTC", d13, ten, "'2099-01-01 00:00:00'", false},
        {"UTC", d13, ten, "'1999-01-01 00:00:00'", true},
        {"Europe/Berlin", d29, beforeGap, "'2026-03-29 02:30:00'", false}, // in the skipped hour
        {"Europe/Berlin", d29, afterGap, "'2026-03-29 02:30:00'", true},
        {"Europe/Berlin", d29, afterGap, "'2026-03-29 03:06:00'", false},
        {"Europe/Berlin", d29, afterGap, "'2026-03-29 01:59:00'", true},
        {"Europe/Berlin", d13, ten, "'2026-03-13 10:02:00'", false},
        {"Europe/Berlin", d13, ten, "'2026-03-13 10:01:00'", true},
    };
    const int id = add(F({{"CheckType", 4}}));
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.stored + " at " + c.walk.toString().toStdString());
        const LocalZone zone(c.zone);
        g.dbMain->exec(QStringLiteral("UPDATE tblEntity SET NextCheck = %1 WHERE EntityID = %2")
                           .arg(QLatin1String(c.stored))
                           .arg(id));
        g.ScanState = ScanWaiting;
        g.SetProcess(ActivityState::Scan);
        db.clock.set(QDateTime(c.day, c.walk).addSecs(-2).addMSecs(300));
        tick();
        tick(); // second 0
        tick(); // the pass stands on the system
        ASSERT_EQ(g.ScanState, ScanNext);
        tick(); // the walk
        EXPECT_EQ(g.ProcessState() == ActivityState::Test, c.due);
    }
}

// A record that some other program filled with values its fields cannot take.
struct Poison {
    const char* set; // SQL assignments on the middle system
    bool failsRecording;
};

void PrintTo(const Poison& p, std::ostream* os) {
    *os << p.set;
}

class PoisonedRecord : public EngineTest, public ::testing::WithParamInterface<Poison> {};

QString rowText(const QString& path, int id) {
    auto db = Database::open(path);
    auto* st = db->prepare(QStringLiteral("SELECT * FROM tblEntity WHERE EntityID = %1").arg(id));
    QStringList cols;
    if (sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            cols << QString::number(sqlite3_column_type(st, i)) + QLatin1Char(':') +
                        QString::fromUtf8(t ? t : "");
        }
    sqlite3_finalize(st);
    return cols.join(QLatin1Char('|'));
}

TEST_P(PoisonedRecord, DoesNotStopThePassForTheSystemsAfterIt) {
    const auto down = F({{"CheckData", QStringLiteral("silent.invalid")},
                         {"CurrentState", QStringLiteral("Down")},
                         {"LastState", QStringLiteral("Down")},
                         {"BeenDown", 1}});
    QVariantMap poisoned = down;
    poisoned.insert(QStringLiteral("EntityName"), QStringLiteral("Poisoned"));
    const int first = add(down), bad = add(poisoned), last = add(down);
    {
        auto raw = Database::open(db.path());
        raw->exec(QStringLiteral("UPDATE tblEntity SET %1 WHERE EntityID = %2")
                      .arg(QLatin1String(GetParam().set))
                      .arg(bad));
    }
    const QString before = rowText(db.path(), bad);
    open();
    view.onShowAgent = [&](qint16) { engine->PingDone(QStringLiteral("Down")); };
    runPass();

    for (int id : {first, last})
        EXPECT_EQ(field(id, QStringLiteral("BeenDown")).toInt(), 2) << "system " << id << " was not checked";
    EXPECT_EQ(g.ScanState, ScanWaiting);
    EXPECT_FALSE(g.rsEntity->editing());
    if (GetParam().failsRecording) {
        EXPECT_EQ(rowText(db.path(), bad), before);
        EXPECT_EQ(logCount(QStringLiteral("Error in")), 1);
        EXPECT_EQ(logCount(QStringLiteral("system %1 (Poisoned)").arg(bad)), 1);
    } else {
        EXPECT_EQ(logCount(QStringLiteral("Error in")), 0);
    }

    // The next pass meets it again, and again goes past it.
    runPass();
    for (int id : {first, last})
        EXPECT_EQ(field(id, QStringLiteral("BeenDown")).toInt(), 2) << "not due again so soon";
    EXPECT_EQ(g.ScanState, ScanWaiting);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, PoisonedRecord,
    ::testing::Values(Poison{"CurrentState = 'Unreachable'", true}, // LastState holds 10 characters
                      Poison{"CurrentState = 'Down, and has been for days'", true},
                      Poison{"NextCheck = 'soon'", false}, Poison{"LastCheck = 'yesterday'", false},
                      Poison{"LastTimeDown = 'then', MinutesDown = 'lots'", false},
                      Poison{"BeenDown = 'many', AutoDisableCount = 'never'", false},
                      Poison{"BeenDown = 99999, AutoDisableCount = 2.5", false},
                      Poison{"PeriodTime = 'often'", false}, Poison{"DependID = 'first'", false},
                      Poison{"Periodically = 'yes please'", false}, Poison{"EntityName = x'00ff41'", false},
                      Poison{"CheckType = 'PING'", false}));

} // namespace
