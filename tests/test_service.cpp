/*
 * Tests the SERVICE check at several levels: the machine and unit name rules, ServiceState::Query
 * on its own, and the engine's Service step. Each is run against a PrivateBus whose manager
 * answers, stays silent or is absent, and against FakeSsh scripts for remote machines. The
 * ServiceCheck fixture adds one system with CheckType 8 and opens the engine. Each check() call
 * writes CheckData, resets CurrentState to "?", selects that row and runs ServiceIdle once,
 * collecting the state and the log lines that call wrote. Other tests time queries against their
 * bound and compare this process's open descriptors and child processes before and after. The last
 * test runs a real sshd in private namespaces and compares a probe program's output line by line.
 */
#include "EngineFixture.h"
#include "FakeSsh.h"
#include "Namespaces.h"
#include "PrivateBus.h"
#include "platform/ServiceState.h"
#include "platform/StopSignals.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QSysInfo>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

using ServiceState::Outcome;

// Machine texts pass as a host, an address or a user@host form. Texts fail when they start with
// '-', hold a space, tab, shell or separator character, a slash or a percent sign, have an empty
// user or host, or carry two '@'.
TEST(ServiceNames, MachinesUnitsAndSuffixes) {
    for (const char* m :
         {"server", "db-1.example.invalid", "127.0.0.1", "::1", "admin@host", "svc_mon@host.invalid"})
        EXPECT_TRUE(ServiceState::IsValidMachine(QLatin1String(m))) << m;
    for (const char* m : {"-oProxyCommand=touch x", "host name", "a;b", "a|b", "$(id)", "`id`", "a&b", "a,b",
                          "a=b", "a/b", "%41", "h\tx", "user@-oX", "@host", "host@", "a@b@c", "-host", ""})
        EXPECT_FALSE(ServiceState::IsValidMachine(QLatin1String(m))) << m;
    // A letter outside ASCII is refused, even though it fits in Latin-1.
    EXPECT_FALSE(ServiceState::IsValidMachine(QStringLiteral("h\u00f6st")));

    // Service names may carry a unit suffix, an '@' instance or a backslash escape. Empty names, a
    // leading '-', a slash, a '../' path and control characters, DEL included, are refused.
    for (const char* s : {"cron", "cron.service", "getty@tty1.service", "dev-sda.device", "a\\x2db"})
        EXPECT_TRUE(ServiceState::IsValidServiceName(QLatin1String(s))) << s;
    for (const char* s : {"", "-x", "a/b", "../x", "a\tb", "a\nb", "a\x7f"})
        EXPECT_FALSE(ServiceState::IsValidServiceName(QLatin1String(s))) << s;

    // In these cases, names ending in .service, .timer or .socket are kept as they are. Any other
    // name, foo.bar included, gets .service appended, with its case unchanged.
    const std::pair<const char*, const char*> units[] = {
        {"cron", "cron.service"},       {"cron.service", "cron.service"}, {"backup.timer", "backup.timer"},
        {"dbus.socket", "dbus.socket"}, {"foo.bar", "foo.bar.service"},   {"Spooler", "Spooler.service"}};
    for (const auto& [in, out] : units)
        EXPECT_EQ(ServiceState::UnitName(QLatin1String(in)), QLatin1String(out));

    // An empty text, ".", a mixed-case LocalHost and this host's own name all count as local. A
    // loopback address written as numbers does not.
    for (const QString& m :
         {QString(), QStringLiteral("."), QStringLiteral("LocalHost"), QSysInfo::machineHostName()})
        EXPECT_TRUE(ServiceState::IsLocalMachine(m)) << m.toStdString();
    EXPECT_FALSE(ServiceState::IsLocalMachine(QStringLiteral("127.0.0.1")));
}

// One SERVICE system, checked by calling the Service step directly.
class ServiceCheck : public EngineTest {
protected:
    // Row id of the fixture's one SERVICE system; SetUp sets it, and check() writes and reads that
    // row's fields.
    int id = 0;

