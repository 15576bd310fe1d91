// Cost of one HTTP, SMTP or TELNET check against a loopback peer, window
// included, and the memory left behind by many checks. The peers run in a
// child process, so the CPU time measured is the agent's alone. Ports 25 and
// 23 need a network namespace of our own: run as root, the program re-runs
// itself in one.
#include "ResidentMemory.h"
#include "agents/frmHTTP.h"
#include "agents/frmSMTP.h"
#include "agents/frmTELNET.h"
#include "platform/Clock.h"
#include "store/GlobalVars.h"
#include "store/Schema.h"
#include "store/dbCode.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Set by NetnsRerun just before it re-executes the program under unshare, so only the re-run
// process and its children see it.
bool InOwnNetns() {
    return qEnvironmentVariableIsSet("TELEMOND_BENCH_NETNS");
}

// Returns a listening TCP socket, or -1 when bind or listen fails. Port 0 lets the kernel pick a
// free port, which Peers reads back with getsockname. The address is in host order, so
// INADDR_LOOPBACK + 1 is 127.0.0.2.
int listenOn(quint16 port, quint32 address = INADDR_LOOPBACK) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until `end` has arrived or the peer closes.
void readUntil(int fd, const char* end) {
    std::string got;
    char buf[512];
    // The whole of what has arrived is searched each time, so a marker split across two reads is
    // still found.
    while (got.find(end) == std::string::npos) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return;
        got.append(buf, size_t(n));
    }
}

void writeAll(int fd, const char* s) {
    (void)!::write(fd, s, std::strlen(s));
}

// SMTP servers that talk without end, one per address 127.0.0.2 and on: an
// endless greeting line, endless continuation lines, binary junk.
constexpr int kFloods = 3;
// Kind 0 is one greeting line of 65536 'x' with no CRLF. Kind 1 is 4096 copies of a '220-' line,
// which says more lines follow. Any other kind is 65536 bytes of (i * 37 + 11) & 0xff, e.g. 11,
// 48, 85 for i = 0, 1, 2.
QByteArray floodPattern(int kind) {
    QByteArray p;
    switch (kind) {
    case 0:
        p = "220 " + QByteArray(65536, 'x');
        break;
    case 1:
        p = QByteArray("220-bench says more\r\n").repeated(4096);
        break;
    default:
        p.resize(65536);
        for (int i = 0; i < p.size(); ++i)
            p[i] = char((i * 37 + 11) & 0xff);
    }
    return p;
}

// One child process serving the peers, one connection at a time each.
struct Peers {
    pid_t child = -1;
    quint16 httpPort = 0;
    bool fixedPorts = false;

    // Every listener is bound before the fork, so the child inherits them all. The parent then
    // closes its copies, leaving the child the only process to accept. Outside our own namespace
    // only HTTP is bound.
    Peers() {
        const int http = listenOn(0);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(http, reinterpret_cast<sockaddr*>(&a), &len);
        httpPort = ntohs(a.sin_port);
        const int smtp = InOwnNetns() ? listenOn(25) : -1;
        const int telnet = InOwnNetns() ? listenOn(23) : -1;
        int floods[kFloods];
        for (int k = 0; k < kFloods; ++k)
            floods[k] = InOwnNetns() ? listenOn(25, INADDR_LOOPBACK + 1 + k) : -1;
        // Only the last flood socket is tested along with SMTP and TELNET; the benchmarks skip or
        // narrow their work when this is false.
        fixedPorts = smtp >= 0 && telnet >= 0 && floods[kFloods - 1] >= 0;
        child = ::fork();
        if (child == 0) serve(http, smtp, telnet, floods);
        ::close(http);
        if (smtp >= 0) ::close(smtp);
        if (telnet >= 0) ::close(telnet);
        for (const int fd : floods)
            if (fd >= 0) ::close(fd);
    }
    ~Peers() {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }

