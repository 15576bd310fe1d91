#include "AgentFixture.h"

#include "agents/frmHTTP.h"
#include "platform/InetTransfer.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>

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
    explicit HttpPeer(const QByteArray& reply, bool answers = true) {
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
    const struct {
        const char* name;
        QByteArray reply;
    } cases[] = {
        {"200", response("HTTP/1.1 200 OK")},
        {"404", response("HTTP/1.1 404 Not Found")},
        {"500", response("HTTP/1.1 500 Internal Server Error")},
        {"401", response("HTTP/1.1 401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n")},
        {"redirect, not followed", response("HTTP/1.1 302 Found", "Location: http://elsewhere.invalid/\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        HttpPeer peer(c.reply);
        auto a = load<frmHTTP>(peer.url("/status"));
        QSignalSpy states(a->findChild<InetTransfer*>(QStringLiteral("Inet1")), &InetTransfer::StateChanged);
        waitFor([&] { return !reports.isEmpty(); });
        EXPECT_EQ(reports, QStringList{kUp});
        ASSERT_GE(states.size(), 2) << "intermediate states come first";
        EXPECT_EQ(states.first().at(0).value<qint16>(), InetTransfer::icConnecting);
        EXPECT_EQ(text(*a, "lblResponse"), QStringLiteral("Response: 12"));
        EXPECT_EQ(peer.requests, 1);
        EXPECT_TRUE(peer.received.startsWith("GET /status HTTP/1.1\r\n"));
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