    // OSInfo must be filled before any step runs, because the step's outcome depends on the
    // platform id (see NoServiceManagerOnTheOldFamily).
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(GetVersionEx(g.OSInfo)); // the start routine fills it so
        id = add(F({{"EntityName", "Svc"}, {"CheckType", 8}}));
        open();
    }

    // What one step leaves behind: the system's CurrentState text and the log lines written during
    // that call, each with its time prefix removed.
    struct Result {
        QString state;
        QStringList lines;
    };

    // The step as the dispatch runs it; the system's state starts at "?" so
    // no result notifies.
    Result check(const QVariant& data) {
        setField(id, QStringLiteral("CheckData"), data);
        setField(id, QStringLiteral("CurrentState"), QStringLiteral("?"));
        // Selecting the row and setting ScanNext with the Service activity is the state
        // ServiceIdle is run from here.
        g.CurrentScanID = qint16(id);
        g.ScanState = ScanNext;
        g.SetProcess(ActivityState::Service);
        // The log keeps earlier lines, so counting first lets only this call's lines be collected.
        const qsizetype before = g.log.lines().size();
        engine->ServiceIdle();
        Result r{field(id, QStringLiteral("CurrentState")).toString(), {}};
        // mid(6) drops the six-character stamp, e.g. "12:34 Unable to access service missing"
        // gives "Unable to access service missing".
        for (const QString& l : g.log.lines().mid(before))
            r.lines << l.mid(6); // without "hh:nn "
        // Every outcome, error lines included, must hand the process state back to Scan.
        EXPECT_EQ(g.ProcessState(), ActivityState::Scan);
        return r;
    }
};

// One row of the table below: the CheckData value, the expected state text and the exact expected
// log lines, in order.
struct Case {
    QVariant data;
    const char* state;
    QStringList lines;
};

// Against an answering manager, running, reloading and a timer unit give Up. stopped, activating,
// deactivating, failed, masked and idle give Down with no line. missing and hidden give the
// "access" line, and sealed gives the "query" line.
TEST_F(ServiceCheck, EveryCaseAgainstAManager) {
    PrivateBus bus(PrivateBus::Manager::Answering, QStringLiteral(FAKE_SYSTEMD));
    // ok() must hold before any check, or every case below would fail for a reason unrelated to
    // the step.
    ASSERT_TRUE(bus.ok());
    const QString host = QSysInfo::machineHostName();
    const QString required =
        QStringLiteral("Invalid service specification, '\\\\machine\\service' required.");
    const QString start = QStringLiteral("--- services names must start with '\\\\'");
    const QString form = QStringLiteral("--- service names should be of the form '\\\\machine\\service'");
    const QString invalid = QStringLiteral("Invalid service specification: ");
    const QString access = QStringLiteral("Unable to access service ");
    const QString query = QStringLiteral("Unable to query service status for ");
    // The text is trimmed first. Null or empty gives only the "required" line. A text not starting
    // with two backslashes gives "invalid" plus the trimmed text and the "start" line. A missing
    // service part gives the machine text, trimmed and without its backslashes, plus the "form"
    // line. Spaces around the machine and service parts are ignored, and the state stays "?" for
    // every malformed text.
    const Case cases[] = {
        {QVariant(), "?", {required}},
        {QStringLiteral(""), "?", {required}},
        {QStringLiteral("   "), "?", {invalid, start}},
        {QStringLiteral(" \\server\\running "), "?", {invalid + "\\server\\running", start}},
        {QStringLiteral("\\\\server"), "?", {invalid + "server", form}},
        {QStringLiteral("  \\\\  server  "), "?", {invalid + "server", form}},
        {QStringLiteral("\\\\\\running"), "Up", {}},
        {QStringLiteral("  \\\\ . \\ running  "), "Up", {}},
        {QStringLiteral("\\\\localhost\\running.service"), "Up", {}},
        {QStringLiteral("\\\\%1\\running").arg(host), "Up", {}},
        {QStringLiteral("\\\\\\reloading"), "Up", {}},
        {QStringLiteral("\\\\\\backup.timer"), "Up", {}},
        {QStringLiteral("\\\\\\stopped"), "Down", {}},
        {QStringLiteral("\\\\\\activating"), "Down", {}},
        {QStringLiteral("\\\\\\deactivating"), "Down", {}},
        {QStringLiteral("\\\\\\failed"), "Down", {}},
        {QStringLiteral("\\\\\\masked"), "Down", {}},
        {QStringLiteral("\\\\\\idle"), "Down", {}}, // known only after LoadUnit
        {QStringLiteral("\\\\\\missing"), "Down", {access + "missing"}},
        {QStringLiteral("\\\\\\hidden"), "Down", {access + "hidden"}},
        {QStringLiteral("\\\\.\\ sealed "), "Down", {query + "sealed"}},
    };
    // check() resets CurrentState to "?" on each call, so no case's state can carry over to the
    // next one.
    for (const Case& c : cases) {
        const Result r = check(c.data);
        EXPECT_EQ(r.state, QLatin1String(c.state)) << c.data.toString().toStdString();
        EXPECT_EQ(r.lines, c.lines) << c.data.toString().toStdString();
    }
}

