// HTTP checks, window included, against loopback servers in child processes
// (so the CPU time measured is the check's alone): the cost of one check, and
// what 1000 checks leave behind when one in ten goes to a server that sends a
// body without end: resident memory, and the CPU used while idle afterwards;
// and the transfer control alone, without the window.
#include "ResidentMemory.h"
#include "agents/frmHTTP.h"
#include "platform/Clock.h"
#include "platform/InetTransfer.h"
#include "store/GlobalVars.h"
#include "store/Schema.h"
#include "store/dbCode.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <csignal>
#include <ctime>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A server in a child process: one connection at a time; reads the request,
// then sends a short response and closes, or (flood) a head and then a body
// until the client goes away.
struct Server {
    pid_t child = -1;
    quint16 port = 0;

    explicit Server(bool flood) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), len);
        ::listen(fd, 64);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        child = ::fork();
        if (child == 0) serve(fd, flood);
        ::close(fd);
    }
    ~Server() {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port); }

    [[noreturn]] static void serve(int listener, bool flood) {
        static const std::string ok =
            "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
        static const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
        static const std::string body(65536, 'x');
        for (;;) {
            const int c = ::accept(listener, nullptr, nullptr);
            if (c < 0) continue;
            std::string got;
            char buf[1024];
            while (got.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, size_t(n));
            }
            if (!flood) {
                (void)!::send(c, ok.data(), ok.size(), MSG_NOSIGNAL);
            } else if (::send(c, head.data(), head.size(), MSG_NOSIGNAL) > 0) {
                while (::send(c, body.data(), body.size(), MSG_NOSIGNAL) > 0) {
                }
            }
            ::close(c);
        }
    }
};

struct World {
    QTemporaryDir dir;
    SystemClock clock;
    GlobalVars g{clock};
    Server good{false};
    Server flood{true};
    int goodId = 0, floodId = 0;

    World() {
        const QString path = dir.filePath(QStringLiteral("bench.mdb"));
        Schema::CreateDatabaseFile(path);
        g.settings.DatabaseName = path;
        OpenDB(g);
        goodId = add(QStringLiteral("Good"), good.url());
        floodId = add(QStringLiteral("Flood"), flood.url());
    }
    int add(const QString& name, const QString& url) {
        TableCursor& rs = *g.rsEntity;
        rs.addNew();
        rs.setField(QStringLiteral("EntityName"), name);
        rs.setField(QStringLiteral("CheckData"), url);
        rs.update();
        rs.moveLast();
        return rs.field(QStringLiteral("EntityID")).toInt();
    }
    static World& get() {
        static World w;
        return w;
    }
};

// One check from window creation to unload; the agent's ticks are fired as
// fast as the events allow instead of every 500 ms.
QString check(World& w, int id) {
    w.g.rsEntity->seek(QStringLiteral("="), id);
    QString result;
    frmHTTP f(w.g, [&](const QString& r) { result = r; });
    f.findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
    f.show();
    while (result.isEmpty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
        QMetaObject::invokeMethod(&f, "Timer1_Timer");
    }
    return result;
}

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void BM_HttpCheck(benchmark::State& state) {
    World& w = World::get();
    for (auto _ : state) {
        if (check(w, w.goodId) != QStringLiteral("Up")) {
            state.SkipWithError("the check did not end Up");
            return;
        }
        settle();
    }
}
BENCHMARK(BM_HttpCheck)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// The transfer control alone, without the window: what the request itself
// costs on the event loop.
void BM_TransferOnly(benchmark::State& state) {
    World& w = World::get();
    InetTransfer t;
    t.setURL(w.good.url());
    t.setLimitMs(7000);
    qint16 last = 0;
    QObject::connect(&t, &InetTransfer::StateChanged, [&](qint16 s) { last = s; });
    for (auto _ : state) {
        last = 0;
        if (!t.Execute()) {
            state.SkipWithError("the request did not start");
            return;
        }
        while (last != InetTransfer::icResponseCompleted && last != InetTransfer::icError)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
        if (last != InetTransfer::icResponseCompleted) {
            state.SkipWithError("the request did not complete");
            return;
        }
        settle();
    }
}
BENCHMARK(BM_TransferOnly)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

double cpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// 1000 checks, every tenth against the flooding server (range(0) of them in
// all), after 100 to warm up; then one second of the idle event loop.
void BM_HttpMemoryAfter1000Checks(benchmark::State& state) {
    World& w = World::get();
    const int floods = int(state.range(0));
    const int every = floods > 0 ? 1000 / floods : 0;
    for (auto _ : state) {
        int ups = 0;
        for (int i = 0; i < 100; ++i) {
            check(w, i % 10 == 0 ? w.floodId : w.goodId);
            settle();
        }
        const long before = residentKb();
        for (int i = 0; i < 1000; ++i) {
            const bool toFlood = every > 0 && i % every == 0;
            ups += check(w, toFlood ? w.floodId : w.goodId) == QStringLiteral("Up") && !toFlood;
            settle();
        }
        const long after = residentKb();
        const double cpu = cpuMs();
        QElapsedTimer idle;
        idle.start();
        QEventLoop rest;
        QTimer::singleShot(1000, &rest, &QEventLoop::quit);
        rest.exec();
        state.counters["growth_kB"] = double(after - before);
        state.counters["idle_cpu_pct"] = (cpuMs() - cpu) / double(idle.elapsed()) * 100.0;
        state.counters["good_up"] = ups;
        state.counters["good_checks"] = 1000 - (every > 0 ? 1000 / every : 0);
    }
}
BENCHMARK(BM_HttpMemoryAfter1000Checks)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
