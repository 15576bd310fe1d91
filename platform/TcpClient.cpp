// A plain non-blocking socket watched by notifiers. QTcpSocket is not used:
// it learns the outcome of a connection by calling connect() again, which
// after a reset starts a second connection, and it reads a reset as an
// orderly close.
#include "platform/TcpClient.h"

#include "platform/TrimBlanks.h"

#include <QAbstractSocket>
#include <QHostInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Read per wake-up: a peer that never stops sending cannot hold the loop.
constexpr qsizetype kReadPerWake = 64 * 1024;

// Fills ss and len for an IPv4 or IPv6 address and returns false for any other protocol;
// startAttempt turns that false into EAFNOSUPPORT.
bool toSockaddr(const QHostAddress& a, quint16 port, sockaddr_storage& ss, socklen_t& len) {
    std::memset(&ss, 0, sizeof ss);
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* s = reinterpret_cast<sockaddr_in*>(&ss);
        s->sin_family = AF_INET;
        s->sin_port = htons(port);
        s->sin_addr.s_addr = htonl(a.toIPv4Address());
        len = sizeof *s;
        return true;
    }
    if (a.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* s = reinterpret_cast<sockaddr_in6*>(&ss);
        s->sin6_family = AF_INET6;
        s->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = a.toIPv6Address();
        std::memcpy(&s->sin6_addr, bytes.c, sizeof bytes.c);
        // A link-local scope is either a number or an interface name; if_nametoindex gives 0 for
        // an unknown name, which leaves the scope unset.
        const QString scope = a.scopeId();
        if (!scope.isEmpty()) {
            bool numeric = false;
            s->sin6_scope_id = scope.toUInt(&numeric);
            if (!numeric) s->sin6_scope_id = ::if_nametoindex(scope.toLatin1().constData());
        }
        len = sizeof *s;
        return true;
    }
    return false;
}

// Maps errno to the sck codes carried by Error; any errno not listed here becomes sckNetworkError.
qint16 errorNumber(int err) {
    switch (err) {
    case ECONNREFUSED:
        return TcpClient::sckConnectionRefused;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
        return TcpClient::sckConnectionReset;
    case ETIMEDOUT:
        return TcpClient::sckTimedout;
    default:
        return TcpClient::sckNetworkError;
    }
}

// The connection had stood and was lost: no other address is tried.
bool wasLost(int err) {
    return err == ECONNRESET || err == ECONNABORTED || err == EPIPE;
}

} // namespace

TcpClient::TcpClient(QObject* parent) : QObject(parent) {}

TcpClient::~TcpClient() {
    closeSocket();
}

// Accepts a literal address, or a name of at most 253 characters whose dot-separated labels are 1
// to 63 letters, digits or hyphens, not starting or ending with a hyphen. One trailing dot is
// allowed, so "mail.example.org." splits into mail, example and org. "a..b" fails on its empty
// label.
bool TcpClient::IsHostText(const QString& host) {
    if (host.isEmpty() || host.size() > 253) return false;
    // Printable ASCII only: the address parser stops at a NUL and skips
    // blanks and tabs, so it would take a part of the text for the whole.
    for (const QChar c : host)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f) return false;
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
    const QString name = TrimBlanks(host);
    if (!IsHostText(name)) {
        m_errorText = QStringLiteral("Invalid host");
        return false;
    }
    closeSocket();
    // Each Connect or Close bumps the generation. Lookup callbacks, deferred errors and
    // DataArrival checks from an earlier attempt compare against it and drop out.
    const quint32 generation = ++m_generation;
    m_in.clear();
    m_remoteHost = name;
    m_remotePort = port;
    m_lastError = 0;
    QHostAddress literal;
    // A literal address skips the lookup and starts connecting inside this call.
    if (literal.setAddress(name)) {
        m_state = sckConnecting;
        m_addresses = {literal};
        // A failure found inside the call is raised once Connect has returned.
        m_inConnect = true;
        connectNext();
        m_inConnect = false;
    } else {
        m_state = sckResolvingHost;
        m_lookupId = QHostInfo::lookupHost(name, this, [this, generation](const QHostInfo& info) {
            if (generation == m_generation) onLookedUp(info);
        });
    }
    return true;
}