// With no manager on the bus, the step must fail quickly, well under two seconds. The line names
// the machine as given; here it is empty, so the line ends in "on ".
TEST_F(ServiceCheck, ABusWithoutAManager) {
    PrivateBus bus(PrivateBus::Manager::None, QString());
    ASSERT_TRUE(bus.ok());
    QElapsedTimer t;
    t.start();
    const Result r = check(QStringLiteral("\\\\\\running"));
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(r.state, QStringLiteral("Down"));
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("Unable to access service database on ")});
}

// The manager owns its name and never answers: the whole step ends at the bound.
TEST_F(ServiceCheck, AManagerThatNeverAnswersEndsAtTheBound) {
    PrivateBus bus(PrivateBus::Manager::Silent, QStringLiteral(FAKE_SYSTEMD));
    ASSERT_TRUE(bus.ok());
    QElapsedTimer t;
    t.start();
    const Result r = check(QStringLiteral("\\\\localhost\\running"));
    // The step is expected to run for the whole bound, allowing 100 ms of timer slack below it and
    // a second above it.
    EXPECT_GE(t.elapsed(), ScanEngine::kServiceBoundMs - 100);
    EXPECT_LT(t.elapsed(), ScanEngine::kServiceBoundMs + 1000);
    EXPECT_EQ(r.state, QStringLiteral("Down"));
    // The line repeats the machine text as typed, here localhost.
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("Unable to access service database on localhost")});
}

// The bound covers every call, not only the first: the manager answers, then
// stops answering for one unit.
TEST(ServiceQuery, TheBoundCoversTheWholeQuery) {
    PrivateBus bus(PrivateBus::Manager::Answering, QStringLiteral(FAKE_SYSTEMD));
    ASSERT_TRUE(bus.ok());
    QElapsedTimer t;
    t.start();
    // A 300 ms bound on the "hang" unit must return ManagerUnreachable in under 1500 ms.
    const ServiceState::Status st = ServiceState::Query(QString(), QStringLiteral("hang"), 300);
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_EQ(st.outcome, Outcome::ManagerUnreachable);

    // The same bus still answers a fresh query after the hung one, and running, activeState and
    // subState carry the manager's answer.
    const ServiceState::Status ok = ServiceState::Query(QString(), QStringLiteral("running"), 5000);
    EXPECT_EQ(ok.outcome, Outcome::Answered);
    EXPECT_TRUE(ok.running);
    EXPECT_EQ(ok.activeState, QStringLiteral("active"));
    EXPECT_EQ(ok.subState, QStringLiteral("running"));
}

// A stop signal caught while the manager is still answering (the program
// closes only after the step) interrupts the wait and nothing more: the query
// still gets the manager's answer.
TEST(ServiceQuery, AStopSignalCaughtMeanwhileDoesNotEndIt) {
    PrivateBus bus(PrivateBus::Manager::Answering, QStringLiteral(FAKE_SYSTEMD));
    ASSERT_TRUE(bus.ok());
    // Default dispositions are restored first, so the handler StopSignals installs next is the one
    // SIGTERM reaches.
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        std::signal(s, SIG_DFL);
    StopSignals stop; // the program's handler
    // caught() is a running count, so the test compares against the value read before the signal
    // rather than zero.
    const unsigned before = StopSignals::caught();
    // The signal is aimed at this thread, the one blocked inside Query, 300 ms into a 5000 ms
    // bound.
    const pthread_t querying = ::pthread_self();
    std::thread signaller([querying] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the manager answers after a second
        ::pthread_kill(querying, SIGTERM);
    });
    const ServiceState::Status st = ServiceState::Query(QString(), QStringLiteral("slow"), 5000);
    signaller.join();
    // The signal is caught exactly once, yet Query still returns Answered with running true.
    EXPECT_EQ(StopSignals::caught(), before + 1);
    EXPECT_EQ(st.outcome, Outcome::Answered);
    EXPECT_TRUE(st.running);
}

