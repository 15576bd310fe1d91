/*
 * Runs a real smbd inside a private network namespace of the calling thread. The constructor
 * checks that the namespace can be made and that smbd exists. It then enters a new network
 * namespace: loopback up, a route that swallows one address, and a listener that never answers.
 * After that it writes the directory tree and smb.conf, starts smbd and polls until port 445
 * accepts. Any failing step sets the skip reason and ends construction. The destructor stops smbd,
 * closes the listener and moves the thread back to the saved namespace.
 */
#include "SmbServer.h"
#include "Namespaces.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kSmbd = "/usr/sbin/smbd";

// A plain blocking connect used as a readiness probe. The socket is closed at once, whether the
// connect succeeded or not.
bool connectsTo(const char* address, int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Reads the flags of lo and writes them back with UP and RUNNING added, because lo starts down in
// a new network namespace.
bool loopbackUp() {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    ifreq r{};
    // Copies at most IFNAMSIZ-1 bytes into the zeroed struct, so the name stays NUL-terminated.
    std::strncpy(r.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &r) == 0;
    r.ifr_flags |= IFF_UP | IFF_RUNNING;
    ok = ok && ::ioctl(s, SIOCSIFFLAGS, &r) == 0;
    ::close(s);
    return ok;
}

} // namespace