// Duplicate addresses from the lookup are dropped while their order is kept, so each one is tried
// once.
void TcpClient::onLookedUp(const QHostInfo& info) {
    m_lookupId = -1;
    m_addresses.clear();
    for (const QHostAddress& a : info.addresses())
        if (!m_addresses.contains(a)) m_addresses << a;
    if (info.error() != QHostInfo::NoError || m_addresses.isEmpty()) {
        m_state = sckError;
        m_addresses.clear();
        raise(sckHostNotFound, info.errorString());
        return;
    }
    m_state = sckConnecting;
    connectNext();
}

// Tries the addresses in order until one has a connection under way. Each immediate failure is
// kept, and when all fail, the last one is raised, or EHOSTUNREACH if there was none.
void TcpClient::connectNext() {
    while (!m_addresses.isEmpty()) {
        const int err = startAttempt(m_addresses.takeFirst());
        if (err == 0) return;
        m_lastError = err;
    }
    fail(m_lastError ? m_lastError : EHOSTUNREACH);
}

// Returns 0 with m_fd set and a write notifier waiting for the outcome. On any other result it
// returns the errno and has already closed the socket.
int TcpClient::startAttempt(const QHostAddress& address) {
    sockaddr_storage sa;
    socklen_t len = 0;
    if (!toSockaddr(address, quint16(m_remotePort), sa, len)) return EAFNOSUPPORT;
    const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return errno;
    int err = 0;
    // A fixed local port is bound on the any-address of the remote address's family; SO_REUSEADDR
    // lets it be reused while an earlier connection on it lingers.
    if (m_localPort != 0) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage local;
        socklen_t localLen = 0;
        const QHostAddress any(sa.ss_family == AF_INET6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4);
        toSockaddr(any, m_localPort, local, localLen);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), localLen) != 0) err = errno;
    }
    // On a non-blocking socket EINPROGRESS is the usual answer, and after EINTR the connection
    // goes on in the background; both wait for the notifier.
    if (err == 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 && errno != EINPROGRESS &&
        errno != EINTR)
        err = errno;
    if (err != 0) {
        ::close(fd);
        return err;
    }
    // The outcome, even an immediate one, comes through the notifier.
    m_fd = fd;
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &TcpClient::onWritable);
    return 0;
}

// Serves two purposes: while connecting it reads the outcome of the connection; once connected it
// drains m_out whenever the socket takes more.
void TcpClient::onWritable() {
    if (m_fd < 0) return;
    if (m_state != sckConnecting) {
        if (!flushOut()) fail(m_lastError);
        return;
    }
    // The outcome is read once, from SO_ERROR; connecting again would open
    // another connection when the first was reset meanwhile.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err == 0) {
        sockaddr_storage peer;
        socklen_t peerLen = sizeof peer;
        // getpeername confirms that the connection really stands when SO_ERROR shows nothing.
        if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) err = errno;
    }
    if (err == 0) {
        m_state = sckConnected;
        m_writeNotifier->setEnabled(false);
        m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_readNotifier, &QSocketNotifier::activated, this, &TcpClient::onReadable);
        emit Connected();
        return;
    }
    // Refused or unreachable moves on to the next address; a reset means a connection was made and
    // lost, so the attempt ends there.
    if (wasLost(err)) {
        fail(err);
        return;
    }
    closeSocket();
    m_lastError = err;
    connectNext();
}

