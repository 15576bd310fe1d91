#include "AgentPeers.h"
#include "Namespaces.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool InOwnNetns() {
    return qEnvironmentVariableIsSet("TELEMOND_TEST_NETNS");
}

void RerunInOwnNetns() {
    SKIP_WITHOUT_NAMESPACES(Namespaces::Network); // for ports 25 and 23
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The filter names only this test, so the copy's summary must report exactly one passed test,
    // as checked below.
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TELEMOND_TEST_NETNS"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // unshare -n gives a namespace whose loopback starts down; the shell brings it up, then exec
    // replaces the shell with the program, taking the path as $0 and the filter as $1.
    p.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("ip link set lo up && exec \"$0\" \"$1\""),
                                        QCoreApplication::applicationFilePath(), filter});
    const bool ended = p.waitForFinished(240000);
    const QString out = QString::fromLocal8Bit(p.readAll());
    ASSERT_TRUE(ended) << "the namespace copy did not end";
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
}

SilentPort::SilentPort(quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const int l = ::socket(AF_INET, SOCK_STREAM, 0);
    // Recorded before bind, so the destructor closes the listener even when setup fails; m_port
    // then stays 0 and ready() is false. getsockname reads back the port chosen for port 0.
    m_fds << l;
    if (::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l, 0) != 0 ||
        ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return;
    // Nonblocking connects that are never accepted take up the queue of backlog 0, so later
    // requests to the port get no answer.
    for (int i = 0; i < 4; ++i) {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        m_fds << c;
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ::usleep(200000); // the queue fills
    m_port = ntohs(a.sin_port);
}

SilentPort::~SilentPort() {
    for (const int fd : m_fds)
        ::close(fd);
}

ResettingPeer::ResettingPeer(quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Nonblocking, so accept in resetPending returns -1 once the queue is empty instead of
    // waiting.
    const int l = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int on = 1;
    ::setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(l, 16) == 0)
        m_listener = l;
    else
        ::close(l);
}

ResettingPeer::~ResettingPeer() {
    if (m_listener >= 0) ::close(m_listener);
}

void ResettingPeer::resetPending() {
    int c;
    while (m_listener >= 0 && (c = ::accept(m_listener, nullptr, nullptr)) >= 0) {
        ++accepted;
        const linger hard{1, 0}; // close with RST, not FIN
        ::setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(c);
    }
}

LoopbackPeer::LoopbackPeer(quint16 port, const QString& address) {
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            ++connections;
            m_clients << s;
            // Each new connection restarts the greeting at piece 0, for sendNextPiece too.
            m_piece = 0;
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                const QByteArray data = s->readAll();
                received += data;
                // m_line keeps a partial line across reads until its '\n' arrives; each line goes
                // to answer with its line end.
                m_line += data;
                qsizetype end;
                while ((end = m_line.indexOf('\n')) >= 0) {
                    const QByteArray line = m_line.left(end + 1);
                    m_line.remove(0, end + 1);
                    if (answer) s->write(answer(line));
                }
            });
            // Once the socket is deleted, its QPointer in m_clients turns null, and the loops in
            // sendNextPiece, send and close skip it.
            QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                ++closedByClient;
                s->deleteLater();
            });
            if (holdPieces) {
                sendNextPiece();
            } else {
                for (const QByteArray& piece : greeting)
                    s->write(piece);
            }
            // disconnectFromHost waits for pending writes, so the greeting still goes out before
            // the close.
            if (closeAfterGreeting) s->disconnectFromHost();
        }
    });
    m_server.listen(QHostAddress(address), port);
}

void LoopbackPeer::sendNextPiece() {
    for (const auto& s : m_clients)
        if (s && m_piece < greeting.size()) s->write(greeting[m_piece]);
    ++m_piece;
}

void LoopbackPeer::send(const QByteArray& data) {
    for (const auto& s : m_clients)
        if (s) s->write(data);
}

void LoopbackPeer::close() {
    m_server.close();
    for (const auto& s : m_clients)
        if (s) s->abort();
}

LoopbackPeer::~LoopbackPeer() {
    close();
}