// Open descriptors and child processes of this process.
int openFds() {
    // Counts the entries of /proc/self/fd. The number is only compared before and after, never
    // against a fixed value.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}
// Joins each thread's /proc children list, trimmed, into one string. Equal strings before and
// after mean no child process was left behind. A task whose file cannot be opened adds nothing.
QString children() {
    QString all;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (f.open(QIODevice::ReadOnly)) all += QString::fromLatin1(f.readAll().trimmed());
    }
    return all;
}

// Every way through a query closes what it opened, a remote that hangs included.
TEST(ServiceQuery, NothingStaysOpen) {
    PrivateBus bus(PrivateBus::Manager::Answering, QStringLiteral(FAKE_SYSTEMD));
    ASSERT_TRUE(bus.ok());
    const QString kids = children();
    const int fds = openFds();
    // Every outcome the answering bus gives, plus an invalid name, is run with a 300 ms bound. The
    // results are ignored here; only what stays open counts.
    for (const char* name : {"running", "stopped", "missing", "hidden", "sealed", "hang", "a/b"})
        ServiceState::Query(QString(), QLatin1String(name), 300);
    {
        // An ssh that sleeps 30 s must be ended by the 300 ms bound. Its FakeSsh object is gone
        // before the final counts are taken.
        FakeSsh ssh(QStringLiteral("exec sleep 30"));
        QElapsedTimer t;
        t.start();
        const ServiceState::Status st =
            ServiceState::Query(QStringLiteral("stuck.invalid"), QStringLiteral("x"), 300);
        EXPECT_LT(t.elapsed(), 2000);
        EXPECT_EQ(st.outcome, Outcome::ManagerUnreachable);
    }
    {
        // The silent bus holds descriptors of its own, so the count is taken after it starts and
        // compared inside its scope.
        PrivateBus silent(PrivateBus::Manager::Silent, QStringLiteral(FAKE_SYSTEMD));
        ASSERT_TRUE(silent.ok());
        const int withSilent = openFds();
        EXPECT_EQ(ServiceState::Query(QString(), QStringLiteral("running"), 300).outcome,
                  Outcome::ManagerUnreachable);
        EXPECT_EQ(openFds(), withSilent);
    }
    // Once every scope has closed, both the descriptor count and the child list must match the
    // first readings.
    EXPECT_EQ(openFds(), fds);
    EXPECT_EQ(children(), kids);
}

// An ssh that does not go on SIGTERM is killed within the bound, not after it.
TEST(ServiceQuery, TheBoundHoldsWhenSshIgnoresTerm) {
    const QString kids = children();
    // The second body ignores TERM, and an ignored signal stays ignored across exec, so sleep
    // cannot be ended by SIGTERM. Both bodies must still end within the 2000 ms bound and leave no
    // child.
    for (const char* body : {"exec sleep 30", "trap '' TERM\nexec sleep 30"}) {
        FakeSsh ssh{QLatin1String(body)};
        QElapsedTimer t;
        t.start();
        const ServiceState::Status st =
            ServiceState::Query(QStringLiteral("stuck.invalid"), QStringLiteral("x"), 2000);
        EXPECT_LE(t.elapsed(), 2000) << body;
        EXPECT_EQ(st.outcome, Outcome::ManagerUnreachable) << body;
        EXPECT_EQ(children(), kids) << body;
    }
}

