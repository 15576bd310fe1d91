#include "platform/IcmpEcho.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace ICMP {

namespace {

constexpr quint8 kEchoReply = 0;
constexpr quint8 kEchoRequest = 8;
constexpr int kHeaderSize = 8;

// One part of a dotted quad as a signed 32-bit number: blanks around it
// allowed, a fraction rounded half to even.
std::optional<qint64> readPart(const QString& part) {
    // The usual form, a few plain digits, without the general reading.
    if (!part.isEmpty() && part.size() <= 3) {
        qint64 v = 0;
        bool digits = true;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                digits = false;
                break;
            }
            v = v * 10 + (c.unicode() - '0');
        }
        if (digits) return v;
    }
    static const QRegularExpression number(QStringLiteral("^ *([+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)) *$"));
    const auto m = number.match(part);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const double d = m.captured(1).toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    const double r = std::nearbyint(d); // default rounding: halves to even
    if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
    return qint64(r);
}

quint16 checksum(const quint8* p, size_t n) {
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < n; i += 2)
        sum += quint32(p[i]) << 8 | p[i + 1];
    if (n & 1) sum += quint32(p[n - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

// Different for each echo, so a late reply to an earlier one is never ours.
quint16 nextSequence() {
    static quint16 seq = quint16(std::random_device{}());
    return ++seq;
}

class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

qint32 echo(int fd, EchoSocket kind, quint32 addrNetworkOrder, qint32 timeoutMs) {
    const quint16 ident = quint16(::getpid() ^ 0x5A5A);
    const quint16 seq = nextSequence();

    quint8 request[kHeaderSize + kEchoDataSize] = {};
    request[0] = kEchoRequest;
    request[4] = quint8(ident >> 8);
    request[5] = quint8(ident);
    request[6] = quint8(seq >> 8);
    request[7] = quint8(seq);
    std::memcpy(request + kHeaderSize, kEchoData, kEchoDataSize);
    const quint16 sum = checksum(request, sizeof request);
    request[2] = quint8(sum >> 8);
    request[3] = quint8(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = addrNetworkOrder;
    if (::sendto(fd, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        if (errno == ENETUNREACH) return IP_DEST_NET_UNREACHABLE;
        if (errno == EHOSTUNREACH) return IP_DEST_HOST_UNREACHABLE;
        return IP_NO_RESOURCES;
    }

    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(std::max<qint32>(timeoutMs, 0));
    quint8 buf[1500];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(std::max<qint64>(left, 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return IP_NO_RESOURCES;
        if (ready == 0) return IP_REQ_TIMED_OUT;

        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) continue; // spurious wake-up, or an error report queued on the socket
        const quint8* icmp = buf;
        size_t len = size_t(n);
        if (kind == EchoSocket::Raw) { // a raw socket hands us the IP header too
            if (len < 20) continue;
            const size_t ihl = size_t(buf[0] & 0x0F) * 4;
            if (len < ihl) continue;
            icmp += ihl;
            len -= ihl;
        }
        if (len < size_t(kHeaderSize) || icmp[0] != kEchoReply || icmp[1] != 0) continue;
        if (from.sin_addr.s_addr != addrNetworkOrder) continue;
        const quint16 gotSeq = quint16(icmp[6] << 8 | icmp[7]);
        const quint16 gotIdent = quint16(icmp[4] << 8 | icmp[5]);
        // A datagram socket's identifier is the kernel's, and the kernel
        // delivers only replies that carry it.
        if (gotSeq != seq || (kind == EchoSocket::Raw && gotIdent != ident)) continue;
        return IP_SUCCESS;
    }
}

} // namespace

qint32 AddressStringToLong(const QString& text) {
    QString parts[4];
    int count = 0;
    QString rest = text;
    for (;;) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        const QString part = dot < 0 ? rest : rest.left(dot);
        if (count == 4) return 0; // a fifth part
        parts[count++] = part;
        if (dot < 0) break;
        rest = rest.mid(dot + 1);
    }
    if (count != 4) return 0;
    quint32 result = 0;
    for (int i = 0; i < 4; ++i) {
        // A part above 255 is no address: keeping its low bits would send the
        // echo to another host than the one written.
        const auto n = readPart(parts[i]);
        if (!n || *n < 0 || *n > 255) return 0;
        result |= quint32(*n) << (8 * i);
    }
    return qint32(result);
}

namespace {

qint32 pingOn(int fd, EchoSocket kind, qint32 addr, qint32 timeoutMs) {
    Socket s(fd);
    // The first number of the text goes first on the wire.
    const quint32 u = quint32(addr);
    const quint8 bytes[4] = {quint8(u), quint8(u >> 8), quint8(u >> 16), quint8(u >> 24)};
    quint32 networkOrder;
    std::memcpy(&networkOrder, bytes, 4);
    try {
        return echo(s.fd(), kind, networkOrder, timeoutMs);
    } catch (...) {
        return IP_NO_RESOURCES;
    }
}

int openSocket(EchoSocket kind) {
    return ::socket(AF_INET, (kind == EchoSocket::Datagram ? SOCK_DGRAM : SOCK_RAW) | SOCK_CLOEXEC,
                    IPPROTO_ICMP);
}

} // namespace

qint32 PingWith(EchoSocket kind, const QString& address, qint32 timeoutMs) {
    const qint32 addr = AddressStringToLong(address);
    if (addr == 0) return IP_BAD_DESTINATION;
    const int fd = openSocket(kind);
    if (fd < 0) return IP_NO_RESOURCES;
    return pingOn(fd, kind, addr, timeoutMs);
}

qint32 Ping(const QString& address, qint32 timeoutMs) {
    const qint32 addr = AddressStringToLong(address);
    if (addr == 0) return IP_BAD_DESTINATION;
    // Once the system has refused the unprivileged kind, go straight to the
    // raw one: one socket per echo. Should the raw one fail later, the other
    // kind is tried again (the system's setting may have changed).
    static std::atomic<bool> datagramRefused{false};
    EchoSocket kind = datagramRefused ? EchoSocket::Raw : EchoSocket::Datagram;
    int fd = openSocket(kind);
    if (fd < 0) {
        kind = kind == EchoSocket::Raw ? EchoSocket::Datagram : EchoSocket::Raw;
        fd = openSocket(kind);
        if (fd >= 0) datagramRefused = kind == EchoSocket::Raw;
    }
    if (fd < 0) return IP_NO_RESOURCES;
    return pingOn(fd, kind, addr, timeoutMs);
}

} // namespace ICMP
