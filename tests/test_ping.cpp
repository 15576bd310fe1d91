/*
 * Tests the ICMP echo layer and the frmPing agent built on it. Address parsing is checked row by
 * row against a table, and Ping itself against names and loopback. A helper runs the separate
 * probe program inside a private network namespace to try datagram and raw sockets and a host that
 * stays silent. The PingAgent fixture builds the agent with a scripted echo function, calls its
 * timer slot by hand and reads its labels and the reports it sends back.
 */
#include "EngineFixture.h"
#include "Namespaces.h"

#include "agents/AgentWindows.h"
#include "agents/frmPing.h"
#include "platform/IcmpEcho.h"

#include <QLabel>
#include <QProcess>
#include <limits>
#include <unistd.h>

namespace {

TEST(AddressStringToLong, DottedQuads) {
    const struct {
        const char* text;
        qint32 expected;
    } cases[] = {
        {"192.168.1.20", 335653056},
        {"10.0.0.1", 16777226},
        {" 10.0.0.1", 16777226},
        {"1.2.3.200", -939326975},
        {"127.0.0.1", 0x0100007F},
        {"0.1.1.1", 16843008},
        {"255.255.255.254", qint32(0xFEFFFFFF)},
        {"256.1.1.1", 0}, // never another host than the one written
        {"999.1.1.1", 0},
        {"1.2.3.1000", 0},
        {"257.1.1.-1", 0},
        {"1.-1.1.1", 0},
        {"1.2.3.4.5", 0},
        {"1.2.3", 0},
        {"1.2.3.", 0},
        {"a.b.c.d", 0},
        {"", 0},
        {"0.0.0.0", 0},
        {"1..3.4", 0},
        {"1.2.3.4 x", 0},
        {"1.2.3.4 ", 0x04030201},
        {" +1. 2 .3.4", 0x04030201},
        {"1.2.3.4e0", 0},
        {"3000000000.0.0.1", 0}, // outside 32 bits
        {"nowhere.invalid", 0},
    };
    // Streaming the text labels a failing row with its input.
    for (const auto& c : cases)
        EXPECT_EQ(ICMP::AddressStringToLong(QLatin1String(c.text)), c.expected) << c.text;
}

TEST(Ping, HostNamesAreRefusedAtOnce) {
    // A string that does not parse as four octets, or that parses to 0, gives IP_BAD_DESTINATION
    // instead of an echo.
    EXPECT_EQ(ICMP::Ping(QStringLiteral("nowhere.invalid"), 5000), ICMP::IP_BAD_DESTINATION);
    EXPECT_EQ(ICMP::Ping(QStringLiteral("0.0.0.0"), 5000), ICMP::IP_BAD_DESTINATION);
}

TEST(Ping, LoopbackAnswers) {
    const qint32 status = ICMP::Ping(QStringLiteral("127.0.0.1"), 1000);
    // A host that cannot open any ICMP socket skips the test rather than failing it.
    if (status == ICMP::IP_NO_RESOURCES)
        GTEST_SKIP() << "no ICMP socket can be opened here (needs root or ping_group_range)";
    EXPECT_EQ(status, ICMP::IP_SUCCESS);
}

// Runs the probe in a network namespace of its own with loopback up; `setup`
// is shell run there first.
QString probeInNamespace(const QString& setup, const QString& args) {
    // unshare -n starts sh in a fresh network namespace, and the probe path given after the script
    // becomes $0. The probe's trimmed standard output is its status, compared as text.
    QProcess p;
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("ip link set lo up && %1 && exec \"$0\" %2").arg(setup, args),
             QStringLiteral(ICMP_PROBE)});
    // After 20 s the result is "timeout", so the comparison fails instead of hanging.
    if (!p.waitForFinished(20000)) return QStringLiteral("timeout");
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