// Reads at most about kReadPerWake bytes per wake-up, in 16 KiB pieces; what remains wakes the
// notifier again.
void TcpClient::onReadable() {
    if (m_fd < 0) return;
    const quint32 generation = m_generation;
    char buf[16384];
    qsizetype got = 0;
    int err = 0;
    bool ended = false;
    while (got < kReadPerWake) {
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n > 0) {
            m_in.append(buf, n);
            got += n;
        } else if (n == 0) {
            ended = true;
            break;
        } else if (errno != EINTR) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) err = errno;
            break;
        }
    }
    // Data read before the orderly close is still delivered below; the state becomes sckClosing,
    // which SendData refuses.
    if (ended) {
        // The peer has closed in order: further sends fail; this is not an error.
        m_readNotifier->setEnabled(false);
        if (m_state == sckConnected) m_state = sckClosing;
    }
    if (got > 0) {
        // A DataArrival handler may delete this object, Close it or start a new Connect. The
        // QPointer and generation checks stop this method from touching what that handler
        // replaced.
        const QPointer<TcpClient> self(this);
        emit DataArrival(qint32(qMin<qsizetype>(m_in.size(), 0x7fffffff)));
        if (!self || generation != m_generation) return;
    }
    if (err != 0) fail(err);
}

// Sends as much as the kernel takes; MSG_NOSIGNAL turns a closed peer into EPIPE instead of
// SIGPIPE. The write notifier stays on only while bytes remain, and false leaves the errno in
// m_lastError.
bool TcpClient::flushOut() {
    while (!m_out.isEmpty()) {
        const ssize_t n = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
        if (n >= 0) {
            m_out.remove(0, n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else if (errno != EINTR) {
            m_lastError = errno;
            return false;
        }
    }
    m_writeNotifier->setEnabled(!m_out.isEmpty());
    return true;
}

void TcpClient::fail(int err) {
    closeSocket();
    m_addresses.clear();
    m_state = sckError;
    raise(errorNumber(err), qt_error_string(err));
}

// Inside Connect the Error is queued for the event loop, so the caller first sees true. It is
// dropped if a Close or a new Connect has changed the generation or the state meanwhile.
void TcpClient::raise(qint16 number, const QString& description) {
    if (!m_inConnect) {
        emit Error(number, description);
        return;
    }
    const quint32 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation, number, description] {
        if (generation == m_generation && m_state == sckError) emit Error(number, description);
    });
}

// Latin-1 keeps one character per received byte; the buffer is emptied, so each byte is returned
// once.
QString TcpClient::GetData() {
    const QString data = QString::fromLatin1(m_in);
    m_in.clear();
    return data;
}

// Text goes out as Latin-1; only a connected socket takes it, whatever is not sent at once waits
// in m_out for onWritable.
bool TcpClient::SendData(const QString& text) {
    if (m_state != sckConnected || m_fd < 0) return false;
    m_out += text.toLatin1();
    if (flushOut()) return true;
    // The caller learns of the loss from the result; no event follows.
    closeSocket();
    m_state = sckError;
    return false;
}

// Leaves the object ready for another Connect; the generation bump voids any queued Error or
// lookup result.
void TcpClient::Close() {
    closeSocket();
    m_addresses.clear();
    ++m_generation;
    m_in.clear();
    m_state = sckClosed;
}

// Cancels a pending lookup, takes the notifiers off the loop and closes the socket. Unsent bytes
// in m_out are dropped.
void TcpClient::closeSocket() {
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    // Possibly inside their own signal: taken off the loop now, deleted later.
    for (QSocketNotifier** n : {&m_readNotifier, &m_writeNotifier}) {
        if (!*n) continue;
        (*n)->setEnabled(false);
        (*n)->deleteLater();
        *n = nullptr;
    }
    if (m_fd >= 0) {
        // Unread data would make the close a reset, losing what was just sent.
        char buf[4096];
        // Up to 16 reads of 4 KiB each, so a peer that keeps sending cannot hold the close.
        for (int i = 0; i < 16 && ::recv(m_fd, buf, sizeof buf, 0) > 0; ++i) {
        }
        ::close(m_fd);
        m_fd = -1;
    }
    m_out.clear();
}

QString TcpClient::LocalHostName() {
    return QHostInfo::localHostName();
}
