#include "platform/TcpClient.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

TcpClient::TcpClient(QObject* parent) : QObject(parent) {}

TcpClient::~TcpClient() {
    drop();
}

bool TcpClient::IsHostText(const QString& host) {
    if (host.isEmpty() || host.size() > 253) return false;
    QHostAddress address;
    if (address.setAddress(host)) return true;
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    const QStringList labels = host.endsWith(QLatin1Char('.')) ? host.chopped(1).split(QLatin1Char('.'))
                                                               : host.split(QLatin1Char('.'));
    for (const QString& l : labels)
        if (!label.match(l).hasMatch()) return false;
    return true;
}

bool TcpClient::Connect(const QString& host, int port) {
    m_errorText.clear();
    if (m_state != sckClosed) {
        m_errorText = QStringLiteral("Wrong protocol or connection state for the requested transaction");
        return false;
    }
    if (port < 1 || port > 65535) {
        m_errorText = QStringLiteral("Invalid argument");
        return false;
    }
    const QString name = host.trimmed();
    if (!IsHostText(name)) {
        m_errorText = QStringLiteral("Invalid host");
        return false;
    }
    drop();
    m_remoteHost = name;
    m_remotePort = port;
    m_socket = new QTcpSocket(this);
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QTcpSocket::connected, this, &TcpClient::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpClient::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpClient::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpClient::onError);
    if (m_localPort != 0) m_socket->bind(QHostAddress::Any, m_localPort);
    QHostAddress literal;
    m_state = literal.setAddress(name) ? sckConnecting : sckResolvingHost;
    // Events that the platform raises inside the call are held back until
    // Connect has returned.
    m_inConnect = true;
    m_socket->connectToHost(name, quint16(port));
    m_inConnect = false;
    return true;
}

void TcpClient::raise(const std::function<void()>& emitIt) {
    if (!m_inConnect) {
        emitIt();
        return;
    }
    QTimer::singleShot(0, this, emitIt);
}

void TcpClient::onConnected() {
    m_state = sckConnected;
    raise([this] {
        if (m_state == sckConnected) emit Connected();
    });
}

void TcpClient::onReadyRead() {
    if (!m_socket) return;
    emit DataArrival(qint32(qMin<qint64>(m_socket->bytesAvailable(), 0x7fffffff)));
}

void TcpClient::onDisconnected() {
    // The peer has closed: further sends fail; this is not an error.
    if (m_state == sckConnected) m_state = sckClosing;
}

void TcpClient::onError() {
    if (!m_socket) return;
    const QAbstractSocket::SocketError e = m_socket->error();
    if (e == QAbstractSocket::RemoteHostClosedError && m_state == sckConnected) {
        m_state = sckClosing;
        return;
    }
    qint16 number = sckNetworkError;
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        number = sckConnectionRefused;
        break;
    case QAbstractSocket::HostNotFoundError:
        number = sckHostNotFound;
        break;
    case QAbstractSocket::SocketTimeoutError:
        number = sckTimedout;
        break;
    case QAbstractSocket::RemoteHostClosedError:
        number = sckConnectionReset;
        break;
    default:
        break;
    }
    const QString text = m_socket->errorString();
    m_state = sckError;
    raise([this, number, text] {
        if (m_state == sckError) emit Error(number, text);
    });
}

QString TcpClient::GetData() {
    if (!m_socket) return {};
    return QString::fromLatin1(m_socket->readAll());
}

bool TcpClient::SendData(const QString& text) {
    if (m_state != sckConnected || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (m_socket->write(text.toLatin1()) < 0) return false;
    m_socket->flush(); // into the kernel now: a Close right after must not lose it
    return true;
}

void TcpClient::Close() {
    drop();
    m_state = sckClosed;
}

void TcpClient::drop() {
    if (!m_socket) return;
    QTcpSocket* s = m_socket;
    m_socket = nullptr;
    s->disconnect(this);
    // Unread data would make the close a reset, losing what was just sent.
    s->readAll();
    if (s->state() == QAbstractSocket::ConnectedState) s->disconnectFromHost();
    s->abort();
    s->deleteLater(); // may be inside one of its own signals
}

QString TcpClient::LocalHostName() {
    return QHostInfo::localHostName();
}
