/*
 * Tests AgentFrame: its time helpers alone, and through a minimal subclass, how loading fills the
 * window, how ticks count seconds across midnight, and how a finished, failing or throwing check
 * reports exactly once. The fixture adds one system, opens the database and leaves the entity
 * cursor on it before each agent is built. Each agent's Timer1 is stopped so the test fires every
 * tick by hand after setting the clock.
 */
#include "EngineFixture.h"

#include "agents/AgentFrame.h"
#include "agents/AgentWindows.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <stdexcept>

namespace {

// start is whole seconds since midnight, now a fractional reading; up to half a second behind
// start counts as 0, further behind wraps across midnight, e.g. start 86395, now 5.5 gives 86400 -
// 86395 + 5.5 = 10.5, and start 10, now 9.4 gives 86399.4.
TEST(AgentFrameTime, ElapsedWithTheDayWrap) {
    const struct {
        qint32 start;
        double now;
        double elapsed;
    } cases[] = {
        {100, 100.0, 0.0},     {100, 110.25, 10.25},  {86395, 86399.9, 4.9}, {86395, 5.5, 10.5},
        {86400, 86399.6, 0.0}, {86400, 0.2, 0.2},     {10, 9.6, 0.0},        {10, 9.5, 0.0},
        {10, 9.4, 86399.4},    {0, 86399.0, 86399.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(AgentFrame::ElapsedSecs(c.start, c.now), c.elapsed, 1e-6) << c.start << " " << c.now;
}

// Halves round to the even neighbor, 2.5 to 2 and 3.5 to 4, and the unit stays "seconds" even for
// 1; 23:59:59.501 therefore rounds to 86400, one past the day's last second.
TEST(AgentFrameTime, SecondsTextAndStartTimeRoundHalvesToEven) {
    EXPECT_EQ(AgentFrame::SecondsText(2.5), QStringLiteral("2 seconds"));
    EXPECT_EQ(AgentFrame::SecondsText(3.5), QStringLiteral("4 seconds"));
    EXPECT_EQ(AgentFrame::SecondsText(1.0), QStringLiteral("1 seconds"));
    EXPECT_EQ(AgentFrame::SecondsText(0.49), QStringLiteral("0 seconds"));
    FakeClock clock(At(2026, 3, 13, 0, 0, 2).addMSecs(500));
    EXPECT_EQ(AgentFrame::WholeSecondsNow(clock), 2);
    clock.set(At(2026, 3, 13, 0, 0, 3).addMSecs(500));
    EXPECT_EQ(AgentFrame::WholeSecondsNow(clock), 4);
    clock.set(At(2026, 3, 13, 23, 59, 59).addMSecs(501));
    EXPECT_EQ(AgentFrame::WholeSecondsNow(clock), 86400);
}

// The smallest agent on the frame: its start and ticks are scripted.
class ScriptedAgent final : public AgentFrame {
public:
    std::function<bool()> start;
    // Left unset, a tick does nothing.
    std::function<void(ScriptedAgent&)> tick;
    // Counts ReleaseControls calls, to show the controls are released once when the check ends.
    int released = 0;

    ScriptedAgent(GlobalVars& g, DoneFn done, std::function<bool()> s)
        : AgentFrame(
              g, std::move(done), nullptr,
              {"frmScripted", QStringLiteral("Testing System Status (X)"), QStringLiteral("Target:"), 250}),
          start(std::move(s)) {
        // Load runs in the body, after start is set, because it calls StartWork; any failure line
        // is written before the constructor returns.
        Load();
    }
    using AgentFrame::ElapsedSince;
    using AgentFrame::FinishCheck;

protected:
    bool StartWork() override { return start(); }
    void TickWork() override {
        if (tick) tick(*this);
    }
    QString FailureLine() const override {
        return QStringLiteral("X: Error processing system ") + EntityName();
    }
    void ReleaseControls() override { ++released; }
};

class AgentFrameTest : public EngineTest {
protected:
    QStringList reports;
    int id = 0;

    void SetUp() override {
        EngineTest::SetUp();
        id = add(F({{"EntityName", "Mail hub"}, {"CheckData", "mail.example.invalid"}}));
        open();
        // The agent reads the system's name and CheckData from the row this cursor is on when it
        // loads.
        g.rsEntity->seek(QStringLiteral("="), id);
    }
    std::unique_ptr<ScriptedAgent> load(std::function<bool()> start) {
        auto a = std::make_unique<ScriptedAgent>(
            g, [this](const QString& r) { reports << r; }, std::move(start));
        // Stopped so that only fire drives ticks and the clock can be set between them.
        a->findChild<QTimer*>(QStringLiteral("Timer1"))->stop(); // the test ticks
        return a;
    }
    // Calls the slot by name through Qt's meta-object system, as the timer would.
    static void fire(AgentFrame& f) { QMetaObject::invokeMethod(&f, "Timer1_Timer"); }
    // name must belong to a label or a line edit; labels are tried first.
    static QString text(AgentFrame& f, const char* name) {
        if (auto* l = f.findChild<QLabel*>(QLatin1String(name))) return l->text();
        return f.findChild<QLineEdit*>(QLatin1String(name))->text();
    }
};

TEST_F(AgentFrameTest, LoadShowsTheSystemAndCountsSecondsAcrossMidnight) {
    // 23:59:55.2 rounds to the start time 86395.
    db.clock.set(At(2026, 3, 13, 23, 59, 55).addMSecs(200));
    auto a = load([] { return true; });
    EXPECT_EQ(a->objectName(), QStringLiteral("frmScripted"));
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Testing System Status (X)"));
    EXPECT_EQ(text(*a, "txtMessage"), QStringLiteral("Sending request to Mail hub"));
    EXPECT_EQ(text(*a, "Label2"), QStringLiteral("Target:"));
    EXPECT_EQ(text(*a, "txtURL"), QStringLiteral("mail.example.invalid"));
    EXPECT_EQ(text(*a, "lblTime"), QStringLiteral("0 seconds"));
    EXPECT_EQ(text(*a, "lblResponse"), QStringLiteral("Waiting for response..."));
    EXPECT_EQ(a->StartTime(), 86395);
    a->tick = [](ScriptedAgent& s) {
        if (s.ElapsedSince(s.StartTime()) > 10) s.FinishCheck(QStringLiteral("Down"));
    };
    // 4.9 s past midnight plus the 5 s before it is 9.9 s, shown as 10 seconds but not over ten,
    // so nothing is reported yet.
    db.clock.set(At(2026, 3, 14, 0, 0, 4).addMSecs(900)); // 9.9 s
    fire(*a);
    EXPECT_EQ(text(*a, "lblTime"), QStringLiteral("10 seconds"));
    EXPECT_TRUE(reports.isEmpty());
    // Now 10.15 s, over ten, so this tick finishes Down and releases the controls.
    db.clock.advanceMSecs(250);
    fire(*a);
    EXPECT_EQ(reports, QStringList{QStringLiteral("Down")});
    EXPECT_EQ(a->released, 1);
    a->FinishCheck(QStringLiteral("Up")); // once only
    fire(*a);
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(AgentFrameTest, AFailedStartWritesItsLineOnceAndReportsAtTheFirstTick) {
    // Both ways a start can fail, returning false and throwing, must behave the same.
    for (const bool throws : {false, true}) {
        reports.clear();
        const int before = logCount(QStringLiteral("X: Error processing system Mail hub"));
        auto a = load([throws]() -> bool {
            if (throws) throw std::runtime_error("refused");
            return false;
        });
        int tickWork = 0;
        a->tick = [&](ScriptedAgent&) { ++tickWork; };
        EXPECT_TRUE(reports.isEmpty()) << "never from inside the load";
        // The agent is finished during load with its line written once, yet Down is reported only
        // at the first tick and only once.
        EXPECT_TRUE(a->finished());
        EXPECT_EQ(logCount(QStringLiteral("X: Error processing system Mail hub")), before + 1);
        fire(*a);
        fire(*a);
        EXPECT_EQ(reports, QStringList{QStringLiteral("Down")});
        // A finished agent never calls TickWork.
        EXPECT_EQ(tickWork, 0);
        EXPECT_EQ(logCount(QStringLiteral("X: Error processing system Mail hub")), before + 1);
    }
}

TEST_F(AgentFrameTest, AnErrorInsideATickEndsTheCheckDown) {
    auto a = load([] { return true; });
    a->tick = [](ScriptedAgent&) { throw std::runtime_error("connection closed"); };
    fire(*a);
    EXPECT_EQ(reports, QStringList{QStringLiteral("Down")});
    // An exception from a tick ends the check Down without writing any line containing "Error".
    EXPECT_EQ(logCount(QStringLiteral("Error")), 0);
}

} // namespace