// The machine is tried before the service: a bad service name on a machine
// out of reach (no bus here, a remote whose ssh fails, a machine text that is
// no host) gives the machine's line; on a manager that answers, the service's.
TEST_F(ServiceCheck, TheMachineIsTriedBeforeTheService) {
    const QString database = QStringLiteral("Unable to access service database on ");
    const QString access = QStringLiteral("Unable to access service ");
    const QString badNames[] = {QString(), QStringLiteral("a/b"), QStringLiteral("-x"),
                                QStringLiteral("a\tb")};
    {
        // A system bus path that does not exist makes local machines unreachable, and an ssh that
        // exits 1 does the same for remote ones.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/telemond-test-bus");
        FakeSsh ssh(QStringLiteral("exit 1"));
        // Each machine text, including empty and one with a space, is paired with each bad name.
        // The line always names the machine, e.g. reach.invalid with a/b gives "...database on
        // reach.invalid".
        for (const QString& machine :
             {QString(), QStringLiteral("."), QStringLiteral("reach.invalid"), QStringLiteral("two words")}) {
            for (const QString& name : badNames) {
                const Result r = check(QStringLiteral("\\\\%1\\%2").arg(machine, name));
                EXPECT_EQ(r.state, QStringLiteral("Down"));
                EXPECT_EQ(r.lines, QStringList{database + machine}) << name.toStdString();
            }
        }
        // A valid name on "." gives the same line, ending in the dot.
        EXPECT_EQ(check(QStringLiteral("\\\\.\\running")).lines, QStringList{database + u'.'});
        // The variable is cleared so it does not outlive this block.
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    PrivateBus bus(PrivateBus::Manager::Answering, QStringLiteral(FAKE_SYSTEMD));
    ASSERT_TRUE(bus.ok());
    // With the manager answering, the same bad names reach the service step and give the "access"
    // line with the name. The empty name gives a line that ends in a space.
    for (const QString& name : badNames) {
        const Result r = check(QStringLiteral("\\\\\\") + name);
        EXPECT_EQ(r.state, QStringLiteral("Down"));
        EXPECT_EQ(r.lines, QStringList{access + name});
    }
}

// No bus or FakeSsh is set up here. A host under the reserved .invalid domain must still end
// within the bound plus a second, as Down with the database line.
TEST_F(ServiceCheck, AMachineThatDoesNotResolve) {
    QElapsedTimer t;
    t.start();
    const Result r = check(QStringLiteral("\\\\nowhere.invalid\\running"));
    EXPECT_LT(t.elapsed(), ScanEngine::kServiceBoundMs + 1000);
    EXPECT_EQ(r.state, QStringLiteral("Down"));
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("Unable to access service database on nowhere.invalid")});
}

// The stand-in ssh leaves a mark when it is run; machine texts that are not
// host names must never get that far.
TEST_F(ServiceCheck, MachineTextsThatAreNotHostsRunNothing) {
    // The script appends its arguments to a file named ran beside itself and exits 1. So a run
    // leaves that file behind, and the check still ends Down.
    FakeSsh ssh(QStringLiteral("echo \"$@\" >> \"$(dirname \"$0\")/ran\"\nexit 1"));
    const QString mark = ssh.file("ran");
    const QString proxyMark = ssh.file("proxy");

    // The texts are an ssh option, the same with a percent-encoded space, two words, a command
    // separator, command substitution, an option after '@' and a comma. Each has a form
    // IsValidMachine refuses in the first test.
    const QString texts[] = {QStringLiteral("-oProxyCommand=touch ") + proxyMark,
                             QStringLiteral("-oProxyCommand=touch%20") + proxyMark,
                             QStringLiteral("two words"),
                             QStringLiteral("a;touch ") + proxyMark,
                             QStringLiteral("$(touch ") + proxyMark + u')',
                             QStringLiteral("user@-oProxyCommand=x"),
                             QStringLiteral("a,argv5=x")};
    for (const QString& machine : texts) {
        const Result r = check(QStringLiteral("\\\\%1\\running").arg(machine));
        EXPECT_EQ(r.state, QStringLiteral("Down"));
        EXPECT_EQ(r.lines, QStringList{QStringLiteral("Unable to access service database on ") + machine});
    }
    // Neither file exists, so the ssh script never ran and no command hidden in a machine text
    // ran.
    EXPECT_FALSE(QFile::exists(mark));
    EXPECT_FALSE(QFile::exists(proxyMark));

    // The stand-in is really the one that would run, and is given the host
    // after "--".
    const Result r = check(QStringLiteral("\\\\monitor@reach.invalid\\running"));
    EXPECT_EQ(r.lines,
              QStringList{QStringLiteral("Unable to access service database on monitor@reach.invalid")});
    QFile ran(mark);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    // -x turns off X11 forwarding, -T asks for no terminal, BatchMode=yes keeps ssh from
    // prompting, and "--" ends the options before user@host and the bridge command.
    EXPECT_EQ(ran.readAll().trimmed(),
              QByteArray("-xT -oBatchMode=yes -- monitor@reach.invalid systemd-stdio-bridge"));
}

