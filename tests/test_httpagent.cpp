#include "AgentFixture.h"

#include "agents/frmHTTP.h"
#include "platform/InetTransfer.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kUp = QStringLiteral("Up");
const QString kDown = QStringLiteral("Down");

QByteArray response(const char* statusLine, const QByteArray& extra = {}) {
    const QByteArray body = "<html>page</html>";
    return QByteArray(statusLine) + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" +
           extra + "\r\n" + body;
}

// An HTTP peer: answers each request, at its empty line, with `reply`.
struct HttpPeer : LoopbackPeer {
    int requests = 0;
    explicit HttpPeer(const QByteArray& reply, bool answers = true,
                      const QString& address = QStringLiteral("127.0.0.1"))
        : LoopbackPeer(0, address) {
        answer = [this, reply, answers](const QByteArray& line) {
            if (line != "\r\n") return QByteArray();
            ++requests;
            return answers ? reply : QByteArray();
        };
    }
    QString url(const char* path = "/") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(QLatin1String(path));
    }
};

// A peer on a thread of its own, so that it can write without end while the
// test's event loop runs the check. Per connection: reads the request, sends
// `head`, then `flood` over and over until the client has closed the
// connection (counted in `ended`); with `resetAfterMs` of 0 or more it sends
// `head`, waits that long and resets the connection (RST, not FIN).
class RawPeer {
public:
    explicit RawPeer(QByteArray head, QByteArray flood = {}, int resetAfterMs = -1)
        : m_head(std::move(head)), m_flood(std::move(flood)), m_resetAfterMs(resetAfterMs) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(m_listen, 8) == 0 &&
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~RawPeer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

    std::atomic<int> requests{0};
    std::atomic<int> ended{0};

private:
    bool wait(int fd, short events) {
        pollfd p{fd, events, 0};
        while (!m_stop)
            if (::poll(&p, 1, 50) != 0) return true;
        return false;
    }
    void serve() {
        while (wait(m_listen, POLLIN)) {
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (c < 0) continue;
            QByteArray got;
            char buf[4096];
            while (!got.contains("\r\n\r\n") && wait(c, POLLIN)) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                got.append(buf, n);
            }
            if (got.contains("\r\n\r\n")) ++requests;
            send(c, m_head);
            if (m_resetAfterMs >= 0) {
                QThread::msleep(m_resetAfterMs);
                const linger hard{1, 0};
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            } else if (!m_flood.isEmpty()) {
                while (send(c, m_flood)) {
                }
                if (!m_stop) ++ended;
            }
            ::close(c);
        }
    }
    // False once the client has closed the connection (or the peer stops).
    bool send(int c, const QByteArray& data) {
        qsizetype at = 0;
        while (at < data.size()) {
            if (!wait(c, POLLOUT)) return false;
            const ssize_t n = ::send(c, data.constData() + at, size_t(data.size() - at), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN) return false;
            if (n > 0) at += n;
        }
        return true;
    }

    QByteArray m_head, m_flood;
    int m_resetAfterMs;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Lets a started control run to its end, or for `ms`.
