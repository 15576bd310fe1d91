#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// Whether this process is the copy of a test program that a test started in a
// network namespace of its own (loopback only).
bool InOwnNetns();
// Runs the current test again in a new network namespace with only loopback
// up, and checks that it passed there. Tests that need the fixed ports 25
// and 23 start with
//     if (!InOwnNetns()) { RerunInOwnNetns(); return; }
// It skips the test with a message when not run as root.
void RerunInOwnNetns();
// A port on 127.0.0.1 whose listener never accepts and whose queue is full:
// the system drops further connection requests silently, so a connection
// there never completes. Port 0 takes a free port.
class SilentPort {
public:
    explicit SilentPort(quint16 port = 0);
    ~SilentPort();
    bool ready() const { return m_port != 0; }
    quint16 port() const { return m_port; }

private:
    QList<int> m_fds;
    quint16 m_port = 0;
};

// A port on 127.0.0.1 whose connections complete in the system's queue and
// are taken and reset (RST) only when the test calls resetPending(), so the
// test chooses whether the client has seen its connection stand before the
// reset comes.
class ResettingPeer {
public:
    explicit ResettingPeer(quint16 port);
    ~ResettingPeer();
    bool ready() const { return m_listener >= 0; }
    // Takes every connection waiting in the queue and resets it.
    void resetPending();
    int accepted = 0;

private:
    int m_listener = -1;
};

// A TCP peer on loopback for the agents: on each connection it sends
// `greeting` in the given pieces, records what it receives, answers each
// received line through `answer` and closes at once when asked.
class LoopbackPeer {
public:
    explicit LoopbackPeer(quint16 port = 0, const QString& address = QStringLiteral("127.0.0.1"));
    ~LoopbackPeer();
    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    void close();

    QList<QByteArray> greeting;                          // sent in pieces on accept
    bool closeAfterGreeting = false;                     // close right after the greeting
    bool holdPieces = false;                             // send piece 2.. only on sendNextPiece()
    std::function<QByteArray(const QByteArray&)> answer; // per received line (CR LF kept); empty: none

    QByteArray received;
    int connections = 0;
    int closedByClient = 0;
    void sendNextPiece();
    void send(const QByteArray& data); // to every client now

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_clients;
    int m_piece = 0;
    QByteArray m_line;
};
