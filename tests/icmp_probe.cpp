// Sends one echo and prints its status; the ICMP tests run it inside network
// namespaces of their own.  Usage: icmp_probe auto|dgram|raw ADDRESS TIMEOUT_MS
#include "platform/IcmpEcho.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const QString address = QString::fromLocal8Bit(argv[2]);
    const int timeout = std::atoi(argv[3]);
    qint32 status;
    if (std::strcmp(argv[1], "dgram") == 0)
        status = ICMP::PingWith(ICMP::EchoSocket::Datagram, address, timeout);
    else if (std::strcmp(argv[1], "raw") == 0)
        status = ICMP::PingWith(ICMP::EchoSocket::Raw, address, timeout);
    else
        status = ICMP::Ping(address, timeout);
    std::printf("%d\n", int(status));
    return 0;
}