    // Each ready listener gets one connection handled to its end with blocking calls before select
    // runs again, so a client that stalls holds up every other peer.
    [[noreturn]] static void serve(int http, int smtp, int telnet, const int* floods) {
        QByteArray patterns[kFloods];
        for (int k = 0; k < kFloods; ++k)
            patterns[k] = floodPattern(k);
        for (;;) {
            fd_set set;
            FD_ZERO(&set);
            int top = http;
            FD_SET(http, &set);
            for (const int fd : {smtp, telnet, floods[0], floods[1], floods[2]})
                if (fd >= 0) {
                    FD_SET(fd, &set);
                    top = std::max(top, fd);
                }
            if (::select(top + 1, &set, nullptr, nullptr, nullptr) <= 0) continue;
            if (FD_ISSET(http, &set)) {
                const int c = ::accept(http, nullptr, nullptr);
                // The request is read up to the blank line that ends its headers, then a fixed 200
                // with a 5-byte body is sent.
                readUntil(c, "\r\n\r\n");
                writeAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
                ::close(c);
            }
            if (smtp >= 0 && FD_ISSET(smtp, &set)) {
                const int c = ::accept(smtp, nullptr, nullptr);
                writeAll(c, "220 bench ESMTP\r\n");
                // One client line gets a 250; the connection then stays open until QUIT arrives or
                // the client closes.
                readUntil(c, "\r\n");
                writeAll(c, "250 bench\r\n");
                readUntil(c, "QUIT\r\n");
                ::close(c);
            }
            if (telnet >= 0 && FD_ISSET(telnet, &set)) {
                const int c = ::accept(telnet, nullptr, nullptr);
                writeAll(c, "login: ");
                // Returns when the marker arrives or the client closes; the TELNET peer only
                // prompts and waits.
                readUntil(c, "never");
                ::close(c);
            }
            for (int k = 0; k < kFloods; ++k)
                if (floods[k] >= 0 && FD_ISSET(floods[k], &set)) {
                    // The pattern is sent again and again until send fails once the client has
                    // gone. MSG_NOSIGNAL turns a broken pipe into an error return rather than a
                    // SIGPIPE that would end the child.
                    const int c = ::accept(floods[k], nullptr, nullptr);
                    // Whatever the client answers stays unread: a flood does not listen.
                    while (::send(c, patterns[k].constData(), size_t(patterns[k].size()), MSG_NOSIGNAL) > 0) {
                    }
                    ::close(c);
                }
        }
    }
};

// Members are built in order, so Peers forks before the body creates and opens the database. ids
// holds each bench system's EntityID, indexed by Kind: 0 HTTP, 1 SMTP, 2 TELNET, 3 + k flood k.
struct World {
    QTemporaryDir dir;
    SystemClock clock;
    GlobalVars g{clock};
    Peers peers;
    int ids[3 + kFloods] = {};

    World() {
        const QString path = dir.filePath(QStringLiteral("bench.mdb"));
        Schema::CreateDatabaseFile(path);
        g.settings.DatabaseName = path;
        OpenDB(g);
        const QString targets[] = {QStringLiteral("http://127.0.0.1:%1/").arg(peers.httpPort),
                                   QStringLiteral("127.0.0.1"),
                                   QStringLiteral("127.0.0.1"),
                                   QStringLiteral("127.0.0.2"),
                                   QStringLiteral("127.0.0.3"),
                                   QStringLiteral("127.0.0.4")};
        for (int i = 0; i < 3 + kFloods; ++i) {
            TableCursor& rs = *g.rsEntity;
            rs.addNew();
            rs.setField(QStringLiteral("EntityName"), QStringLiteral("Bench %1").arg(i));
            rs.setField(QStringLiteral("CheckData"), targets[i]);
            rs.update();
            rs.moveLast();
            ids[i] = rs.field(QStringLiteral("EntityID")).toInt();
        }
    }
    static World& get() {
        static World w;
        return w;
    }
};

enum Kind { Http = 0, Smtp = 1, Telnet = 2, SmtpFlood = 3 }; // SmtpFlood + k: flood k

// One check from window creation to unload; the ticks are fired as fast as
// the dialogue allows instead of every 250 or 500 ms.
QString check(World& w, Kind kind, bool failStart) {
    TableCursor& rs = *w.g.rsEntity;
    rs.seek(QStringLiteral("="), w.ids[kind]);
    // An empty CheckData makes the start fail at once, so no network is used and the result is
    // Down.
    if (failStart) {
        rs.edit();
        rs.setField(QStringLiteral("CheckData"), QString());
        rs.update();
    }
    QString result;
    AgentFrame::DoneFn done = [&](const QString& r) { result = r; };
    std::unique_ptr<AgentFrame> f;
    switch (kind) {
    case Http:
        f = std::make_unique<frmHTTP>(w.g, done);
        break;
    case Telnet:
        f = std::make_unique<frmTELNET>(w.g, done);
        break;
    default:
        f = std::make_unique<frmSMTP>(w.g, done);
        break;
    }
    // Ticks come only from the loop below, which calls Timer1_Timer by name through invokeMethod.
    f->findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
    f->show();
    while (result.isEmpty()) {
        // Waits up to 1 ms for socket and other events, then gives one tick, and repeats until the
        // done callback stores a non-empty result.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
        QMetaObject::invokeMethod(f.get(), "Timer1_Timer");
    }
    f.reset();
    // Objects queued with deleteLater are deleted now, inside the iteration, rather than piling up
    // over the memory benchmark's 1000 checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Puts back World's target. Only BM_Check passes failStart, with kinds 0 to 2, whose targets
    // these are.
    if (failStart) {
        rs.seek(QStringLiteral("="), w.ids[kind]);
        rs.edit();
        rs.setField(QStringLiteral("CheckData"),
                    kind == Http ? QStringLiteral("http://127.0.0.1:%1/").arg(w.peers.httpPort)
                                 : QStringLiteral("127.0.0.1"));
        rs.update();
    }
    return result;
}

