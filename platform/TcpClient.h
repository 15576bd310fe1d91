#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QTcpSocket;

// The socket control of the SMTP and TELNET agents: one TCP client
// connection, reported through events.
//
// What callers rely on:
// - Connect returns at once. It fails at once (false, ErrorText() says why)
//   when the socket is not closed, the port is not 1 to 65535, or the host is
//   not an IPv4 or IPv6 address or a host name of letters, digits, hyphens and
//   dots (empty text, blanks inside, a port or path, other characters, more
//   than 253 characters). Otherwise exactly one of Connected or Error follows,
//   never from inside Connect itself.
// - A name that does not resolve, a refused connection, one that breaks or a
//   time-out raise Error; the peer closing the connection does not (State
//   becomes sckClosing, and SendData fails).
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
    // Whether Connect takes the text as a host.
    static bool IsHostText(const QString& host);

signals:
    void Connected();
    void DataArrival(qint32 bytesTotal);
    void Error(qint16 number, const QString& description);

private:
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onError();
    void raise(const std::function<void()>& emitIt);
    void drop();

    QTcpSocket* m_socket = nullptr;
    Protocol m_protocol = sckTCPProtocol;
    quint16 m_localPort = 0;
    int m_remotePort = 0;
    QString m_remoteHost;
    qint16 m_state = sckClosed;
    QString m_errorText;
    bool m_inConnect = false;
};
