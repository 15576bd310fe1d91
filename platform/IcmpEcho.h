#pragma once

#include <QString>

// One ICMP echo at a time, as the PING check needs it. Statuses follow the IP
// status codes callers know: 0 means an echo reply came back.
namespace ICMP {

enum : qint32 {
    IP_SUCCESS = 0,
    IP_DEST_NET_UNREACHABLE = 11002,
    IP_DEST_HOST_UNREACHABLE = 11003,
    IP_NO_RESOURCES = 11006, // no socket could be opened, or another local failure
    IP_REQ_TIMED_OUT = 11010,
    IP_BAD_DESTINATION = 11018, // the address is not a dotted quad
};

// The 64 data bytes of every echo request.
inline constexpr char kEchoData[] = "1234567890123456789012345678901234567890123456789012345678901234";
inline constexpr int kEchoDataSize = 64;

// A dotted-quad IPv4 address in network byte order (the first number in the
// lowest-addressed byte), or 0 when the text is not four numbers from 0 to 255
// separated by dots; such a text is treated as a host name.
qint32 AddressStringToLong(const QString& text);

enum class EchoSocket {
    Datagram, // unprivileged ICMP socket, where the system allows it
    Raw,      // needs root (or CAP_NET_RAW)
};

// Sends one echo request and waits at most timeoutMs for its reply; blocks the
// calling thread meanwhile. Uses an unprivileged socket where allowed, a raw
// socket otherwise. Only the reply to this very request counts (a reply to
// another program's echo is ignored); none in time gives IP_REQ_TIMED_OUT.
qint32 Ping(const QString& address, qint32 timeoutMs);

// The same through one kind of socket only; IP_NO_RESOURCES when it cannot be opened.
qint32 PingWith(EchoSocket kind, const QString& address, qint32 timeoutMs);

} // namespace ICMP
