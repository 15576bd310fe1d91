/*
 * Runs HTTP, SMTP and TELNET checks end to end against loopback listeners: through the engine's
 * pass, the AgentWindows dialogs and their done callbacks. The test first makes sure it runs in a
 * network namespace of its own, then listens on fixed ports 25 and 23. A first pass records Up and
 * notifies nobody. After the listeners are destroyed and the clock moves an hour, a second pass
 * records Down and builds one notification per system.
 */
#include "AgentFixture.h"

#include "agents/AgentWindows.h"
#include "platform/TcpClient.h"

namespace {

// HTTP, SMTP and TELNET systems checked through the engine, each agent shown
// modally by AgentWindows and reporting through its completion operation.
TEST_F(EngineTest, NetworkSystemsGoUpAndDownThroughTheEngine) {
    if (!InOwnNetns()) return RerunInOwnNetns();
    auto http = std::make_unique<LoopbackPeer>();
    // The 404 comes only after the blank line that ends the request, and the check still records
    // Up, so any HTTP answer counts.
    http->answer = [](const QByteArray& line) {
        return line == "\r\n" ? QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                              : QByteArray();
    };
    auto smtp = std::make_unique<LoopbackPeer>(25);
    smtp->greeting = {"220 mail.test ESMTP\r\n"};
    // Only HELO gets a reply; received later proves the agent sent exactly HELO with the local
    // host name, then QUIT.
    smtp->answer = [](const QByteArray& line) {
        return line.startsWith("HELO") ? "250 hi\r\n" : QByteArray();
    };
    auto telnet = std::make_unique<LoopbackPeer>(23);
    // The peer only prompts; received staying empty shows the agent decides Up without writing
    // anything.
    telnet->greeting = {"login: "};
    ASSERT_TRUE(http->listening() && smtp->listening() && telnet->listening());

    const int ids[] = {
        add(F({{"EntityName", "Web"},
               {"CheckType", 1},
               {"CheckData", QStringLiteral("http://127.0.0.1:%1/").arg(http->port())}})),
        add(F({{"EntityName", "Mail"}, {"CheckType", 2}, {"CheckData", "127.0.0.1"}})),
        add(F({{"EntityName", "Router"}, {"CheckType", 7}, {"CheckData", "localhost"}})),
    };
    open();
    QWidget owner;
    AgentWindows agents(g, &owner);
    // Routes the engine's agent questions and show and unload requests to AgentWindows, and each
    // type's result to its engine completion method.
    engine->hooks().HasAgent = &AgentWindows::hasAgent;
    view.onShowAgent = [&](qint16 type) { agents.showAgent(type); };
    view.onUnloadAgent = [&](qint16 type) { agents.unloadAgent(type); };
    agents.setDone(1, [&](const QString& r) { engine->HTTPDone(r); });
    agents.setDone(2, [&](const QString& r) { engine->SMTPDone(r); });
    agents.setDone(7, [&](const QString& r) { engine->TelnetDone(r); });

    // Row 0 is the header; column 0 holds the system key and column 3 its state; returns empty
    // when no row has the key.
    auto gridState = [&](int id) {
        for (int row = 1; row < view.grid.Rows(); ++row)
            if (view.grid.TextMatrix(row, 0).toInt() == id) return view.grid.TextMatrix(row, 3);
        return QString();
    };
    for (const int id : ids)
        EXPECT_EQ(field(id, QStringLiteral("CurrentState")).toString(), QStringLiteral("?"));

    runPass();
    const QDateTime firstCheck = db.clock.now();
    for (const int id : ids) {
        EXPECT_EQ(field(id, QStringLiteral("CurrentState")).toString(), QStringLiteral("Up")) << id;
        EXPECT_EQ(gridState(id), QStringLiteral("Up")) << id;
        // LastCheck may trail the time read after the pass by up to ten seconds of clock time
        // spent inside it.
        EXPECT_LE(field(id, QStringLiteral("LastCheck")).toDateTime().secsTo(firstCheck), 10) << id;
    }
    EXPECT_EQ(view.unloadedAgents, (QList<qint16>{1, 2, 7}));
    EXPECT_EQ(agents.loaded(), nullptr);
    EXPECT_TRUE(built.isEmpty()) << "a first result notifies nobody";
    EXPECT_EQ(smtp->received,
              (QStringLiteral("HELO ") + TcpClient::LocalHostName() + "\r\nQUIT\r\n").toLatin1());
    EXPECT_TRUE(telnet->received.isEmpty());

    // Destroying the peers closes their ports, so the same targets now fail to connect.
    http.reset();
    smtp.reset();
    telnet.reset();
    db.clock.advanceSecs(3600);
    // With the clock an hour on, ExpireAll makes every system due again for the second pass.
    engine->ExpireAll();
    runPass();
    for (const int id : ids) {
        EXPECT_EQ(field(id, QStringLiteral("CurrentState")).toString(), QStringLiteral("Down")) << id;
        EXPECT_EQ(field(id, QStringLiteral("LastState")).toString(), QStringLiteral("Up")) << id;
        EXPECT_EQ(gridState(id), QStringLiteral("Down")) << id;
        EXPECT_GE(firstCheck.secsTo(field(id, QStringLiteral("LastCheck")).toDateTime()), 3600) << id;
    }
    EXPECT_EQ(built, (QStringList{QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down")}));
    // The Down results must come from failed connections, not from agent errors.
    EXPECT_EQ(logCount(QStringLiteral("Error processing")) + logCount(QStringLiteral("URL error")), 0);
}

} // namespace
