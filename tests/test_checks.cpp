/*
 * Tests the engine's check cycle against a temporary database: when a system is due, how
 * dependency chains are walked and cut off, how results update states, notifications and
 * auto-disable, how recovery adds down time, and how odd systems or a missing notify step keep the
 * pass moving. Each test adds systems, opens the database and sets the clock and engine globals.
 * It then calls one engine step or runs a whole pass and reads back stored fields, grid cells, log
 * lines and built notifications.
 */
#include "EngineFixture.h"
#include "platform/RegionalText.h"

namespace {

// next is the stored NextCheck, type the CheckType, due what ScanNextEntity must return.
struct DueCase {
    QDateTime now;
    QVariant next;
    int type;
    bool disabled;
    bool startupDone;
    bool due;
};

TEST_F(EngineTest, DueTestCountsMinuteBoundaries) {
    const int id = add({});
    open();
    // Times compare by whole minutes: 10:01:00 is due for 10:01:40, 10:00:59 is not for 10:01:00.
    // Disabled is never due; type 6 ignores NextCheck and is due only while StartupDone is false.
    const DueCase cases[] = {
        {At(2026, 3, 13, 10, 0, 59), At(2026, 3, 13, 10, 1, 0), 4, false, false, false},
        {At(2026, 3, 13, 10, 1, 0), At(2026, 3, 13, 10, 1, 0), 4, false, false, true},
        {At(2026, 3, 13, 10, 1, 40), At(2026, 3, 13, 10, 1, 0), 4, false, false, true},
        {At(2026, 3, 13, 10, 1, 0), At(2026, 3, 13, 10, 1, 40), 4, false, false, true},
        {At(2026, 3, 13, 23, 59, 59), At(2026, 3, 14, 0, 0, 0), 4, false, false, false},
        {At(2026, 3, 14, 0, 0, 0), At(2026, 3, 14, 0, 0, 0), 4, false, false, true},
        {At(2026, 3, 13, 10, 0, 0), QVariant(), 4, false, false, true}, // no next check: long past
        {At(2026, 3, 13, 10, 1, 0), At(2026, 3, 13, 10, 0, 0), 4, true, false, false},
        {At(2026, 3, 13, 10, 1, 0), At(2027, 1, 1), 6, false, false, true}, // START: by StartupDone alone
        {At(2026, 3, 13, 10, 1, 0), At(2020, 1, 1), 6, false, true, false},
    };
    for (const DueCase& c : cases) {
        db.clock.set(c.now);
        setField(id, QStringLiteral("NextCheck"), c.next);
        setField(id, QStringLiteral("CheckType"), c.type);
        setField(id, QStringLiteral("IsDisabled"), c.disabled);
        g.StartupDone = c.startupDone;
        // Each case resets the scan state just before ScanNextEntity, so an earlier case's outcome
        // does not carry over.
        g.SetProcess(ActivityState::Scan);
        g.ScanState = ScanNext;
        g.CurrentScanID = qint16(id);
        EXPECT_TRUE(engine->ScanNextEntity() == c.due);
        // A due type 6 system must move to Start, any other due system to Test; when not due the
        // state must differ from that activity.
        const qint16 activity = c.type == 6 ? ActivityState::Start : ActivityState::Test;
        EXPECT_EQ(g.ProcessState() == activity, c.due) << c.now.toString().toStdString();
    }
}

TEST_F(EngineTest, DependencyChains) {
    open();
    g.settings.DebugMode = 2;
    auto recursionLines = [&] { return logCount(QStringLiteral("Dependency recursion for A detected.")); };
    // Every way out of the walk leaves the cursor on the checked system.
    auto walk = [&](int id) {
        // true means the system may be checked now.
        const bool goAhead = engine->ScanDependencies(qint16(id));
        EXPECT_EQ(g.rsEntity->field(QStringLiteral("EntityID")).toInt(), id) << "position not restored";
        return goAhead;
    };

    // Self.
    int a = add(F({{"EntityName", "A"}}));
    setField(a, QStringLiteral("DependID"), a);
    // A system depending on itself writes one recursion line and is still checked.
    EXPECT_TRUE(walk(a));
    EXPECT_EQ(recursionLines(), 1);

    // A -> B -> C -> B, none down.
    a = add(F({{"EntityName", "A"}}));
    const int b = add(F({{"EntityName", "B"}, {"CurrentState", "Up"}}));
    const int c = add(F({{"EntityName", "C"}, {"CurrentState", "Sent"}, {"DependID", b}}));
    setField(a, QStringLiteral("DependID"), b);
    setField(b, QStringLiteral("DependID"), c);
    // The loop B -> C -> B is cut with one more recursion line; A goes ahead because neither Up
    // nor Sent counts as down.
    EXPECT_TRUE(walk(a));
    EXPECT_EQ(recursionLines(), 2);

    // Chains of 25 and 26 dependencies, none down.
    for (int length : {25, 26}) {
        int dep = 0;
        for (int i = 0; i < length; ++i)
            dep = add(F({{"EntityName", "D"}, {"CurrentState", "Up"}, {"DependID", dep}}));
        a = add(F({{"EntityName", "A"}, {"DependID", dep}}));
        EXPECT_TRUE(walk(a));
        // The walk gives up after 25 links: a chain of 25 passes with no line, one of 26 writes a
        // recursion line though it has no loop.
        EXPECT_EQ(recursionLines(), length == 25 ? 2 : 3) << length;
    }

    // A dangling reference is ignored.
    a = add(F({{"EntityName", "A"}, {"DependID", 30000}}));
    // A DependID with no record ends the walk quietly and lets A go ahead.
    EXPECT_TRUE(walk(a));
    EXPECT_EQ(recursionLines(), 3);

    // A -> "?" -> "Down" further up the chain: held back, the down one due now.
    const int down = add(F({{"EntityName", "Far"}, {"CurrentState", "Down"}, {"NextCheck", At(2027, 1, 1)}}));
    const int unknown = add(F({{"EntityName", "Near"}, {"CurrentState", "?"}, {"DependID", down}}));
    a = add(F({{"EntityName", "A"}, {"DependID", unknown}}));
    // The first Down anywhere up the chain holds A back, even past a "?" link, and that system's
    // NextCheck is pulled one minute before the fixture's clock so it is due at once.
    EXPECT_FALSE(walk(a));
    EXPECT_EQ(logCount(QStringLiteral("Scan for A aborted: dependency Far is down.")), 1);
    EXPECT_EQ(field(down, QStringLiteral("NextCheck")).toDateTime(), At(2026, 3, 13, 9, 59, 58));
}

TEST_F(EngineTest, ADownDependencyHoldsTheSystemBackAndIsCheckedInTheSamePass) {
    const int a = add(F({{"EntityName", "A"}, {"CheckType", 4}}));
    const int b = add(
        F({{"EntityName", "B"}, {"CheckType", 4}, {"CurrentState", "Down"}, {"NextCheck", At(2027, 1, 1)}}));
    open();
    setField(a, QStringLiteral("DependID"), b);
    g.settings.DebugMode = 2;
    db.clock.set(At(2026, 3, 13, 10, 1, 0).addMSecs(100));
    // ScanStart makes the first tick begin a new pass.
    g.ScanState = ScanStart;
    tick(); // start
    tick(); // A is passed over
    EXPECT_EQ(logCount(QStringLiteral("Scan for A aborted: dependency B is down.")), 1);
    EXPECT_EQ(g.ProcessState(), ActivityState::Scan);
    EXPECT_EQ(g.CurrentScanID, b);
    const QDateTime soon = At(2026, 3, 13, 10, 0, 1); // now minus one minute, seconds kept
    EXPECT_EQ(field(b, QStringLiteral("NextCheck")).toDateTime(), soon);
    // B was added second, so it is grid row 2; column 4 shows its new NextCheck in the regional
    // general date format.
    EXPECT_EQ(view.grid.TextMatrix(2, 4), Regional::GeneralDate(soon));
    tick(); // B's check starts
    EXPECT_EQ(g.ProcessState(), ActivityState::Test);
    runPass();
    // A stays "?" because it was passed over; B, type 4, records Sent.
    EXPECT_EQ(field(a, QStringLiteral("CurrentState")).toString(), QStringLiteral("?"));
    EXPECT_EQ(field(b, QStringLiteral("CurrentState")).toString(), QStringLiteral("Sent"));
}

TEST_F(EngineTest, ADependencyDueInTheSkippedSpringHourShowsThatTime) {
    const UsTexts us;                      // exact texts
    const LocalZone zone("Europe/Berlin"); // 02:00 to 03:00 skipped on 29 March 2026
    const int a = add(F({{"EntityName", "A"}}));
    const int b = add(F({{"EntityName", "B"}, {"CurrentState", "Down"}, {"NextCheck", At(2027, 1, 1)}}));
    open();
    setField(a, QStringLiteral("DependID"), b);
    // One minute back is 02:59:30, a wall time that day does not have; the stored NextCheck keeps
    // that time and the grid shows it unchanged.
    db.clock.set(At(2026, 3, 29, 3, 0, 30)); // now minus one minute: 02:59:30, which the clock skips
    EXPECT_FALSE(engine->ScanDependencies(qint16(a)));
    EXPECT_EQ(field(b, QStringLiteral("NextCheck")).toDateTime().time(), QTime(2, 59, 30));
    EXPECT_EQ(view.grid.TextMatrix(2, 4), QStringLiteral("3/29/2026 2:59:30 AM"));
}

// Expected values after each recorded result: the state passed in, CurrentState, LastState,
// BeenDown, IsDisabled, and whether one notification was built.
struct Result {
    const char* state;
    const char* current;
    const char* last;
    int beenDown;
    bool disabled;
    bool notified;
};

TEST_F(EngineTest, RecordingStatesFailuresAndAutoDisable) {
    const int id =
        add(F({{"EntityName", "Router"}, {"AutoDisableCount", 2}, {"NextCheck", At(2026, 3, 13, 10, 0)}}));
    open();
    // Only the change Up to Down notifies; each further Down raises BeenDown, and reaching
    // AutoDisableCount 2 disables the system without notifying.
    const Result results[] = {
        {"Up", "Up", "?", 0, false, false}, // the first result of a new system is not notified
        {"Down", "Down", "Up", 0, false, true},
        {"Down", "Down", "Down", 1, false, false},
        {"Down", "Down", "Down", 2, true, false}, // disabled, nobody notified
    };
    QVariant nextBefore;
    for (const Result& r : results) {
        built.clear();
        g.CurrentScanID = qint16(id);
        g.CurrentGridRow = 1;
        g.ScanState = ScanNext;
        nextBefore = field(id, QStringLiteral("NextCheck"));
        engine->DoneCheckingEntity(QLatin1String(r.state), false);
        SCOPED_TRACE(r.state);
        EXPECT_EQ(field(id, QStringLiteral("CurrentState")).toString(), QLatin1String(r.current));
        EXPECT_EQ(field(id, QStringLiteral("LastState")).toString(), QLatin1String(r.last));
        EXPECT_EQ(field(id, QStringLiteral("BeenDown")).toInt(), r.beenDown);
        EXPECT_EQ(field(id, QStringLiteral("IsDisabled")).toBool(), r.disabled);
        EXPECT_EQ(built.size(), r.notified ? 1 : 0);
        // A built notification moves the process to Notify; otherwise it goes back to Scan.
        EXPECT_EQ(g.ProcessState(), r.notified ? ActivityState::Notify : ActivityState::Scan);
        EXPECT_EQ(view.grid.TextMatrix(1, 3), QLatin1String(r.current));
        EXPECT_EQ(view.grid.TextMatrix(1, 5), QLatin1String(r.last));
    }
    EXPECT_EQ(built, QStringList{});
    EXPECT_EQ(logCount(QStringLiteral("Auto-disabling scan of Router")), 1);
    // nextBefore was read just before the disabling result, so this shows that result left
    // NextCheck alone.
    EXPECT_EQ(field(id, QStringLiteral("NextCheck")), nextBefore); // left alone once disabled
    EXPECT_EQ(field(id, QStringLiteral("LastCheck")).toDateTime(), g.Now());
    EXPECT_EQ(field(id, QStringLiteral("LastTimeDown")).toDateTime(), g.Now()); // set at Up -> Down
}

TEST_F(EngineTest, AStateWithoutTextIsNotYetKnownLikeNull) {
    const int id = add({});
    open();
    // Null and an empty string must both act as "?", the state before any result.
    for (const QVariant& stored : {QVariant(), QVariant(QString())}) {
        SCOPED_TRACE(stored.isNull() ? "Null" : "empty text");
        setField(id, QStringLiteral("CurrentState"), stored);
        built.clear();
        g.CurrentScanID = qint16(id);
        g.ScanState = ScanNext;
        engine->DoneCheckingEntity(QStringLiteral("Down"), false);
        EXPECT_EQ(field(id, QStringLiteral("LastState")).toString(), QStringLiteral("?"));
        EXPECT_EQ(built.size(), 0); // a first result notifies nobody
        EXPECT_EQ(g.ProcessState(), ActivityState::Scan);
    }
}

struct DownTimeCase {
    QVariant lastTimeDown;
    QVariant minutesDown;
    int expected;
};

TEST_F(EngineTest, RecoveryAddsDownTimeInWholeMinutes) {
    const int id = add({});
    open();
    const DownTimeCase cases[] = {
        {At(2026, 3, 13, 10, 0, 30), 0, 90},
        {At(2026, 3, 13, 10, 0, 30), QVariant(), 90},
        {At(2026, 3, 13, 10, 0, 30), 32700, 32767}, // stops at the largest 16-bit value
        {QVariant(), 7, 7},
    };
    // From 10:00:30 to 11:30:10 adds 90 minutes to 0 or Null; 32700 + 90 stops at 32767; with no
    // LastTimeDown nothing is added to 7.
    db.clock.set(At(2026, 3, 13, 11, 30, 10));
    for (const DownTimeCase& c : cases) {
        setField(id, QStringLiteral("CurrentState"), QStringLiteral("Down"));
        setField(id, QStringLiteral("LastTimeDown"), c.lastTimeDown);
        setField(id, QStringLiteral("MinutesDown"), c.minutesDown);
        g.CurrentScanID = qint16(id);
        built.clear();
        engine->DoneCheckingEntity(QStringLiteral("Up"), false);
        EXPECT_EQ(field(id, QStringLiteral("MinutesDown")).toInt(), c.expected);
        // Each Down to Up change builds one notification.
        EXPECT_EQ(built, QStringList{QStringLiteral("Up")});
    }
}

TEST_F(EngineTest, AFailingScheduleLeavesTheSystemDueNow) {
    const int id = add(
        F({{"EntityName", "Odd"}, {"CurrentState", "Up"}, {"LastState", "Up"}, {"PeriodTime", QVariant()}}));
    open();
    db.clock.set(At(2026, 3, 13, 10, 7, 42));
    g.CurrentScanID = qint16(id);
    engine->DoneCheckingEntity(QStringLiteral("Up"), false);
    // A Null PeriodTime makes scheduling fail: NextCheck becomes now cut to the minute, one line
    // names the system, and the state is still recorded.
    EXPECT_EQ(field(id, QStringLiteral("NextCheck")).toDateTime(), At(2026, 3, 13, 10, 7));
    EXPECT_EQ(logCount(QStringLiteral("Odd")), 1);
    EXPECT_EQ(field(id, QStringLiteral("CurrentState")).toString(), QStringLiteral("Up"));
}

TEST_F(EngineTest, AVanishedSystemIsNotRecorded) {
    const int id = add({});
    open();
    g.CurrentScanID = qint16(id);
    g.ScanState = ScanNext;
    g.SetProcess(ActivityState::Ping);
    view.grid.setHighLight(1);
    g.rsEntity->seek(QStringLiteral("="), id);
    g.rsEntity->deleteRecord();
    // With its record deleted mid-scan, the engine logs the scanning error, stops the scan,
    // returns to Scan and clears the grid highlight.
    engine->DoneCheckingEntity(QStringLiteral("Up"), false);
    EXPECT_EQ(logCount(QStringLiteral("Scanning Error - contact Developer - (PROC=StopCheckingEntity)")), 1);
    EXPECT_EQ(g.ScanState, ScanStop);
    EXPECT_EQ(g.ProcessState(), ActivityState::Scan);
    EXPECT_EQ(view.grid.HighLight(), 0);
}

TEST_F(EngineTest, OneStartNotificationPerRun) {
    const int first = add(F({{"CheckType", 6}, {"NextCheck", At(2027, 1, 1)}}));
    const int second = add(F({{"CheckType", 6}, {"NextCheck", At(2027, 1, 1)}}));
    open();
    // Only the first type 6 system records Sent and notifies; StartupDone is then set, so neither
    // the second system nor the second pass does it again.
    runPass();
    runPass();
    EXPECT_TRUE(g.StartupDone);
    EXPECT_EQ(built, QStringList{QStringLiteral("Sent")});
    EXPECT_EQ(notifyCalls, 1);
    EXPECT_EQ(field(first, QStringLiteral("CurrentState")).toString(), QStringLiteral("Sent"));
    EXPECT_EQ(field(second, QStringLiteral("CurrentState")).toString(), QStringLiteral("?"));
    EXPECT_EQ(field(first, QStringLiteral("NextCheck")).toDateTime(), At(2027, 3, 13, 10, 1));
}

TEST_F(EngineTest, PingRoadUpWithoutAWindowDownThroughTheAgent) {
    if (!echoAvailable())
        GTEST_SKIP() << "no ICMP socket can be opened here (needs root or ping_group_range)";
    const int up = add(F({{"EntityName", "Loopback"}, {"CheckData", "127.0.0.1"}}));
    const int down = add(F({{"EntityName", "Nowhere"}, {"CheckData", "nowhere.invalid"}}));
    open();
    view.onShowAgent = [&](qint16 type) {
        EXPECT_EQ(g.rsEntity->field(QStringLiteral("EntityID")).toInt(), down); // the agent's target
        engine->PingDone(QStringLiteral("Down"));
        // PingDone records Down synchronously inside the show request, so the process is back in
        // Scan before the engine step resumes.
        EXPECT_EQ(g.ProcessState(), ActivityState::Scan); // recorded before the step resumes
        (void)type;
    };
    runPass();
    EXPECT_EQ(view.shownAgents, (QList<qint16>{0}));
    EXPECT_EQ(view.unloadedAgents, (QList<qint16>{0}));
    EXPECT_EQ(field(up, QStringLiteral("CurrentState")).toString(), QStringLiteral("Up"));
    EXPECT_EQ(field(down, QStringLiteral("CurrentState")).toString(), QStringLiteral("Down"));
    EXPECT_EQ(built, QStringList{}); // first results
    EXPECT_EQ(view.grid.HighLight(), 0);
}

TEST_F(EngineTest, SystemsThatCannotBeCheckedArePassedOverWithOneLine) {
    const int bad = add(F({{"EntityName", "Strange"}, {"CheckType", 12}}));
    const int http = add(F({{"EntityName", "Web"}, {"CheckType", 1}}));
    const int test = add(F({{"EntityName", "Test"}, {"CheckType", 4}}));
    open();
    // The unknown type 12 and the HTTP system each get one log line and stay "?"; no agent is
    // shown, and the type 4 system still records Sent.
    runPass();
    EXPECT_EQ(logCount(QStringLiteral("Strange")), 1);
    EXPECT_EQ(logCount(QStringLiteral("No HTTP check is available; Web was not checked.")), 1);
    EXPECT_TRUE(view.shownAgents.isEmpty());
    EXPECT_EQ(field(bad, QStringLiteral("CurrentState")).toString(), QStringLiteral("?"));
    EXPECT_EQ(field(http, QStringLiteral("CurrentState")).toString(), QStringLiteral("?"));
    EXPECT_EQ(field(test, QStringLiteral("CurrentState")).toString(), QStringLiteral("Sent"));
}

TEST_F(EngineTest, WithoutANotifyStepThePassStillMovesOn) {
    // With no notify step the notifications are still built, and the pass must reach ScanWaiting
    // instead of stopping in Notify.
    engine->hooks().NotifyPersonnel = nullptr;
    const int a = add(F({{"CheckType", 4}}));
    const int b = add(F({{"CheckType", 5}}));
    open();
    runPass();
    EXPECT_EQ(built, (QStringList{QStringLiteral("Sent"), QStringLiteral("Sent")}));
    EXPECT_EQ(field(a, QStringLiteral("CurrentState")).toString(), QStringLiteral("Sent"));
    EXPECT_EQ(field(b, QStringLiteral("CurrentState")).toString(), QStringLiteral("Sent"));
    EXPECT_EQ(g.ScanState, ScanWaiting);
    EXPECT_EQ(g.ProcessState(), ActivityState::Scan);
}

} // namespace