void runToEnd(const InetTransfer& t, int ms) {
    QDeadlineTimer deadline(ms);
    while (t.StillExecuting() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs a control to its end (or `ms`); the states it raised.
QList<qint16> transfer(const QString& url, int limitMs, int ms = 30000) {
    InetTransfer t;
    t.setLimitMs(limitMs);
    QList<qint16> states;
    QObject::connect(&t, &InetTransfer::StateChanged, [&](qint16 s) { states << s; });
    if (t.setURL(url) && t.Execute()) runToEnd(t, ms);
    return states;
}

TEST(InetTransferUrl, WhatSetUrlRefusesAtOnce) {
    const struct {
        const char* url;
        bool taken;
    } cases[] = {
        {"http://127.0.0.1/", true},
        {"https://127.0.0.1:8443/status?x=1", true},
        {"HTTP://127.0.0.1/", true},
        {"", false},
        {" ", false},
        {"http://127.0.0.1/a b", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1", false},
        {"http://", false},
        {"http://ex\xc3\xa4mple.invalid/", false},
        {"http://127.0.0.1/\xc3\xa4", false},
        {"javascript:alert(1)", false},
        {"http://[::1/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InetTransfer::IsRequestUrl(QString::fromUtf8(c.url)), c.taken) << c.url;
}

// libcurl reads the URL as it was checked: a text that two parsers could
// split differently reaches the host the check named, or is refused.
TEST(InetTransferUrl, TheRequestGoesToTheHostTheUrlNames) {
    HttpPeer a(response("HTTP/1.1 200 OK")),
        b(response("HTTP/1.1 200 OK"), true, QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(b.listening()) << "127.0.0.2 is not on loopback here";
    const struct {
        const char* url; // $A: a's port on 127.0.0.1, $B: b's on 127.0.0.2
        char reaches;    // 'a', 'b', or 0: refused by setURL
    } cases[] = {
        {"http://127.0.0.2:$B#@127.0.0.1:$A/", 'b'},
        {"http://127.0.0.2:$B?@127.0.0.1:$A/", 'b'},
        {"http://127.0.0.1:$A;@127.0.0.2:$B/", 'b'},
        {"http://127.0.0.1:$A%2f@127.0.0.2:$B/", 'b'},
        {"http://0x7f.0.0.2:$B/", 'b'},
        {"http://127.1:$A/", 'a'},
        {"http://127.0.0.1:$A\\@127.0.0.2:$B/", 0},
        {"http://x@127.0.0.1:$A@127.0.0.2:$B/", 0},
        {"http:/127.0.0.2:$B/", 0},
        {"http:///127.0.0.2:$B/", 0},
    };
    for (const auto& c : cases) {
        const QString url = QString::fromLatin1(c.url)
                                .replace(QLatin1String("$A"), QString::number(a.port()))
                                .replace(QLatin1String("$B"), QString::number(b.port()));
        SCOPED_TRACE(url.toStdString());
        const int before[2] = {a.requests, b.requests};
        InetTransfer t;
        ASSERT_EQ(t.setURL(url), c.reaches != 0);
        if (!c.reaches) continue;
        ASSERT_TRUE(t.Execute());
        runToEnd(t, 5000);
        EXPECT_EQ(a.requests - before[0], c.reaches == 'a' ? 1 : 0);
        EXPECT_EQ(b.requests - before[1], c.reaches == 'b' ? 1 : 0);
    }
}

class HttpAgent : public AgentTest {
protected:
    // Loads the agent and lets the request run until it reports or `ms` pass.
    std::unique_ptr<frmHTTP> run(const QString& url, int ms = 3000) {
        auto a = load<frmHTTP>(url);
        waitFor([&] { return !reports.isEmpty(); }, ms);
        return a;
    }
};

TEST_F(HttpAgent, AnyCompleteResponseIsUp) {
    const QByteArray challenge = "WWW-Authenticate: Basic realm=\"x\"\r\n";
    const struct {
        const char* name;
        QByteArray reply;
        const char* userInfo;     // put into the URL
        QByteArray authorization; // the header the one request carries, if any
    } cases[] = {
        {"200", response("HTTP/1.1 200 OK"), nullptr, {}},
        {"404", response("HTTP/1.1 404 Not Found"), nullptr, {}},
        {"407",
         response("HTTP/1.1 407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"x\"\r\n"),
         nullptr,
         {}},
        {"500", response("HTTP/1.1 500 Internal Server Error"), nullptr, {}},
        {"401", response("HTTP/1.1 401 Unauthorized", challenge), nullptr, {}},
        // The credentials go with the one GET; the 401 is not asked again.
        {"401, credentials in the URL", response("HTTP/1.1 401 Unauthorized", challenge), "user:s%40cret@",
         "Authorization: Basic " + QByteArray("user:s@cret").toBase64() + "\r\n"},
        {"redirect, not followed",
         response("HTTP/1.1 302 Found", "Location: http://elsewhere.invalid/\r\n"),
         nullptr,
         {}},
    };
    const QList<qint16> inOrder = {InetTransfer::icConnecting, InetTransfer::icRequestSent,
                                   InetTransfer::icResponseReceived, InetTransfer::icReceivingResponse,
                                   InetTransfer::icResponseCompleted};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        HttpPeer peer(c.reply);
        QString url = peer.url("/status");
        if (c.userInfo) url.insert(7, QLatin1String(c.userInfo));
        auto a = load<frmHTTP>(url);
        QList<qint16> states;
        QObject::connect(a->findChild<InetTransfer*>(QStringLiteral("Inet1")), &InetTransfer::StateChanged,
                         [&](qint16 s) { states << s; });
        waitFor([&] { return !reports.isEmpty(); });
        EXPECT_EQ(reports, QStringList{kUp});
        EXPECT_EQ(states, inOrder);
        EXPECT_EQ(text(*a, "lblResponse"), QStringLiteral("Response: 12"));
        a.reset();
        waitFor([&] { return peer.closedByClient == 1; });
        EXPECT_EQ(peer.requests, 1);
        EXPECT_TRUE(peer.received.startsWith("GET /status HTTP/1.1\r\n"));
        EXPECT_EQ(peer.received.contains("\r\nAuthorization:"), !c.authorization.isEmpty());
        if (!c.authorization.isEmpty()) {
            EXPECT_TRUE(peer.received.contains(c.authorization));
        }
    }
}

TEST_F(HttpAgent, NoResponseIsDownOn11) {
    HttpPeer closes({});
    closes.closeAfterGreeting = true;
    const QString refused = [] {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        return QStringLiteral("http://127.0.0.1:%1/").arg(s.serverPort());
    }();
    for (const QString& url : {closes.url(), refused, QStringLiteral("http://nowhere.invalid/")}) {
        reports.clear();
        auto a = run(url, 10000);
        EXPECT_EQ(reports, QStringList{kDown}) << url.toStdString();
        EXPECT_EQ(text(*a, "lblResponse"), QStringLiteral("Response: 11")) << url.toStdString();
    }
    EXPECT_EQ(logCount(QStringLiteral("URL error")), 0);
}

TEST_F(HttpAgent, ASilentServerIsDownAtTheTickAfterFiveSeconds) {
    for (const bool endless : {false, true}) {
        reports.clear();
        db.clock.set(At(2026, 3, 13, 10, 0, 58));
        // One never answers; one sends a response that never ends.
        HttpPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\npart of the body", endless);
        auto a = load<frmHTTP>(peer.url());
        ASSERT_TRUE(waitFor([&] { return peer.requests == 1; }));
        waitFor([] { return false; }, 100);
        for (int t = 0; t < 10; ++t)
            fire(*a, 500); // 5.0 s
        EXPECT_TRUE(reports.isEmpty());
        fire(*a, 500);
        EXPECT_EQ(reports, QStringList{kDown});
        EXPECT_EQ(text(*a, "lblTime"), QStringLiteral("6 seconds"));
        // Unloading aborts the request: the server sees the connection go.
        a.reset();
        EXPECT_TRUE(waitFor([&] { return peer.closedByClient == 1; }));
    }
}

const QByteArray kOk = "HTTP/1.1 200 OK\r\n";

// Peers that never stop sending, each in a different place of the response.
const struct {
    const char* name;
    QByteArray head, flood;
    qint16 end; // the control's last state
} kFloods[] = {
    {"endless body", kOk + "\r\n", QByteArray(65536, 'x'), InetTransfer::icResponseCompleted},
    {"endless body past its length", kOk + "Content-Length: 1000000000000\r\n\r\n", QByteArray(65536, 'x'),
     InetTransfer::icResponseCompleted},
    {"endless head", kOk, "X-Flood: " + QByteArray(1000, 'x') + "\r\n", InetTransfer::icError},
    {"endless head line", kOk + "X-Flood: ", QByteArray(65536, 'x'), InetTransfer::icError},
    {"endless 100 Continue", {}, "HTTP/1.1 100 Continue\r\n\r\n", InetTransfer::icError},
};

// Without any time limit, the caps on head and body alone end the request,
// and its connection is closed.
TEST(InetTransferCaps, EndAFloodWithoutALimit) {
    for (const auto& f : kFloods) {
        SCOPED_TRACE(f.name);
        RawPeer peer(f.head, f.flood);
        const QList<qint16> states = transfer(peer.url(), 0);
        ASSERT_FALSE(states.isEmpty());
        EXPECT_EQ(states.last(), f.end);
        EXPECT_EQ(states.count(InetTransfer::icResponseCompleted) + states.count(InetTransfer::icError), 1);
        QDeadlineTimer deadline(5000);
        while (peer.ended == 0 && !deadline.hasExpired())
            QThread::msleep(10);
        EXPECT_EQ(peer.ended, 1) << "the connection is closed";
    }
}

// A flooding server costs its own check and nothing more: the next system's
// server gets its request and the system is "Up".
TEST_F(HttpAgent, AFloodingServerHoldsUpNoOtherCheck) {
    for (const auto& f : kFloods) {
        SCOPED_TRACE(f.name);
        RawPeer flood(f.head, f.flood);
        reports.clear();
        auto a = load<frmHTTP>(flood.url());
        if (!waitFor([&] { return !reports.isEmpty(); }, 15000))
            for (int t = 0; t < 12 && reports.isEmpty(); ++t)
                fire(*a, 500);
        EXPECT_EQ(reports, QStringList{f.end == InetTransfer::icResponseCompleted ? kUp : kDown});
        a.reset();
        EXPECT_TRUE(waitFor([&] { return flood.ended == 1; })) << "the flood's connection is closed";

        HttpPeer good(response("HTTP/1.1 200 OK"));
        reports.clear();
        a = load<frmHTTP>(good.url());
        waitFor([&] { return !reports.isEmpty(); });
        EXPECT_EQ(reports, QStringList{kUp});
        EXPECT_EQ(good.requests, 1);
    }
}

// A body that ends before the length its head announced is a broken
// connection, whether the peer resets it or closes it.
TEST_F(HttpAgent, AResponseCutShortIsDownEveryTime) {
    const QByteArray cut = kOk + "Content-Length: 100000\r\n\r\n" + QByteArray(5000, 'x');
    const struct {
        const char* name;
        int resetAfterMs;
    } cases[] = {{"reset at once", 0}, {"reset once the bytes are in", 10}, {"closed", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(cut, {}, c.resetAfterMs);
        for (int run = 0; run < 50; ++run) {
            reports.clear();
            auto a = load<frmHTTP>(peer.url());
            if (!waitFor([&] { return !reports.isEmpty(); }, 10000)) fire(*a, 6000);
            EXPECT_EQ(reports, QStringList{kDown}) << "run " << run;
        }
        EXPECT_EQ(peer.requests, 50);
    }
}

TEST_F(HttpAgent, AResponseAfterFiveSecondsBeforeTheTickIsUp) {
    db.clock.set(At(2026, 3, 13, 10, 0, 58));
    HttpPeer late({}, false);
    late.holdPieces = true;
    late.greeting = {QByteArray(), response("HTTP/1.1 200 OK")};
    auto a = load<frmHTTP>(late.url());
    ASSERT_TRUE(waitFor([&] { return late.requests == 1; }));
    fire(*a, 5000);
    db.clock.advanceMSecs(400); // 5.4 s: past the limit, before the tick that finds it
    late.sendNextPiece();
    ASSERT_TRUE(waitFor([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, QStringList{kUp});
}

TEST_F(HttpAgent, BadUrlsFailTheStartWithTheirLine) {
    const QString urls[] = {QString(),
                            QStringLiteral("   "),
                            QStringLiteral("http://127.0.0.1/a b"),
                            QStringLiteral("ftp://127.0.0.1/"),
                            QStringLiteral("gopher://127.0.0.1/"),
                            QString::fromUtf8("http://ex\xc3\xa4mple.invalid/"),
                            QStringLiteral("no url at all")};
    int lines = 0;
    for (const QString& url : urls) {
        reports.clear();
        auto a = load<frmHTTP>(url);
        EXPECT_EQ(logCount(QStringLiteral("URL error for system Mail hub.")), ++lines) << url.toStdString();
        EXPECT_TRUE(reports.isEmpty());
        fire(*a, 500);
        fire(*a, 500);
        EXPECT_EQ(reports, QStringList{kDown}) << url.toStdString();
    }
}

// A certificate that does not verify fails the request; it is never ignored.
TEST(InetTransferTls, AnUnverifiedCertificateFailsTheRequest) {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("k.pem")), cert = dir.filePath(QStringLiteral("c.pem"));
    if (QProcess::execute(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                           key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                           QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) != 0)
        GTEST_SKIP() << "openssl cannot make a certificate here";
    QFile kf(key), cf(cert);
    ASSERT_TRUE(kf.open(QIODevice::ReadOnly) && cf.open(QIODevice::ReadOnly));
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(cf.readAll()));
    conf.setPrivateKey(QSslKey(kf.readAll(), QSsl::Rsa));
    QSslServer server;
    server.setSslConfiguration(conf);
    int handshakes = 0;
    QObject::connect(&server, &QSslServer::startedEncryptionHandshake, [&] { ++handshakes; });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));

    InetTransfer t;
    QSignalSpy states(&t, &InetTransfer::StateChanged);
    ASSERT_TRUE(t.setURL(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort())));
    ASSERT_TRUE(t.Execute());
    EXPECT_TRUE(states.isEmpty()) << "nothing from inside Execute";
    QDeadlineTimer deadline(5000);
    while (t.StillExecuting() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last().at(0).value<qint16>(), InetTransfer::icError);
    EXPECT_EQ(handshakes, 1);
}

TEST(InetTransferLimit, EndsAResponseThatNeverEnds) {
    HttpPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\nstart");
    InetTransfer t;
    t.setLimitMs(300);
    QSignalSpy states(&t, &InetTransfer::StateChanged);
    ASSERT_TRUE(t.setURL(peer.url()));
    ASSERT_TRUE(t.Execute());
    QDeadlineTimer deadline(5000);
    while (t.StillExecuting() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last().at(0).value<qint16>(), InetTransfer::icError);
}

} // namespace
