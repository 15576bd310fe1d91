#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QHostInfo;
class QSocketNotifier;

// The socket control of the SMTP and TELNET agents: one TCP client
// connection, reported through events.
//
// What callers rely on:
// - Connect returns at once. It fails at once (false, ErrorText() says why)
//   when the socket is not closed, the port is not 1 to 65535, or the host,
//   blanks around it aside, is not an IPv4 or IPv6 address or a host name of
//   letters, digits, hyphens and dots (empty text, blanks, tabs, NULs or other
//   control characters anywhere, a port or path, other characters, more than
//   253 characters). Otherwise exactly one of Connected or Error follows,
//   never from inside Connect itself.
// - One connection attempt per address: a name's addresses are tried in
//   turn, each once, until one accepts; a connection that stood is never
//   made again.
// - A name that does not resolve, a refused connection, a reset (before or
//   after Connected) or a time-out raise Error. The peer closing the
//   connection in order does not (State becomes sckClosing, and SendData
//   fails).
// - GetData returns the bytes received and not yet taken, one character per
//   byte. SendData queues text (one byte per character) only while
//   connected, and returns false otherwise.
// - No proxy is used: the connection goes to the host given, or nowhere.
// - Nothing is raised after Close or from the destructor.
class TcpClient final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TcpClient)
public:
    // State numbers of the socket control.
    enum : qint16 {
        sckClosed = 0,
        sckResolvingHost = 4,
        sckConnecting = 6,
        sckConnected = 7,
        sckClosing = 8,
        sckError = 9,
    };
    // Error numbers raised with Error.
    enum : qint16 {
        sckConnectionRefused = 10061,
        sckConnectionReset = 10054,
        sckTimedout = 10060,
        sckHostNotFound = 11001,
        sckNetworkError = 10050,
    };
    enum Protocol : qint16 { sckTCPProtocol = 0 };

    explicit TcpClient(QObject* parent = nullptr);
    ~TcpClient() override;

    void setProtocol(Protocol p) { m_protocol = p; }
    Protocol protocol() const { return m_protocol; }
    void setLocalPort(quint16 p) { m_localPort = p; }
    quint16 LocalPort() const { return m_localPort; }
    void setRemotePort(int p) { m_remotePort = p; }
    int RemotePort() const { return m_remotePort; }
    void setRemoteHost(const QString& h) { m_remoteHost = h; }
    const QString& RemoteHost() const { return m_remoteHost; }

    bool Connect(const QString& host, int port);
    QString GetData();
    bool SendData(const QString& text);
    qint16 State() const { return m_state; }
    void Close();
    QString ErrorText() const { return m_errorText; }

    // The local computer's name.
    static QString LocalHostName();
    // Whether Connect takes the text as a host (Connect trims blanks first).
    static bool IsHostText(const QString& host);

signals:
    void Connected();
    void DataArrival(qint32 bytesTotal);
    void Error(qint16 number, const QString& description);

private:
    void onLookedUp(const QHostInfo& info);
    void connectNext();
    int startAttempt(const QHostAddress& address);
    void onWritable();
    void onReadable();
    bool flushOut();
    void fail(int err);
    void raise(qint16 number, const QString& description);
    void closeSocket();

    int m_fd = -1;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QList<QHostAddress> m_addresses; // still to try, each once
    int m_lastError = 0;
    int m_lookupId = -1;
    quint32 m_generation = 0; // a Close or a new Connect makes older work void
    QByteArray m_in;          // received, not yet taken
    QByteArray m_out;         // queued, not yet taken by the system
    Protocol m_protocol = sckTCPProtocol;
    quint16 m_localPort = 0;
    int m_remotePort = 0;
    QString m_remoteHost;
    qint16 m_state = sckClosed;
    QString m_errorText;
    bool m_inConnect = false;
};