TEST(Ping, BothSocketKindsInANamespaceOfOurOwn) {
    SKIP_WITHOUT_NAMESPACES(Namespaces::Network);
    // The range 0..2147483647 lets every group open datagram ICMP sockets; "1 0" is an empty range
    // and allows none.
    const QString open = QStringLiteral("echo '0 2147483647' > /proc/sys/net/ipv4/ping_group_range");
    const QString closed = QStringLiteral("echo '1 0' > /proc/sys/net/ipv4/ping_group_range");
    EXPECT_EQ(probeInNamespace(open, QStringLiteral("dgram 127.0.0.1 2000")), QStringLiteral("0"));
    EXPECT_EQ(probeInNamespace(closed, QStringLiteral("dgram 127.0.0.1 2000")), QStringLiteral("11006"));
    EXPECT_EQ(probeInNamespace(closed, QStringLiteral("raw 127.0.0.1 2000")), QStringLiteral("0"));
    // With datagram sockets closed, auto still gets 0, just as raw does.
    EXPECT_EQ(probeInNamespace(closed, QStringLiteral("auto 127.0.0.1 2000")), QStringLiteral("0"));
}

TEST(Ping, ASilentHostTimesOut) {
    SKIP_WITHOUT_NAMESPACES(Namespaces::Network);
    // Loopback of the namespace stops answering echoes.
    const QString silent = QStringLiteral("echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all");
    // Raw and datagram sockets report the same status once the 300 ms wait runs out.
    EXPECT_EQ(probeInNamespace(silent, QStringLiteral("raw 127.0.0.1 300")), QStringLiteral("11010"));
    EXPECT_EQ(probeInNamespace(
                  silent + QStringLiteral(" && echo '0 2147483647' > /proc/sys/net/ipv4/ping_group_range"),
                  QStringLiteral("dgram 127.0.0.1 300")),
              QStringLiteral("11010"));
}

// The agent, with its echoes scripted: a host that answers only certain echoes.
class PingAgent : public EngineTest {
protected:
    // Each timeout handed to the scripted echo, so its size is the count of echoes sent.
    QList<qint32> timeouts;
    QStringList reports;

    std::unique_ptr<frmPing> load(QList<qint32> statuses) {
        // The agent reads the system's name and address from the current rsEntity record.
        g.rsEntity->seek(QStringLiteral("="), id);
        return std::make_unique<frmPing>(
            g, [this](const QString& r) { reports << r; }, nullptr,
            [this, statuses](const QString& address, qint32 timeout) {
                EXPECT_EQ(address, QStringLiteral("127.0.0.1"));
                timeouts << timeout;
                // QList::value returns the default past the end, so load({}) is a host that never
                // answers.
                return statuses.value(timeouts.size() - 1, ICMP::IP_REQ_TIMED_OUT);
            });
    }
    // Calling the slot by name sends one echo per call, with no real timer running.
    static void fire(frmPing& f) { QMetaObject::invokeMethod(&f, "Timer1_Timer"); }
    static QString text(frmPing& f, const char* name) {
        return f.findChild<QLabel*>(QLatin1String(name))->text();
    }

    void SetUp() override {
        EngineTest::SetUp();
        id = add(F({{"EntityName", "Gateway"}, {"CheckData", "127.0.0.1"}}));
        open();
        g.settings.PingTimeout = 1000;
        g.settings.PingTries = 10;
    }
    int id = 0;
};