// range(1) sets failStart, so a window-only run must end Down and a full run Up. Process CPU time
// leaves out the forked peers; the reported time is wall time.
void BM_Check(benchmark::State& state) {
    World& w = World::get();
    const Kind kind = Kind(state.range(0));
    const bool windowOnly = state.range(1) != 0;
    if (kind != Http && !w.peers.fixedPorts) {
        state.SkipWithError("ports 25 and 23 need root (a network namespace of our own)");
        return;
    }
    for (auto _ : state) {
        const QString r = check(w, kind, windowOnly);
        if (r != (windowOnly ? QStringLiteral("Down") : QStringLiteral("Up"))) {
            state.SkipWithError("the check did not end as expected");
            return;
        }
    }
}
// range(1) 1: the window alone (a start that fails at once, no network).
BENCHMARK(BM_Check)
    ->ArgNames({"kind", "windowOnly"})
    ->Args({Http, 0})
    ->Args({Http, 1})
    ->Args({Smtp, 0})
    ->Args({Smtp, 1})
    ->Args({Telnet, 0})
    ->Args({Telnet, 1})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One SMTP check against a server that talks without end (range(0): which
// flood); the check ends "Down".
void BM_SmtpCheckAgainstAFlood(benchmark::State& state) {
    World& w = World::get();
    if (!w.peers.fixedPorts) {
        state.SkipWithError("port 25 needs root (a network namespace of our own)");
        return;
    }
    for (auto _ : state)
        if (check(w, Kind(SmtpFlood + state.range(0)), false) != QStringLiteral("Down")) {
            state.SkipWithError("the check did not end Down");
            return;
        }
}
BENCHMARK(BM_SmtpCheckAgainstAFlood)
    ->ArgName("flood")
    ->DenseRange(0, kFloods - 1)
    ->Iterations(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Resident memory growth over 1000 successive checks, after 100 to warm up.
void BM_MemoryAfter1000Checks(benchmark::State& state) {
    World& w = World::get();
    // Without fixed ports only HTTP can run. The loops cycle Http, Smtp, Telnet when kinds is 3
    // and repeat Http when it is 1.
    const int kinds = w.peers.fixedPorts ? 3 : 1;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            check(w, Kind(i % kinds), false);
        // Memory is read only after the 100 warm-up checks, so one-time setup is not counted as
        // growth.
        const long before = residentKb();
        for (int i = 0; i < 1000; ++i)
            check(w, Kind(i % kinds), false);
        state.counters["growth_kB"] = double(residentKb() - before);
        state.counters["kinds"] = kinds;
    }
}
BENCHMARK(BM_MemoryAfter1000Checks)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// Run as root outside a namespace: run again inside one, with loopback up.
struct NetnsRerun {
    // A global object, so this runs during static initialisation, before the benchmark main. It
    // does nothing when already in the namespace, when not effective root, or when
    // TELEMOND_BENCH_NO_NETNS is set.
    NetnsRerun() {
        if (InOwnNetns() || ::geteuid() != 0 || qEnvironmentVariableIsSet("TELEMOND_BENCH_NO_NETNS")) return;
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return;
        // readlink adds no terminating NUL, hence the byte kept free above.
        self[n] = 0;
        ::setenv("TELEMOND_BENCH_NETNS", "1", 1);
        std::string args;
        std::FILE* cmd = std::fopen("/proc/self/cmdline", "r");
        std::vector<std::string> argv;
        if (cmd) {
            std::string cur;
            int ch;
            while ((ch = std::fgetc(cmd)) != EOF) {
                if (ch == 0) {
                    argv.push_back(cur);
                    cur.clear();
                } else {
                    cur += char(ch);
                }
            }
            std::fclose(cmd);
        }
        // unshare -n gives a new network namespace whose loopback starts down. sh brings it up and
        // execs "$@", that is self and the original arguments, with the second "sh" as $0.
        std::vector<char*> av{const_cast<char*>("unshare"),
                              const_cast<char*>("-n"),
                              const_cast<char*>("sh"),
                              const_cast<char*>("-c"),
                              const_cast<char*>("ip link set lo up && exec \"$@\""),
                              const_cast<char*>("sh"),
                              self};
        // Starts at 1 because self replaces the original argv[0].
        for (size_t i = 1; i < argv.size(); ++i)
            av.push_back(argv[i].data());
        av.push_back(nullptr);
        ::execvp("unshare", av.data());
    }
} netnsRerun;