// The Windows 95/98 family: one line per run, "?" at every check.
TEST_F(ServiceCheck, NoServiceManagerOnTheOldFamily) {
    // Only the platform id changes after SetUp filled OSInfo, so any difference comes from that id
    // alone.
    g.OSInfo.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    const QString line = QStringLiteral("Service monitoring is unavailable in Windows 95/98");
    EXPECT_EQ(check(QStringLiteral("\\\\\\running")).lines, QStringList{line});
    // A second check writes no line and leaves CurrentState at the "?" that check() set.
    const Result again = check(QStringLiteral("\\\\\\running"));
    EXPECT_EQ(again.state, QStringLiteral("?"));
    EXPECT_TRUE(again.lines.isEmpty());
}

// Through the tick: the pass starts the check, the next tick runs it.
TEST_F(ServiceCheck, APassChecksServiceSystems) {
    PrivateBus bus(PrivateBus::Manager::Answering, QStringLiteral(FAKE_SYSTEMD));
    ASSERT_TRUE(bus.ok());
    setField(id, QStringLiteral("CheckData"), QStringLiteral("\\\\\\running"));
    // A second SERVICE system on a stopped unit shows that one pass checks each such system.
    const int stopped = add(F({{"EntityName", "Stopped"}, {"CheckType", 8}, {"CheckData", "\\\\\\stopped"}}));
    FillEntityGrid(g, view);
    runPass();
    EXPECT_EQ(field(id, QStringLiteral("CurrentState")).toString(), QStringLiteral("Up"));
    EXPECT_EQ(field(stopped, QStringLiteral("CurrentState")).toString(), QStringLiteral("Down"));
    // No "check is available" line is expected, and the scan state after the pass is ScanWaiting.
    EXPECT_EQ(logCount(QStringLiteral("check is available")), 0);
    EXPECT_EQ(g.ScanState, ScanWaiting);
}

} // namespace

namespace {

// Returns true only if the file opened and every byte was written. WriteOnly truncates a file that
// already exists.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Waits up to 20 s and returns only standard output. Callers ignore it, and later ASSERTs on the
// files it should create catch a failed run.
QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    return p.readAllStandardOutput();
}