TEST_F(PingAgent, AnswerToTheThirdEcho) {
    auto f = load({ICMP::IP_REQ_TIMED_OUT, ICMP::IP_REQ_TIMED_OUT, ICMP::IP_SUCCESS});
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Testing System Status (PING)"));
    EXPECT_EQ(text(*f, "txtMessage"), QStringLiteral("Sending pings to Gateway (127.0.0.1)"));
    EXPECT_EQ(text(*f, "lblTime"), QStringLiteral("Timout (ms)"));
    fire(*f);
    EXPECT_EQ(text(*f, "lblTime"), QStringLiteral("1000 ms"));
    fire(*f);
    fire(*f);
    // The wait grows by 250 ms per echo (1000, 1250, 1500), and lblTime shows the latest one.
    EXPECT_EQ(text(*f, "lblTime"), QStringLiteral("1500 ms"));
    EXPECT_EQ(text(*f, "lblTX"), QStringLiteral("3"));
    EXPECT_EQ(text(*f, "lblRX"), QStringLiteral("1"));
    EXPECT_EQ(timeouts, (QList<qint32>{1000, 1250, 1500}));
    EXPECT_EQ(reports, QStringList{QStringLiteral("Up")});
    fire(*f); // reported once; nothing further
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(PingAgent, ReportsDownAfterPingTriesEchoes) {
    // Twelve fires exceed every setting tried, and 0 or -5 still send one echo.
    for (const int tries : {10, 1, 0, -5}) {
        timeouts.clear();
        reports.clear();
        g.settings.PingTries = tries;
        auto f = load({});
        for (int i = 0; i < 12; ++i)
            fire(*f);
        EXPECT_EQ(timeouts.size(), std::max(tries, 1)) << tries;
        EXPECT_EQ(reports, QStringList{QStringLiteral("Down")}) << tries;
    }
    // The last round had -5 tries, and its single echo used the unchanged 1000 ms.
    EXPECT_EQ(timeouts.last(), 1000);
}

TEST_F(PingAgent, TheWaitStopsGrowingAtTheLargestSetting) {
    constexpr qint32 top = std::numeric_limits<qint32>::max();
    g.settings.PingTimeout = top - 300;
    g.settings.PingTries = 4;
    auto f = load({});
    for (int i = 0; i < 4; ++i)
        fire(*f);
    // top-300 plus 250 is top-50, and the next step would pass the qint32 maximum, so it holds at
    // top.
    EXPECT_EQ(timeouts, (QList<qint32>{top - 300, top - 50, top, top}));
    EXPECT_EQ(text(*f, "lblTime"), QString::number(top) + QStringLiteral(" ms"));
    EXPECT_EQ(reports, QStringList{QStringLiteral("Down")});
}

TEST_F(PingAgent, ShownModallyThroughTheEngineAndUnloadedByPingDone) {
    // The first echo of the Ping step fails for a host name; the agent's one
    // echo fails too, and its report ends the modal display.
    setField(id, QStringLiteral("CheckData"), QStringLiteral("gateway.invalid"));
    g.settings.PingTries = 1;
    QWidget owner;
    AgentWindows agents(g, &owner);
    view.onShowAgent = [&](qint16 type) { agents.showAgent(type); };
    engine->hooks().HasAgent = &AgentWindows::hasAgent;
    // The window exists before PingDone and is gone after it, so PingDone unloads it before
    // returning.
    agents.setPingDone([&](const QString& r) {
        EXPECT_NE(agents.ping(), nullptr);
        engine->PingDone(r);
        EXPECT_EQ(agents.ping(), nullptr);
    });
    view.onUnloadAgent = [&](qint16 type) { agents.unloadAgent(type); };
    runPass();
    EXPECT_EQ(field(id, QStringLiteral("CurrentState")).toString(), QStringLiteral("Down"));
    EXPECT_EQ(view.unloadedAgents, (QList<qint16>{0}));
}

TEST_F(PingAgent, RealEchoToLoopback) {
    if (!echoAvailable())
        GTEST_SKIP() << "no ICMP socket can be opened here (needs root or ping_group_range)";
    g.rsEntity->seek(QStringLiteral("="), id);
    // Without an echo function, the agent sends a real echo to the record's address.
    frmPing f(g, [this](const QString& r) { reports << r; });
    fire(f);
    EXPECT_EQ(reports, QStringList{QStringLiteral("Up")});
    EXPECT_EQ(text(f, "lblRX"), QStringLiteral("1"));
}

} // namespace
