/*
 * Drives the SMTP and TELNET check agents against real loopback peers and checks the reports they
 * give. Each agent is loaded against a target, ticked by hand with fire, and the test waits with
 * waitFor so socket events are served between ticks. The fixture collects each report in reports,
 * the responses in responses, and the log lines for logCount. The peers are LoopbackPeer (greeting
 * and answers in held pieces), SilentPort, ResettingPeer and the local FloodingPeer. Going by the
 * comments at the step-limit tests, fire counts one tick as 250 ms on the fixture's clock, so a
 * time limit can be reached exactly.
 */
#include "AgentFixture.h"

#include "agents/frmSMTP.h"
#include "agents/frmTELNET.h"
#include "platform/TcpClient.h"

#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The two report texts the checks are expected to deliver; every test compares reports against a
// one-element list of one of them.
const QString kUp = QStringLiteral("Up");
const QString kDown = QStringLiteral("Down");

// Each case pins one rule of GetReplyCode: three digits followed by a space, a hyphen or the line
// end, a line closed by LF (CR alone does not end it), continuation lines carrying the same code
// as the last line, only the first whole reply counting, and 0 for anything incomplete or
// malformed. For example, "250-mail\r\n250 HE" gives 0 because its last line has not ended, while
// "220 ready\r\n250 more\r\n" gives 220.
TEST(SmtpReplyCode, OnlyOfAWholeReply) {
    const struct {
        const char* reply;
        qint32 code;
    } cases[] = {
        {"220 mail.test ESMTP\r\n", 220},
        {"220\r\n", 220},
        {"220 ok\n", 220}, // LF alone ends a line too
        {"220 hi", 0},
        {"220 ok\r", 0},
        {"250-mail\r\n", 0},
        {"250-mail\r\n250-SIZE 10240000\r\n250 HELP\r\n", 250},
        {"250-mail\r\n250\r\n", 250},
        {"250-mail\r\n250 HE", 0},
        {"554 no service\r\n", 554},
        {"220 ready\r\n250 more\r\n", 220}, // the first whole reply counts
        {"220-mail\r\n554 no\r\n", 0},      // lines of one reply carry one code
        {"554-no\r\n220 ready\r\n", 0},
        {"220-mail\r\nready\r\n220 ok\r\n", 0},
        {" 220 ok\r\n", 0},
        {"2x0 yes\r\n", 0},
        {"220x\r\n", 0},
        {"2200 ok\r\n", 0},
        {"", 0},
    };
    // The reply text is streamed after the failing expectation so the case that broke can be seen
    // in the output.
    for (const auto& c : cases)
        EXPECT_EQ(frmSMTP::GetReplyCode(QLatin1String(c.reply)), c.code) << c.reply;
}

