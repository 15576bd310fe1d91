// The service state through libsystemd's sd-bus: the local system bus, or the
// system bus of another computer through ssh and systemd-stdio-bridge.
#include "platform/ServiceState.h"

#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ServiceState {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kManager = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerIface = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnitIface = "org.freedesktop.systemd1.Unit";

bool isAsciiAlnum(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

class Deadline {
public:
    explicit Deadline(int boundMs) : m_end(SteadyClock::now() + std::chrono::milliseconds(boundMs)) {}
    // Microseconds left, 0 once the bound has passed.
    uint64_t left() const {
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(m_end - SteadyClock::now()).count();
        return us > 0 ? uint64_t(us) : 0;
    }

private:
    SteadyClock::time_point m_end;
};

// What the bound keeps back, when ssh runs, for ending it: a moment to go on
// SIGTERM, then SIGKILL with time to reap it.
constexpr int kEndSshMs = 300;
constexpr int kReapMs = 50;

// Ends the ssh of a remote bus and everything it started (its own process
// group), and reaps it: a child that ignores SIGTERM is killed after a moment,
// and before `end`.
void endChild(pid_t pid, const Deadline& end) {
    ::kill(-pid, SIGTERM);
    for (int i = 0; i < 50 && end.left() > kReapMs * 1000; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Owns one bus for the length of a query; closed without flushing, so a peer
// that stopped reading cannot hold the step.
struct Bus {
    sd_bus* bus = nullptr;
    pid_t child = 0; // the ssh of a remote bus
    const Deadline& end;
    explicit Bus(const Deadline& queryEnd) : end(queryEnd) {}
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
    ~Bus() {
        sd_bus_close_unref(bus);
        if (child > 0) endChild(child, end);
    }
};

struct Error {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() { sd_bus_error_free(&e); }
};

struct Message {
    sd_bus_message* m = nullptr;
    Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message() { sd_bus_message_unref(m); }
};

// Starts `ssh ... HOST systemd-stdio-bridge` on one end of a socket pair, in
// a session of its own: a stop signal meant for the program (Ctrl+C, a closed
// terminal, a signal to the process group) must not end it and so end the
// check with a failure the remote never gave. Returns the program's end.
int spawnSsh(const QString& machine, pid_t& pid) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) < 0) return -errno;
    // What sd_bus_open_system_remote runs, with BatchMode so that ssh never
    // asks for a password or about an unknown host key.
    const QByteArray host = machine.toLatin1();
    char* argv[] = {const_cast<char*>("ssh"),
                    const_cast<char*>("-xT"),
                    const_cast<char*>("-oBatchMode=yes"),
                    const_cast<char*>("--"),
                    const_cast<char*>(host.constData()),
                    const_cast<char*>("systemd-stdio-bridge"),
                    nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&fa, sv[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, sv[1], STDOUT_FILENO);
#if __GLIBC_PREREQ(2, 34)
    posix_spawn_file_actions_addclosefrom_np(&fa, STDERR_FILENO + 1);
#endif
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int r = posix_spawnp(&pid, "ssh", &fa, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    ::close(sv[1]);
    if (r != 0) {
        ::close(sv[0]);
        pid = 0;
        return -r;
    }
    return sv[0];
}

int openBus(const QString& machine, Bus& b) {
    if (IsLocalMachine(machine)) return sd_bus_open_system(&b.bus);
    int r = sd_bus_new(&b.bus);
    if (r < 0) return r;
    const int fd = spawnSsh(machine, b.child);
    if (fd < 0) return fd;
    r = sd_bus_set_fd(b.bus, fd, fd); // the bus owns it from here
    if (r < 0) {
        ::close(fd);
        return r;
    }
    r = sd_bus_set_bus_client(b.bus, 1);
    if (r >= 0) r = sd_bus_start(b.bus);
    return r;
}

// Drives the connection (authentication, Hello) until it is ready.
bool waitReady(sd_bus* bus, const Deadline& deadline) {
    for (;;) {
        int r = sd_bus_is_ready(bus);
        if (r > 0) return true;
        if (r < 0) return false;
        r = sd_bus_process(bus, nullptr);
        if (r < 0) return false;
        if (r > 0) continue;
        const uint64_t left = deadline.left();
        if (left == 0) return false;
        // A stop signal caught meanwhile only interrupts the wait.
        r = sd_bus_wait(bus, left);
        if (r < 0 && r != -EINTR) return false;
    }
}

// The call failed on the way, not in the manager: the manager is out of reach.
bool lostManager(sd_bus* bus, int r, const sd_bus_error& e) {
    return r == -ETIMEDOUT || sd_bus_is_open(bus) <= 0 ||
           sd_bus_error_has_names(&e, SD_BUS_ERROR_TIMEOUT, SD_BUS_ERROR_NO_REPLY,
                                  SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER,
                                  SD_BUS_ERROR_DISCONNECTED, "org.freedesktop.DBus.Error.TimedOut");
}

// One method call, its reply awaited here rather than in sd_bus_call, which
// gives up when a signal is caught meanwhile (EINTR): a stop signal must not
// end a check. The call may take what is left of the bound, and no more. As
// sd_bus_call: < 0 with `err` set from an error reply.
int call(sd_bus* bus, sd_bus_message* m, const Deadline& deadline, Message& reply, Error& err) {
    struct Pending {
        bool done = false;
        sd_bus_message* reply = nullptr;
    } pending;
    const auto onReply = [](sd_bus_message* r, void* userdata, sd_bus_error*) {
        auto* p = static_cast<Pending*>(userdata);
        p->reply = sd_bus_message_ref(r);
        p->done = true;
        return 1;
    };
    sd_bus_error_free(&err.e);
    const uint64_t left = deadline.left();
    if (left == 0) return -ETIMEDOUT;
    sd_bus_slot* slot = nullptr;
    int r = sd_bus_call_async(bus, &slot, m, onReply, &pending, left);
    if (r < 0) return r;
    // A reply that does not come in time arrives as an error reply from sd-bus.
    while (!pending.done) {
        r = sd_bus_process(bus, nullptr);
        if (r < 0) break;
        if (r > 0) continue;
        // sd-bus wakes itself at the call's own time limit; never a zero wait.
        r = sd_bus_wait(bus, deadline.left() + 1000);
        if (r < 0 && r != -EINTR) break;
    }
    sd_bus_slot_unref(slot);
    if (!pending.done) return r < 0 ? r : -ETIMEDOUT;
    reply.m = pending.reply;
    if (sd_bus_message_is_method_error(reply.m, nullptr)) {
        sd_bus_error_copy(&err.e, sd_bus_message_get_error(reply.m));
        const int e = sd_bus_error_get_errno(&err.e);
        return e > 0 ? -e : -EIO;
    }
    return 0;
}

int newCall(sd_bus* bus, Message& m, const char* path, const char* iface, const char* member) {
    return sd_bus_message_new_method_call(bus, &m.m, kManager, path, iface, member);
}

// The unit's object: GetUnit for a loaded unit, LoadUnit for the others.
int unitPath(sd_bus* bus, const QByteArray& unit, const Deadline& deadline, QByteArray& path, Error& err) {
    for (const char* method : {"GetUnit", "LoadUnit"}) {
        Message m, reply;
        int r = newCall(bus, m, kManagerPath, kManagerIface, method);
        if (r >= 0) r = sd_bus_message_append(m.m, "s", unit.constData());
        if (r >= 0) r = call(bus, m.m, deadline, reply, err);
        if (r >= 0) {
            const char* p = nullptr;
            r = sd_bus_message_read(reply.m, "o", &p);
            if (r < 0) return r;
            path = p;
            return 0;
        }
        if (!sd_bus_error_has_name(&err.e, "org.freedesktop.systemd1.NoSuchUnit")) return r;
    }
    return -ENOENT;
}

int unitProperty(sd_bus* bus, const QByteArray& path, const char* name, const Deadline& deadline,
                 QString& value, Error& err) {
    Message m, reply;
    int r = newCall(bus, m, path.constData(), "org.freedesktop.DBus.Properties", "Get");
    if (r >= 0) r = sd_bus_message_append(m.m, "ss", kUnitIface, name);
    if (r >= 0) r = call(bus, m.m, deadline, reply, err);
    if (r < 0) return r;
    const char* s = nullptr;
    r = sd_bus_message_read(reply.m, "v", "s", &s);
    if (r < 0) return r;
    value = QString::fromUtf8(s);
    return 0;
}

} // namespace

bool IsLocalMachine(const QString& machine) {
    return machine.isEmpty() || machine == u"." || machine.compare(u"localhost", Qt::CaseInsensitive) == 0 ||
           machine.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

bool IsValidMachine(const QString& machine) {
    if (machine.size() > 255) return false;
    const qsizetype at = machine.indexOf(u'@');
    const QStringView user = at < 0 ? QStringView() : QStringView(machine).left(at);
    const QStringView host = at < 0 ? QStringView(machine) : QStringView(machine).mid(at + 1);
    if (at >= 0) {
        if (user.isEmpty() || user.front() == u'-') return false;
        for (QChar c : user)
            if (!isAsciiAlnum(c) && c != u'.' && c != u'-' && c != u'_') return false;
    }
    if (host.isEmpty() || host.front() == u'-') return false;
    for (QChar c : host)
        if (!isAsciiAlnum(c) && c != u'.' && c != u'-' && c != u':') return false;
    return true;
}

bool IsValidServiceName(const QString& service) {
    if (service.isEmpty() || service.front() == u'-') return false;
    for (QChar c : service)
        if (c == u'/' || c.category() == QChar::Other_Control) return false;
    return true;
}

QString UnitName(const QString& service) {
    static const char* const kTypes[] = {".service", ".socket", ".device", ".mount", ".automount", ".swap",
                                         ".target",  ".path",   ".timer",  ".slice", ".scope"};
    for (const char* t : kTypes)
        if (service.endsWith(QLatin1String(t)) && service.size() > qsizetype(qstrlen(t))) return service;
    return service + QStringLiteral(".service");
}

Status Query(const QString& machine, const QString& service, int boundMs) {
    Status st;
    const bool local = IsLocalMachine(machine);
    if (!local && !IsValidMachine(machine)) return st;
    const Deadline end(boundMs);
    // The calls leave time within the bound for ending the ssh of a remote bus.
    const Deadline deadline(local ? boundMs : boundMs - std::min(kEndSshMs, boundMs / 4));
    Bus b(end);
    if (openBus(machine, b) < 0 || !waitReady(b.bus, deadline)) return st;

    // The manager itself must answer before anything is asked of it.
    {
        Message m, reply;
        Error err;
        if (newCall(b.bus, m, kManagerPath, "org.freedesktop.DBus.Peer", "Ping") < 0 ||
            call(b.bus, m.m, deadline, reply, err) < 0)
            return st;
    }
    // Only now the service: the machine is tried first, and a name that is
    // not a plain unit name is never sent.
    if (!IsValidServiceName(service)) {
        st.outcome = Outcome::ServiceNotFound;
        return st;
    }

    Error err;
    QByteArray path;
    int r = unitPath(b.bus, UnitName(service).toUtf8(), deadline, path, err);
    if (r < 0) {
        if (!lostManager(b.bus, r, err.e)) st.outcome = Outcome::ServiceNotFound;
        return st;
    }

    const auto readFailed = [&](int rr) {
        st.outcome = lostManager(b.bus, rr, err.e) ? Outcome::ManagerUnreachable : Outcome::QueryFailed;
        return st;
    };
    QString loadState;
    if ((r = unitProperty(b.bus, path, "LoadState", deadline, loadState, err)) < 0) return readFailed(r);
    if (loadState == u"not-found") {
        st.outcome = Outcome::ServiceNotFound;
        return st;
    }
    if ((r = unitProperty(b.bus, path, "ActiveState", deadline, st.activeState, err)) < 0)
        return readFailed(r);
    if ((r = unitProperty(b.bus, path, "SubState", deadline, st.subState, err)) < 0) return readFailed(r);
    st.outcome = Outcome::Answered;
    // "refreshing" is an active unit whose mount namespace is being renewed.
    st.running =
        st.activeState == u"active" || st.activeState == u"reloading" || st.activeState == u"refreshing";
    return st;
}

} // namespace ServiceState