SmbServer::SmbServer() {
    // A network namespace of its own, for port 445.
    m_skipReason = NamespacesMissing(Namespaces::Network);
    if (!m_skipReason.isEmpty()) return;
    if (!QFile::exists(QLatin1String(kSmbd))) {
        m_skipReason = QStringLiteral("smbd is not installed (Debian package samba)");
        return;
    }
    if (!enterNamespace()) {
        m_skipReason = QStringLiteral("could not set up a network namespace");
        return;
    }
    // smbd serves the share as the guest account, which must reach it.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    const QDir root(m_dir.path());
    // These are the directories that smb.conf names, created before smbd reads the configuration.
    for (const char* d : {"share", "state", "lock", "cache", "pid", "private", "ncalrpc", "log"})
        root.mkpath(QLatin1String(d));
    ::chmod(QFile::encodeName(shareDir()).constData(), 0755);

    QFile conf(root.filePath(QStringLiteral("smb.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral(R"([global]
  workgroup = TESTGROUP
  netbios name = TESTSERVER
  server role = standalone server
  security = user
  map to guest = Bad User
  guest account = nobody
  interfaces = lo
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  usershare path =
  state directory = %1/state
  lock directory = %1/lock
  cache directory = %1/cache
  pid directory = %1/pid
  private dir = %1/private
  ncalrpc dir = %1/ncalrpc
  passdb backend = tdbsam:%1/private/passdb.tdb
  log file = %1/log/smbd.log
  log level = 0
[share]
  path = %1/share
  guest ok = yes
  read only = yes
)")
                   .arg(m_dir.path())
                   .toUtf8());
    conf.close();
    if (!start())
        m_skipReason = QStringLiteral("smbd did not start; see ") + root.filePath(QStringLiteral("log"));
}

SmbServer::~SmbServer() {
    // smbd is stopped before the thread leaves the namespace that it serves in.
    stop();
    if (m_silentListener >= 0) ::close(m_silentListener);
    leaveNamespace();
}

QString SmbServer::shareDir() const {
    return QDir(m_dir.path()).filePath(QStringLiteral("share"));
}

void SmbServer::writeFile(const QString& relPath, const QByteArray& content) const {
    QFile f(QDir(shareDir()).filePath(relPath));
    f.open(QIODevice::WriteOnly);
    f.write(content);
    f.close();
    // Permissions are set after closing: owner read-write, and read for group and others.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

void SmbServer::makeDir(const QString& relPath) const {
    const QString path = QDir(shareDir()).filePath(relPath);
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0755);
}

bool SmbServer::enterNamespace() {
    // A handle on this thread's current namespace is kept, because setns needs it to return there.
    // thread-self is used because unshare changes only the calling thread.
    m_oldNamespace = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_oldNamespace < 0) return false;
    if (::unshare(CLONE_NEWNET) != 0) {
        ::close(m_oldNamespace);
        m_oldNamespace = -1;
        return false;
    }
    // From here on a failure leaves the thread in the new namespace, but m_oldNamespace stays set,
    // so leaveNamespace in the destructor still switches back.
    if (!loopbackUp()) return false;
    // Packets to the dropping address loop back, are not for this host and
    // are not forwarded: they vanish without an answer.
    if (!run(QStringLiteral("ip"),
             {QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("192.0.2.0/24"),
              QStringLiteral("dev"), QStringLiteral("lo")}))
        return false;
    // A listener that never accepts: the kernel completes the connection,
    // nobody answers.
    m_silentListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(445);
    ::inet_pton(AF_INET, kSilentAddress, &a.sin_addr);
    // Short-circuits: a failed socket() skips bind and listen. The listener is never accepted on,
    // so up to the backlog of 64 connections complete and then wait.
    return m_silentListener >= 0 &&
           ::bind(m_silentListener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
           ::listen(m_silentListener, 64) == 0;
}

void SmbServer::leaveNamespace() {
    if (m_oldNamespace < 0) return;
    ::setns(m_oldNamespace, CLONE_NEWNET);
    ::close(m_oldNamespace);
    m_oldNamespace = -1;
}

bool SmbServer::run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // Gives up after ten seconds. A program that cannot start also yields false, because
    // waitForFinished fails.
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool SmbServer::start() {
    // Started from this thread, so it runs in this thread's namespace.
    m_smbd.setProcessChannelMode(QProcess::MergedChannels);
    m_smbd.setStandardOutputFile(QDir(m_dir.path()).filePath(QStringLiteral("log/smbd.out")),
                                 QIODevice::Append);
    // Its own process group: smbd signals its whole group when it stops.
    m_smbd.start(QLatin1String(kSmbd),
                 {QStringLiteral("--foreground"), QStringLiteral("--debug-stdout"), QStringLiteral("-s"),
                  QDir(m_dir.path()).filePath(QStringLiteral("smb.conf"))});
    if (!m_smbd.waitForStarted(5000)) return false;
    // Polls every 20 ms for up to 15 s. If smbd exits early, the wait ends at once instead of
    // running out the deadline.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (connectsTo("127.0.0.1", 445)) return true;
        if (m_smbd.state() != QProcess::Running) return false;
        QThread::msleep(20);
    }
    return false;
}

void SmbServer::stop() {
    if (m_smbd.state() == QProcess::NotRunning) return;
    m_smbd.terminate();
    // terminate asks first. kill is used only if smbd has not ended within five seconds.
    if (!m_smbd.waitForFinished(5000)) {
        m_smbd.kill();
        m_smbd.waitForFinished(5000);
    }
}

bool SmbServer::restart() {
    stop();
    return start();
}

SmbFileHolder::SmbFileHolder(const QString& relPath) {
    m_proc.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(TELEMOND_TESTS_DIR "/smb_holder.py"), QStringLiteral("127.0.0.1"),
                  QStringLiteral("share"), relPath});
    if (!m_proc.waitForStarted(5000)) {
        m_failure = QStringLiteral("python3 did not start");
        return;
    }
    // The loop ends when a full line is ready or the helper has exited.
    while (!m_proc.canReadLine() && m_proc.state() == QProcess::Running)
        m_proc.waitForReadyRead(15000);
    const QString line = QString::fromUtf8(m_proc.readLine()).trimmed();
    m_held = line == QLatin1String("held");
    if (!m_held) m_failure = line + QString::fromUtf8(m_proc.readAllStandardError());
}

SmbFileHolder::~SmbFileHolder() {
    // Closing the helper's stdin comes first. A helper still running after five seconds is killed.
    m_proc.closeWriteChannel();
    if (!m_proc.waitForFinished(5000)) m_proc.kill();
    m_proc.waitForFinished(5000);
}