// The remote end for real: sshd on loopback in a network (and mount) namespace
// of the test's own, key login, and the remote's systemd-stdio-bridge reaching
// the private bus at the system bus's usual place. Only the client side's
// ~/.ssh is replaced, by a wrapper that gives ssh its own configuration.
TEST(ServiceRemote, OverSshToAnotherMachine) {
    SKIP_WITHOUT_NAMESPACES(Namespaces::NetworkAndMount); // for sshd and the bus at its usual place
    // Tools at fixed paths must exist, or the test is skipped rather than failed.
    for (const char* tool : {"/usr/sbin/sshd", "/usr/bin/ssh-keygen", "/usr/bin/ssh"})
        if (!QFile::exists(QLatin1String(tool))) GTEST_SKIP() << tool << " is not installed";
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-stdio-bridge")).isEmpty())
        GTEST_SKIP() << "systemd-stdio-bridge is not installed";

    // The answering bus's socket is bind-mounted by the script as the system bus socket inside the
    // namespace.
    PrivateBus bus(PrivateBus::Manager::Answering, QStringLiteral(FAKE_SYSTEMD));
    ASSERT_TRUE(bus.ok());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
    // An empty text after -N gives keys without a passphrase, which login in batch mode needs.
    for (const char* key : {"host_key", "client_key"})
        run(QStringLiteral("ssh-keygen"),
            {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
             QString(), QStringLiteral("-f"), path(key)});
    QFile hostPub(path("host_key.pub")), clientPub(path("client_key.pub"));
    ASSERT_TRUE(hostPub.open(QIODevice::ReadOnly) && clientPub.open(QIODevice::ReadOnly));
    const QByteArray hostKey = hostPub.readAll().trimmed(), clientKey = clientPub.readAll().trimmed();

    // What an operator sets up: the monitor's key may run the bridge and nothing else.
    ASSERT_TRUE(
        writeFile(path("authorized_keys"), "restrict,command=\"systemd-stdio-bridge\" " + clientKey + '\n'));
    // known_hosts pins the generated host key to loopback, and StrictHostKeyChecking yes makes any
    // other key fail.
    ASSERT_TRUE(writeFile(path("known_hosts"), "127.0.0.1 " + hostKey + '\n'));
    ASSERT_TRUE(writeFile(path("ssh_config"), "Host *\n  IdentityFile " + path("client_key").toUtf8() +
                                                  "\n  UserKnownHostsFile " + path("known_hosts").toUtf8() +
                                                  "\n  GlobalKnownHostsFile /dev/null\n"
                                                  "  StrictHostKeyChecking yes\n"));
    // sshd listens on port 22 of loopback inside the namespace. PidFile none keeps it from writing
    // a pid file, and StrictModes no lets it accept the temporary directory's file modes.
    ASSERT_TRUE(writeFile(path("sshd_config"),
                          "ListenAddress 127.0.0.1:22\nHostKey " + path("host_key").toUtf8() +
                              "\nAuthorizedKeysFile " + path("authorized_keys").toUtf8() +
                              "\nPidFile none\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                              "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"));
    QDir(dir.path()).mkdir(QStringLiteral("bin"));
    // With bin first on PATH, an ssh call reaches this wrapper, which adds -F with the test's own
    // configuration.
    const QString wrapper = path("bin/ssh");
    ASSERT_TRUE(
        writeFile(wrapper, "#!/bin/sh\nexec /usr/bin/ssh -F " + path("ssh_config").toUtf8() + " \"$@\"\n"));
    QFile::setPermissions(wrapper, QFile::permissions(wrapper) | QFileDevice::ExeOwner);

    // Inside the namespaces the script brings up loopback, mounts a tmpfs on /run and bind-mounts
    // the bus socket. It starts sshd and polls its log up to 100 times at 50 ms for "Server
    // listening". It then runs the probe against the listening address and against a second
    // loopback address where nothing listens.
    const QString script = QStringLiteral(
        "ip link set lo up && mount -t tmpfs tmpfs /run && mkdir -p /run/sshd /run/dbus && "
        "touch /run/dbus/system_bus_socket && mount --bind \"$BUS\" /run/dbus/system_bus_socket || exit 1\n"
        "/usr/sbin/sshd -D -f \"$DIR/sshd_config\" -E \"$DIR/sshd.log\" & sshd=$!\n"
        "for i in $(seq 100); do grep -q 'Server listening' \"$DIR/sshd.log\" 2>/dev/null && break; "
        "sleep 0.05; done\n"
        "PATH=\"$DIR/bin:$PATH\" \"$PROBE\" 127.0.0.1 10000 running stopped activating missing sealed\n"
        "PATH=\"$DIR/bin:$PATH\" \"$PROBE\" 127.0.0.2 10000 running\n"
        "kill $sshd; wait $sshd\n");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DIR"), dir.path());
    env.insert(QStringLiteral("BUS"), bus.socketPath());
    env.insert(QStringLiteral("PROBE"), QStringLiteral(SERVICE_PROBE));
    p.setProcessEnvironment(env);
    // -n and -m give new network and mount namespaces. Private propagation keeps the /run mounts
    // from reaching the outer mount namespace.
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("--propagation"),
             QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    // The probe prints one line per unit: outcome, running flag, active state and sub state. The
    // last two are empty without an answer, e.g. missing gives "not-found not-running" followed by
    // two blanks.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QStringList expected{
        QStringLiteral("answered running active running"),
        QStringLiteral("answered not-running inactive dead"),
        QStringLiteral("answered not-running activating start"),
        QStringLiteral("not-found not-running  "),
        QStringLiteral("query-failed not-running  "),
        QStringLiteral("unreachable not-running  "), // nothing listens there
    };
    // Standard error is printed on failure, where the script's own errors and the probe's messages
    // appear.
    EXPECT_EQ(lines, expected) << p.readAllStandardError().toStdString();
}

} // namespace