// IsHostText takes plain names, IPv4 and IPv6 literals and refuses text with a space, a port, a
// path, a scheme, a leading hyphen, an empty label or non-ASCII letters. Connect refuses the same
// text at once and leaves the client closed.
TEST(TcpClientHost, WhatConnectRefusesAtOnce) {
    const struct {
        const char* host;
        bool taken;
    } cases[] = {
        {"127.0.0.1", true}, {"::1", true},        {"mail.example.invalid", true}, {"a-b.c", true},
        {"", false},         {"mail host", false}, {"127.0.0.1:25", false},        {"host/path", false},
        {"-a.b", false},     {"a..b", false},      {"m\xc3\xa4il.invalid", false}, {"http://a.b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TcpClient::IsHostText(QString::fromUtf8(c.host)), c.taken) << c.host;
    // 254 letters 'a' with no dot is refused; the test does not say which length limit it hits.
    EXPECT_FALSE(TcpClient::IsHostText(QString(254, QLatin1Char('a'))));
    // A NUL or another control character anywhere is refused, never cut off
    // or trimmed away.
    const QChar nul(0);
    const QString controls[] = {QStringLiteral("127.0.0.1") + nul + QStringLiteral("x.invalid"),
                                QStringLiteral("::1") + nul,
                                QStringLiteral("127.0.0.1\t"),
                                QStringLiteral("\t127.0.0.1"),
                                QStringLiteral("127.0.0.1\r\n"),
                                QStringLiteral("mail\x01.invalid"),
                                QStringLiteral("mail.invalid\x7f"),
                                QStringLiteral("mail.invalid\u0085")};
    for (const QString& h : controls) {
        // The host is percent-encoded before printing so an embedded NUL or control character
        // shows up readably in the failure message.
        EXPECT_FALSE(TcpClient::IsHostText(h)) << h.toUtf8().toPercentEncoding().toStdString();
        TcpClient c;
        EXPECT_FALSE(c.Connect(h, 25)) << h.toUtf8().toPercentEncoding().toStdString();
        EXPECT_EQ(c.State(), TcpClient::sckClosed);
    }
    TcpClient client;
    // Ports 0 and 70000 lie outside 1..65535, so Connect fails without a connection attempt and
    // leaves a non-empty ErrorText.
    EXPECT_FALSE(client.Connect(QStringLiteral("127.0.0.1"), 0));
    EXPECT_FALSE(client.Connect(QStringLiteral("127.0.0.1"), 70000));
    EXPECT_FALSE(client.ErrorText().isEmpty());
}

// The peer sends one piece of the greeting per step of the script; the agent
// ticks between them.
struct DialogueCase {
    // Label passed to SCOPED_TRACE.
    const char* name;
    // Pieces the peer sends, one per sendNextPiece; the first goes out on connect.
    QList<QByteArray> greeting;
    // Whether the peer closes the socket once its greeting is out.
    bool closeAfterGreeting;
    // Bytes the peer sends back when the client's line starts with "HELO "; empty means no answer.
    QByteArray heloAnswer;
    // The single report expected from the agent.
    QString result;
    int ticksToReport; // ticks after the greeting has fully arrived
};

class SmtpAgent : public AgentTest {};

TEST_F(SmtpAgent, Dialogues) {
    // These tests bind fixed loopback ports, so they run only inside InOwnNetns; otherwise the
    // test hands itself to RerunInOwnNetns and returns.
    if (!InOwnNetns()) return RerunInOwnNetns();
    // The agent is expected to introduce itself with the name TcpClient::LocalHostName gives, so
    // the expected HELO line is built the same way.
    const QString helo = QStringLiteral("HELO ") + TcpClient::LocalHostName();
    const DialogueCase cases[] = {
        {"up", {"220 mail.test ESMTP\r\n"}, false, "250 hello\r\n", kUp, 3},
        {"greeting in two pieces", {"22", "0 mail.test ESMTP\r\n"}, false, "250 hello\r\n", kUp, 3},
        {"five characters wait for a sixth", {"220 m", "x\r\n"}, false, "250 hello\r\n", kUp, 3},
        {"greets and closes", {"220 mail.test bye\r\n"}, true, "", kDown, 2},
    };
    for (const DialogueCase& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        LoopbackPeer peer(25);
        ASSERT_TRUE(peer.listening());
        peer.greeting = c.greeting;
        peer.holdPieces = true;
        // Only a single-piece greeting lets the peer close after it; with held pieces and more
        // than one piece, a close would come before the rest is sent.
        peer.closeAfterGreeting = c.closeAfterGreeting && c.greeting.size() == 1;
        // Copied out so the answer callback and the wait below hold their own value rather than a
        // reference into the case.
        const QByteArray heloAnswer = c.heloAnswer;
        peer.answer = [heloAnswer](const QByteArray& line) {
            return line.startsWith("HELO ") ? heloAnswer : QByteArray();
        };
        auto a = load<frmSMTP>(QStringLiteral("127.0.0.1"));
        EXPECT_EQ(a->Step(), frmSMTP::StepConnecting);
        // The agent has connected and the first greeting piece has arrived in Reply.
        ASSERT_TRUE(waitFor([&] { return a->Step() == frmSMTP::StepGreeting && !a->Reply().isEmpty(); }));
        // Between pieces a tick must leave the agent in StepGreeting: a partial greeting such as
        // "22" or "220 m" is not a whole reply yet.
        for (int piece = 1; piece < c.greeting.size(); ++piece) {
            fire(*a);
            EXPECT_EQ(a->Step(), frmSMTP::StepGreeting) << "recognised too early";
            const qsizetype had = a->Reply().size();
            peer.sendNextPiece();
            ASSERT_TRUE(waitFor([&] { return a->Reply().size() > had; }));
        }
        if (c.closeAfterGreeting) {
            ASSERT_TRUE(waitFor([&] { return peer.closedByClient > 0; }));
        }
        // Ticks until the first report, at most ticksToReport. Once the agent is in StepHeloReply,
        // the loop waits for the peer's answer to arrive so the next tick can judge it.
        for (int t = 0; t < c.ticksToReport && reports.isEmpty(); ++t) {
            fire(*a);
            if (a->Step() == frmSMTP::StepHeloReply)
                waitFor([&] { return a->Reply().size() >= qsizetype(heloAnswer.size()); });
        }
        EXPECT_EQ(reports, QStringList{c.result});
        if (c.result == kUp) {
            ASSERT_TRUE(waitFor([&] { return peer.received.endsWith("QUIT\r\n"); }));
            // Exactly one HELO and one QUIT reach the peer, in that order, and nothing else.
            EXPECT_EQ(peer.received, (helo + QStringLiteral("\r\nQUIT\r\n")).toLatin1());
            EXPECT_EQ(responses, (QStringList{QStringLiteral("Waiting for response..."),
                                              QStringLiteral("Connected"), QStringLiteral("Received hello"),
                                              helo, QStringLiteral("Welcome - success!")}));
        }
        // None of the dialogues may log an "SMTP:" error line.
        EXPECT_EQ(logCount(QStringLiteral("SMTP:")), 0);
    }
}

// A server that sends its greeting, or its answer to HELO, in pieces with a
// pause of 1.5 s (six ticks) before each further piece: the check says
// nothing before the greeting has ended, sends QUIT only once the answer has
// ended, and takes only a whole reply of the awaited code.
struct PiecesCase {
    // Label passed to SCOPED_TRACE.
    const char* name;
    // Greeting pieces, sent one per sendNextPiece after the first.
    QList<QByteArray> greeting;
    // Answer to HELO in pieces; the first is sent by the answer callback, the rest by the test
    // after each pause.
    QList<QByteArray> heloAnswer;
    // The single report expected.
    QString result;
    // Whether the peer must have received HELO; it is false when the greeting already refuses.
    bool heloSent;
};

TEST_F(SmtpAgent, SaysNothingBeforeAWholeReply) {
    if (!InOwnNetns()) return RerunInOwnNetns();
    const QByteArray helo =
        (QStringLiteral("HELO ") + TcpClient::LocalHostName() + QStringLiteral("\r\n")).toLatin1();
    const PiecesCase cases[] = {
        {"greeting lines apart", {"220-mail.test ESMTP\r\n", "220 ready\r\n"}, {"250 hello\r\n"}, kUp, true},
        {"a pause in the last line", {"220-mail.test\r\n", "220 rea", "dy\r\n"}, {"250 hi\r\n"}, kUp, true},
        {"answer lines apart", {"220 mail\r\n"}, {"250-mail\r\n250-SIZE 9\r\n", "250 OK\r\n"}, kUp, true},
        {"codes alone, LF line ends", {"220-mail.test\n", "220\n"}, {"250-mail.test\n", "250\n"}, kUp, true},
        {"a CR waits for its LF", {"220 ready\r", "\n"}, {"250 ok\r", "\n"}, kUp, true},
        {"the last line refuses", {"220-mail.test\r\n", "554 go away\r\n"}, {}, kDown, false},
        {"a refusal goes on as 220", {"554-mail.test\r\n", "220 ready\r\n"}, {}, kDown, false},
        {"the answer ends refusing", {"220 mail.test\r\n"}, {"250-mail.test\r\n", "550 no\r\n"}, kDown, true},
    };
    // One case from connect to report: every pause checks what the peer has received so far, and
    // every delivery waits until the new bytes show up in Reply.
    const auto check = [&](const PiecesCase& c) {
        reports.clear();
        LoopbackPeer peer(25);
        ASSERT_TRUE(peer.listening());
        peer.greeting = c.greeting;
        peer.holdPieces = true;
        // value(0) yields an empty array when there is no answer, and the callback then answers
        // nothing.
        const QByteArray first = c.heloAnswer.value(0);
        peer.answer = [first](const QByteArray& line) {
            return line.startsWith("HELO ") ? first : QByteArray();
        };
        auto a = load<frmSMTP>(QStringLiteral("127.0.0.1"));
        // A pause of six ticks, the sockets served between them; then what
        // the peer has received meanwhile.
        const auto pause = [&] {
            for (int t = 0; t < 6; ++t) {
                fire(*a);
                waitFor([] { return false; }, 20);
            }
            return peer.received;
        };
        // Returns false if the sent bytes never grow Reply, which makes the ASSERT at the caller
        // fail the case.
        const auto deliver = [&](const std::function<void()>& send) {
            const qsizetype had = a->Reply().size();
            send();
            return waitFor([&] { return a->Reply().size() > had; });
        };
        ASSERT_TRUE(waitFor([&] { return !a->Reply().isEmpty(); }));
        for (qsizetype i = 1; i < c.greeting.size(); ++i) {
            // While the greeting is unfinished, the peer must have received nothing at all.
            EXPECT_EQ(pause(), QByteArray()) << "talked before the greeting ended";
            ASSERT_TRUE(deliver([&] { peer.sendNextPiece(); }));
        }
        // Ticks until the agent either reports or has sent HELO and waits for the answer; 60 ticks
        // are 15 s, beyond the agent's limit.
        for (int t = 0; t < 60 && reports.isEmpty() && a->Step() != frmSMTP::StepHeloReply; ++t)
            fire(*a);
        if (!first.isEmpty()) {
            ASSERT_TRUE(waitFor([&] { return !a->Reply().isEmpty(); }));
        }
        for (qsizetype i = 1; i < c.heloAnswer.size(); ++i) {
            // While the answer is unfinished, only the HELO line may have reached the peer; QUIT
            // must wait for the answer's last line.
            EXPECT_EQ(pause(), helo) << "talked before the answer ended";
            ASSERT_TRUE(deliver([&] { peer.send(c.heloAnswer[i]); }));
        }
        for (int t = 0; t < 60 && reports.isEmpty(); ++t)
            fire(*a);
        EXPECT_EQ(reports, QStringList{c.result});
        // HELO appears only when the greeting was accepted, and QUIT follows only on an Up result.
        // For "the answer ends refusing", that gives HELO alone.
        const QByteArray sent = c.heloSent ? helo + (c.result == kUp ? "QUIT\r\n" : "") : QByteArray();
        // The bounded wait lets a late QUIT arrive; its result is ignored because the next line
        // checks the bytes.
        waitFor([&] { return peer.received == sent; }, 1000);
        EXPECT_EQ(peer.received, sent);
    };
    for (const PiecesCase& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// A whole 554 greeting does not end the check at once: the agent stays in StepGreeting and reports
// Down only when the step's time limit passes. 38 ticks give 9.5 s with no report, and 600 ms more
// reach 10.1 s, just past 10 s.
TEST_F(SmtpAgent, A554GreetingIsDownAtTheStepLimit) {
    if (!InOwnNetns()) return RerunInOwnNetns();
    LoopbackPeer peer(25);
    peer.greeting = {"554 no service here\r\n"};
    auto a = load<frmSMTP>(QStringLiteral("127.0.0.1"));
    // Six characters are enough to hold "554 " plus more; the wait only makes sure the greeting
    // has arrived before the ticks start.
    ASSERT_TRUE(waitFor([&] { return a->Reply().size() >= 6; }));
    for (int t = 0; t < 38; ++t)
        fire(*a); // 9.5 s
    EXPECT_TRUE(reports.isEmpty());
    fire(*a, 600); // 10.1 s
    EXPECT_EQ(reports, QStringList{kDown});
    EXPECT_EQ(a->Step(), frmSMTP::StepGreeting);
}

// Nothing listens on port 25 here, and the second name cannot resolve. Both end with Down through
// the error path before any tick, so lblTime still shows "0 seconds".
TEST_F(SmtpAgent, AClosedPortIsDownThroughErrorWithoutWaiting) {
    if (!InOwnNetns()) return RerunInOwnNetns();
    for (const char* target : {"127.0.0.1", "mail.example.invalid"}) {
        reports.clear();
        auto a = load<frmSMTP>(QLatin1String(target));
        EXPECT_TRUE(waitFor([&] { return !reports.isEmpty(); })) << target;
        EXPECT_EQ(reports, QStringList{kDown}) << target;
        EXPECT_EQ(text(*a, "lblTime"), QStringLiteral("0 seconds"));
    }
}

// The clock starts 5 s before midnight, so the 10 s limit spans the day change. Forty ticks of 250
// ms reach exactly 10 s and are not beyond it; the 41st passes it, and the check ends Down still
// in StepConnecting.
TEST_F(SmtpAgent, AConnectionThatNeverCompletesAcrossMidnight) {
    if (!InOwnNetns()) return RerunInOwnNetns();
    SilentPort silent(25);
    ASSERT_TRUE(silent.ready());
    db.clock.set(At(2026, 3, 13, 23, 59, 55));
    auto a = load<frmSMTP>(QStringLiteral("127.0.0.1"));
    // A short real wait lets the connect attempt start before the ticks.
    waitFor([] { return false; }, 200);
    for (int t = 0; t < 40; ++t)
        fire(*a); // 10 s: not beyond the limit
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(text(*a, "lblTime"), QStringLiteral("10 seconds"));
    fire(*a);
    EXPECT_EQ(reports, QStringList{kDown});
    EXPECT_EQ(a->Step(), frmSMTP::StepConnecting);
}

// A start that fails inside Connect: one line, one report, at the first tick.
TEST_F(AgentTest, BadTargetsFailTheStartOfBothSocketAgents) {
    // Empty, blank, spaced, with port, with path, non-ASCII, 80 'x' characters, with an embedded
    // NUL, and with a trailing newline; each is refused inside Connect.
    const QString targets[] = {QString(),
                               QStringLiteral("   "),
                               QStringLiteral("mail host"),
                               QStringLiteral("127.0.0.1:25"),
                               QStringLiteral("mail.invalid/path"),
                               QString::fromUtf8("m\xc3\xa4il.invalid"),
                               QString(80, QLatin1Char('x')),
                               QStringLiteral("127.0.0.1") + QChar(0) + QStringLiteral("x.invalid"),
                               QStringLiteral("127.0.0.1\n")};
    // Running count of loaded agents: each load adds exactly one "Error processing system" line,
    // whether from SMTP or TELNET, so the sum of both log counts must equal it.
    int lines = 0;
    for (const QString& t : targets) {
        for (const bool smtp : {true, false}) {
            reports.clear();
            std::unique_ptr<AgentFrame> a;
            if (smtp)
                a = load<frmSMTP>(t);
            else
                a = load<frmTELNET>(t);
            ++lines;
            // The agent keeps the target exactly as given, including the NUL and the newline.
            EXPECT_EQ(a->Target(), t); // stored and read back whole
            // The failed start logs at load time but reports nothing until a tick.
            EXPECT_TRUE(reports.isEmpty());
            EXPECT_EQ(logCount(QStringLiteral("SMTP: Error processing system Mail hub")) +
                          logCount(QStringLiteral("TELNET: Error processing system Mail hub")),
                      lines)
                << t.toStdString();
            // The second tick checks that the report is not repeated: two ticks still yield
            // exactly one "Down".
            fire(*a);
            fire(*a);
            EXPECT_EQ(reports, QStringList{kDown}) << t.toStdString();
        }
    }
}

// A peer that accepts and resets: the Error event ends the check "Down" at
// once, with no tick needed, in both orders of the reset and the client
// seeing its connection stand; one connection is made, never a second.
TEST_F(AgentTest, AResetIsDownAtOnceAfterOneConnection) {
    if (!InOwnNetns()) return RerunInOwnNetns();
    for (const bool smtp : {true, false}) {
        for (const bool seenFirst : {false, true}) {
            SCOPED_TRACE(std::string(smtp ? "SMTP" : "TELNET") +
                         (seenFirst ? ", reset once connected" : ", reset before the client looks"));
            reports.clear();
            // The peer listens on the agent's own port and counts each accepted connection.
            ResettingPeer peer(smtp ? frmSMTP::kPort : frmTELNET::kPort);
            ASSERT_TRUE(peer.ready());
            std::unique_ptr<AgentFrame> a;
            std::function<bool()> connected;
            if (smtp) {
                auto s = load<frmSMTP>(QStringLiteral("127.0.0.1"));
                // The raw pointer stays valid because a takes ownership on the next line and lives
                // for the rest of the iteration.
                connected = [p = s.get()] { return p->Step() == frmSMTP::StepGreeting; };
                a = std::move(s);
            } else {
                auto t = load<frmTELNET>(QStringLiteral("127.0.0.1"));
                connected = [p = t.get()] { return p->Step() == frmTELNET::StepConnected; };
                a = std::move(t);
            }
            if (seenFirst) {
                ASSERT_TRUE(waitFor(connected));
            } else {
                // The connection completes in the peer's queue while the
                // client's events wait.
                QThread::msleep(100);
            }
            // Resets every connection accepted so far; called again inside the wait so a
            // connection accepted later is reset too.
            peer.resetPending();
            EXPECT_TRUE(waitFor([&] {
                peer.resetPending();
                return !reports.isEmpty();
            }));
            EXPECT_EQ(reports, QStringList{kDown});
            // The report came from the Error event alone; no tick advanced the elapsed time.
            EXPECT_EQ(text(*a, "lblTime"), QStringLiteral("0 seconds")); // no tick ran
            // Anything the client would still try reaches the peer now.
            waitFor(
                [&] {
                    peer.resetPending();
                    return false;
                },
                300);
            EXPECT_EQ(peer.accepted, 1);
            EXPECT_EQ(logCount(QStringLiteral("Error processing system")), 0);
        }
    }
}

// A server on 127.0.0.1:25 that, once a client connects, sends `pattern`
// over and over as fast as the client takes it, until the client closes.
class FloodingPeer {
public:
    // The pattern is repeated to just over 64 KiB so each send call moves a large block. For the
    // 25-byte continuation line that is 65536 / 25 + 1 = 2622 copies; the 1 MiB greeting line is
    // used once.
    explicit FloodingPeer(QByteArray pattern) : m_pattern(pattern.repeated(65536 / pattern.size() + 1)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(frmSMTP::kPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // If bind or listen fails, the constructor returns with m_ready false and no thread, and
        // ready() tells the test to stop.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listener, 4) != 0)
            return;
        // Accepts one client and sends the pattern in a loop; MSG_NOSIGNAL makes a closed peer
        // return an error instead of raising SIGPIPE. The loop ends when send fails.
        m_thread = std::thread([this] {
            const int c = ::accept(m_listener, nullptr, nullptr);
            if (c < 0) return;
            m_client = c;
            while (::send(c, m_pattern.constData(), size_t(m_pattern.size()), MSG_NOSIGNAL) > 0) {
            }
            // A send failure counts as the client closing only when the destructor has not begun
            // shutting the sockets down itself.
            if (!m_stopping) closedByClient = true;
        });
        m_ready = true;
    }
    // m_stopping is set before the shutdowns, so the failure they cause is not taken for a client
    // close. Shutting down the listener and client sockets makes a blocked accept or send return
    // so join can finish.
    ~FloodingPeer() {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_client >= 0) ::shutdown(m_client, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        if (m_client >= 0) ::close(m_client);
        ::close(m_listener);
    }
    bool ready() const { return m_ready; }
    // Written by the sender thread, read by the test thread.
    std::atomic<bool> closedByClient{false};

private:
    QByteArray m_pattern;
    int m_listener = -1;
    // Atomic because the thread stores the accepted socket while the destructor may read it.
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stopping{false};
    bool m_ready = false;
    std::thread m_thread;
};

// A server that talks without end costs the check a few KiB, not its whole
// time limit: "Down" within a second, the connection closed.
TEST_F(SmtpAgent, AFloodingServerIsDownAtOnce) {
    if (!InOwnNetns()) return RerunInOwnNetns();
    // 256 bytes from a fixed arithmetic formula, used only as non-text input.
    QByteArray junk(256, 0);
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 37 + 11) & 0xff);
    const std::pair<const char*, QByteArray> floods[] = {
        {"an endless greeting line", "220 " + QByteArray(1 << 20, 'x')},
        {"endless continuation lines", "220-mail.test says more\r\n"},
        {"binary junk", junk},
        {"endless whole replies", "220 mail.test ready\r\n"}, // a greeting, then never the answer to HELO
    };
    for (const auto& [name, pattern] : floods) {
        SCOPED_TRACE(name);
        reports.clear();
        FloodingPeer peer(pattern);
        ASSERT_TRUE(peer.ready());
        auto a = load<frmSMTP>(QStringLiteral("127.0.0.1"));
        QElapsedTimer took;
        took.start();
        // The agent's timer, in real time.
        while (reports.isEmpty() && took.elapsed() < 3000)
            if (!waitFor([&] { return !reports.isEmpty(); }, 250)) fire(*a);
        EXPECT_EQ(reports, QStringList{kDown});
        // Down must come well within a second, not after the agent's time limit.
        EXPECT_LT(took.elapsed(), 1000);
        EXPECT_TRUE(waitFor([&] { return peer.closedByClient.load(); }, 1000));
        // However much the peer sent, the agent keeps no more than kReplyKeep characters of it.
        EXPECT_LE(a->Reply().size(), frmSMTP::kReplyKeep);
    }
}

class TelnetAgent : public AgentTest {};

// An IPv6 address, and a name whose addresses are tried in turn: one
// connection reaches the peer.
TEST_F(TelnetAgent, ABannerIsUpWithNothingSent) {
    if (!InOwnNetns()) return RerunInOwnNetns();
    // Each pair is the agent's target and the address the peer listens on; "localhost" is expected
    // to reach the IPv4 peer, and the peer must see one connection only.
    const std::pair<const char*, const char*> targets[] = {
        {"127.0.0.1", "127.0.0.1"}, {"::1", "::1"}, {"localhost", "127.0.0.1"}};
    for (const auto& [target, address] : targets) {
        SCOPED_TRACE(target);
        reports.clear();
        LoopbackPeer peer(23, QLatin1String(address));
        ASSERT_TRUE(peer.listening());
        peer.greeting = {"Welcome to the router\r\nlogin: "};
        auto a = load<frmTELNET>(QLatin1String(target));
        ASSERT_TRUE(waitFor([&] { return a->Step() == frmTELNET::StepConnected; }));
        // Once connected, the agent shows "Connected" before any tick.
        EXPECT_EQ(text(*a, "lblResponse"), QStringLiteral("Connected"));
        waitFor([] { return false; }, 100); // the banner arrives and is dropped
        fire(*a);
        // One tick after connecting is enough for Up; the banner itself is never answered.
        EXPECT_EQ(reports, QStringList{kUp});
        ASSERT_TRUE(waitFor([&] { return peer.closedByClient == 1; }));
        // A TELNET check sends nothing, not even in reply to "login: ".
        EXPECT_TRUE(peer.received.isEmpty());
        EXPECT_EQ(peer.connections, 1);
    }
}

TEST_F(TelnetAgent, ClosedPortAndSilentHost) {
    if (!InOwnNetns()) return RerunInOwnNetns();
    // With nothing on port 23, the refusal reports Down without a tick.
    auto refused = load<frmTELNET>(QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(waitFor([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, QStringList{kDown});

    reports.clear();
    SilentPort port(23);
    ASSERT_TRUE(port.ready());
    // 23:59:55.600 is 86395.6 s into the day; StartTime rounds it up to 86396.
    db.clock.set(At(2026, 3, 13, 23, 59, 55).addMSecs(600));
    auto silent = load<frmTELNET>(QStringLiteral("127.0.0.1"));
    waitFor([] { return false; }, 200);
    EXPECT_EQ(silent->StartTime(), 86396);
    // With 250 ms per tick, 41 ticks reach 86405.85 on the next day's clock, 9.85 s after the
    // start, while the 42nd reaches 86406.1, 10.1 s, past the limit.
    int ticks = 0;
    while (reports.isEmpty() && ticks < 100) {
        fire(*silent);
        ++ticks;
    }
    EXPECT_EQ(reports, QStringList{kDown});
    EXPECT_EQ(ticks, 42); // 10.5 s after the load: 10.1 s since the start rounded up
    // The label shows whole seconds, so 10.1 s reads "10 seconds".
    EXPECT_EQ(text(*silent, "lblTime"), QStringLiteral("10 seconds"));
}

// The one wait in real time: the agent's own timer drives the check.
TEST_F(TelnetAgent, ReportsOnItsOwnTimer) {
    if (!InOwnNetns()) return RerunInOwnNetns();
    LoopbackPeer peer(23);
    // Puts rsEntity on the fixture's system before the agent is built from it.
    g.rsEntity->seek(QStringLiteral("="), id);
    // Built directly, not through load, and never fired: only the agent's own timer can produce
    // the report, so the wait runs up to 3 s of real time.
    frmTELNET a(g, [this](const QString& r) { reports << r; });
    EXPECT_TRUE(waitFor([&] { return !reports.isEmpty(); }, 3000));
    EXPECT_EQ(reports, QStringList{kUp});
}

} // namespace
