// The real program, started as an operator or a desktop session starts it: a
// stop signal closes it as File, Exit does; a display it cannot reach is said
// plainly; settings written by hand survive the first start.
#include "Namespaces.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// A start directory holding the default database, and a settings file of its own.
struct ProgramRun {
    QTemporaryDir dir;
    QProcess proc;

    QString runDir() const { return dir.filePath("run"); }
    QString database() const { return runDir() + "/KelmDB.MDB"; }
    QString ini() const { return dir.filePath("config/Telemond/Telemond.ini"); }

    bool prepare(const QByteArray& iniText) {
        if (!QDir().mkpath(runDir()) || !QDir().mkpath(QFileInfo(ini()).path())) return false;
        if (QProcess::execute(qEnvironmentVariable("TELEMOND_MKDB"), {database()}) != 0) return false;
        if (iniText.isNull()) return true;
        QFile f(ini());
        return f.open(QIODevice::WriteOnly) && f.write(iniText) == iniText.size();
    }
    // Runs in the program's process before it starts (after the signals are reset).
    std::function<void()> beforeStart;

    void start(const QMap<QString, QString>& vars) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (auto it = vars.begin(); it != vars.end(); ++it)
            if (it.value().isNull())
                env.remove(it.key());
            else
                env.insert(it.key(), it.value());
        proc.setProcessEnvironment(env);
        proc.setWorkingDirectory(runDir());
        // Whatever this process was given, the program starts with the usual dispositions.
        proc.setChildProcessModifier([this] {
            for (int s : {SIGTERM, SIGINT, SIGHUP})
                std::signal(s, SIG_DFL);
            if (beforeStart) beforeStart();
        });
        proc.start(QStringLiteral(TELEMOND_BIN), {});
    }
    // Runs the event loop (for a peer in this process) until the program ends.
    bool finish(int ms = 60000) {
        const QDeadlineTimer deadline(ms);
        while (proc.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            proc.waitForFinished(20);
        }
        if (proc.state() == QProcess::NotRunning) return true;
        proc.kill();
        proc.waitForFinished();
        return false;
    }
    QString stored(const char* key) const {
        return QSettings(ini(), QSettings::IniFormat)
            .value(QStringLiteral("Telemond/Settings/") + key)
            .toString();
    }
};

TEST(Program, AStopSignalClosesItAsExitDoes) {
    // Prepared by hand before the first start, with a place no screen shows.
    const QByteArray ini = "[Telemond]\n"
                           "Settings\\MailFrom=ops@example.invalid\n"
                           "Settings\\SmartHost=relay.example.invalid\n"
                           "Settings\\PingTries=3\n"
                           "Settings\\MainLeft=30000\n"
                           "Settings\\MainTop=1000\n";
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signo);
        ProgramRun run;
        ASSERT_TRUE(run.prepare(ini));
        run.start({});
        ASSERT_TRUE(run.proc.waitForStarted());
        // The database is open (with its -wal file) once the main window has
        // loaded behind the splash.
        const QDeadlineTimer deadline(60000);
        while (!QFile::exists(run.database() + "-wal") && run.proc.state() == QProcess::Running &&
               !deadline.hasExpired())
            QThread::msleep(20);
        ASSERT_TRUE(QFile::exists(run.database() + "-wal")) << run.proc.readAllStandardError().toStdString();
        ::kill(pid_t(run.proc.processId()), signo);

        ASSERT_TRUE(run.finish());
        EXPECT_EQ(run.proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.proc.exitCode(), 0) << run.proc.readAllStandardError().toStdString();
        EXPECT_FALSE(QFile::exists(run.database() + "-wal")); // closed
        EXPECT_FALSE(QFile::exists(run.database() + "-shm"));
        // Saved at the close, and what was written by hand is kept.
        EXPECT_EQ(run.stored("FirstRun"), "False");
        EXPECT_EQ(run.stored("DatabaseName"), run.database());
        EXPECT_EQ(run.stored("MailFrom"), "ops@example.invalid");
        EXPECT_EQ(run.stored("SmartHost"), "relay.example.invalid");
        EXPECT_EQ(run.stored("PingTries"), "3");
        EXPECT_LT(run.stored("MainLeft").toDouble(), 30000); // brought back onto the screen
        EXPECT_EQ(
            QSettings(run.ini(), QSettings::IniFormat).value("Telemond 1.0/Settings/Converted").toString(),
            "True");
    }
}

TEST(Program, ADisplayThatCannotBeReachedIsSaidAndEndsWithStatus1) {
    // A loopback port above 6000 that nothing listens on, as display N = port - 6000.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int number = probe.serverPort() - 6000;
    probe.close();
    // An X server that closes every connection at once, as one that refuses this user.
    QTcpServer refusing;
    ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&refusing, &QTcpServer::newConnection, [&refusing] {
        while (QTcpSocket* s = refusing.nextPendingConnection())
            s->abort();
    });
    const QString nowhere = QDir(QDir::tempPath()).filePath("telemond-no-wayland-%1").arg(number);
    const QString noX = "Telemond: cannot open the display \"%1\" (DISPLAY): "
                        "no X server answers there, or it refused the connection.\n";
    const QString hint = "Start it from a terminal in a desktop session.\n";
    struct Case {
        QString display, wayland, says;
    };
    const QString unused = QStringLiteral("127.0.0.1:%1").arg(number);
    const QString refuses = QStringLiteral("127.0.0.1:%1").arg(refusing.serverPort() - 6000);
    const Case cases[] = {
        {unused, QString(), noX.arg(unused) + hint},
        {refuses, QString(), noX.arg(refuses) + hint},
        {"no display", QString(),
         "Telemond: cannot open the display \"no display\" (DISPLAY): that is not a display name.\n" + hint},
        // In a Wayland session Qt tries both: only when neither answers is it said.
        {unused, nowhere,
         noX.arg(unused) + "Telemond: cannot open the Wayland display \"" + nowhere +
             "\" (WAYLAND_DISPLAY): nothing answers at " + nowhere + ".\n" + hint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.toStdString());
        ProgramRun run;
        ASSERT_TRUE(run.prepare(QByteArray()));
        run.start({{"DISPLAY", c.display},
                   {"QT_QPA_PLATFORM", QString()},
                   {"WAYLAND_DISPLAY", c.wayland},
                   {"WAYLAND_SOCKET", QString()},
                   {"XDG_SESSION_TYPE", QString()}});
        ASSERT_TRUE(run.finish());
        const QString err = QString::fromLocal8Bit(run.proc.readAllStandardError());
        EXPECT_EQ(run.proc.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(run.proc.exitCode(), 1);
        EXPECT_EQ(err, c.says);
        EXPECT_FALSE(QFile::exists(run.ini())) << "nothing was started";
    }
}

// An X server on a loopback port that answers the connection setup (one
// screen) and nothing after it: enough for libxcb's connect to succeed, as the
// display check asks. Qt's own connection then waits on it.
struct SetupOnlyX {
    QTcpServer server;
    int connections = 0;
    // In this machine's byte order, the one libxcb asks for.
    static QByteArray setupReply() {
        QByteArray r;
        const auto put = [&r](auto... v) { (r.append(reinterpret_cast<const char*>(&v), sizeof v), ...); };
        const QByteArray vendor = "Test";
        put(quint8(1), quint8(0), quint16(11), quint16(0),
            quint16((32 + vendor.size() + 8 + 48) / 4)); // success, version, the rest in words
        put(quint32(1), quint32(0x200000), quint32(0x1fffff), quint32(0), quint16(vendor.size()),
            quint16(0xffff), quint8(1), quint8(1), quint8(0), quint8(0), quint8(32), quint8(32), quint8(8),
            quint8(255), quint32(0));
        r += vendor;
        put(quint8(24), quint8(32), quint8(32), quint8(0), quint32(0)); // the one pixmap format
        // The screen: root, colormap, pixels, masks, size, maps, visual, backing, depths.
        put(quint32(0x100), quint32(0x101), quint32(0xffffff), quint32(0), quint32(0), quint16(1024),
            quint16(768), quint16(270), quint16(203), quint16(1), quint16(1), quint32(0x102), quint8(0),
            quint8(0), quint8(24), quint8(1));
        put(quint8(24), quint8(0), quint16(0), quint32(0)); // a depth without visuals
        return r;
    }
    // Display N = port - 6000.
    int listen() {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                // As a server does, after the client's setup request: libxcb
                // can lose its own request when the answer comes first.
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (s->property("answered").toBool()) return;
                    s->setProperty("answered", true);
                    s->write(setupReply());
                });
            }
        });
        return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() - 6000 : -1;
    }
};

// A launcher that leaves SIGCHLD ignored (it passes through exec) would have
// the kernel reap the display check's child: the display must still be found.
TEST(Program, StartedWithSigchldIgnoredItFindsTheDisplay) {
    SetupOnlyX x;
    const int number = x.listen();
    ASSERT_GE(number, 0);
    ProgramRun run;
    ASSERT_TRUE(run.prepare(QByteArray()));
    run.beforeStart = [] { std::signal(SIGCHLD, SIG_IGN); };
    run.start({{"DISPLAY", QStringLiteral("127.0.0.1:%1").arg(number)},
               {"QT_QPA_PLATFORM", QString()},
               {"WAYLAND_DISPLAY", QString()},
               {"WAYLAND_SOCKET", QString()},
               {"XDG_SESSION_TYPE", QString()}});
    ASSERT_TRUE(run.proc.waitForStarted());
    // The check's connection, then Qt's own once the check has passed.
    const QDeadlineTimer deadline(60000);
    while (x.connections < 2 && run.proc.state() == QProcess::Running && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        run.proc.waitForFinished(20);
    }
    QCoreApplication::processEvents();
    EXPECT_GE(x.connections, 2);
    EXPECT_EQ(run.proc.state(), QProcess::Running) << run.proc.readAllStandardError().toStdString();
    run.proc.kill();
    run.proc.waitForFinished();
    EXPECT_FALSE(run.proc.readAllStandardError().contains("Telemond:"));
}

// A listener that takes connections (the kernel completes them) and never
// reads or answers: on a loopback TCP port, or at a Unix socket path.
struct SilentListener {
    int fd = -1;
    explicit SilentListener(int domain) : fd(::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~SilentListener() { ::close(fd); }
    Q_DISABLE_COPY_MOVE(SilentListener)
    // Display number of a loopback port above 6000 (port - 6000).
    int tcpDisplay() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return -1;
        return ntohs(a.sin_port) - 6000;
    }
    bool unixAt(const QString& path) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        if (size_t(p.size()) >= sizeof a.sun_path) return false;
        std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
        return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 16) == 0;
    }
};

// A program at a Wayland socket path that reads what it is sent and hangs up:
// no compositor.
struct HangingUp {
    QLocalServer server;
    bool listen(const QString& path) {
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this] {
            while (QLocalSocket* s = server.nextPendingConnection())
                QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
                    s->readAll();
                    s->disconnectFromServer();
                });
        });
        return server.listen(path);
    }
};

// A display that takes the connection and never answers, and a Wayland display
// Qt cannot use, are said within a few seconds and end with status 1, never
// with a wait for ever or Qt's abort. One that can be used is taken instead.
TEST(Program, ADisplayThatDoesNotAnswerOrCannotBeUsedIsSaidWithinSeconds) {
    QTemporaryDir sockets;
    ASSERT_TRUE(sockets.isValid());
    SilentListener silentX(AF_INET), silentWayland(AF_UNIX);
    const int xNumber = silentX.tcpDisplay();
    ASSERT_GE(xNumber, 0);
    const QString silentPath = sockets.filePath("silent"), hangupPath = sockets.filePath("hangup");
    ASSERT_TRUE(silentWayland.unixAt(silentPath));
    HangingUp hangup;
    ASSERT_TRUE(hangup.listen(hangupPath));
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString unused = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort() - 6000);
    probe.close();

    const QString silent = QStringLiteral("127.0.0.1:%1").arg(xNumber);
    const QString noX = "Telemond: cannot open the display \"" + unused +
                        "\" (DISPLAY): no X server answers there, or it refused the connection.\n";
    const auto wayland = [](const QString& path, const QString& why) {
        return "Telemond: cannot open the Wayland display \"" + path + "\" (WAYLAND_DISPLAY): " + why;
    };
    const QString hint = "Start it from a terminal in a desktop session.\n";
    struct Case {
        QString display, wayland, platform, says;
        int status;
    };
    const Case cases[] = {
        {silent, QString(), QString(),
         "Telemond: cannot open the display \"" + silent +
             "\" (DISPLAY): no X server answered there within 5 seconds.\n" + hint,
         1},
        {unused, silentPath, QString(),
         noX +
             wayland(silentPath, "no Wayland compositor answered at " + silentPath + " within 5 seconds.\n") +
             hint,
         1},
        {unused, hangupPath, QString(),
         noX +
             wayland(hangupPath, "what answers at " + hangupPath +
                                     " is no Wayland compositor (it closed the connection).\n") +
             hint,
         1},
        // Without DISPLAY, the Wayland display tried is named first.
        {QString(), hangupPath, QString(),
         wayland(hangupPath, "what answers at " + hangupPath +
                                 " is no Wayland compositor (it closed the connection).\n") +
             "Telemond: no X display either (DISPLAY is not set).\n" + hint,
         1},
        // A platform whose plugin Debian does not ship.
        {unused, hangupPath, "wayland-xcomposite-glx",
         "Telemond: cannot use the Wayland display \"" + hangupPath +
             "\" (WAYLAND_DISPLAY): Qt's platform plugin \"wayland-xcomposite-glx\" is not installed.\n" +
             hint,
         1},
        // Qt would wait on the silent compositor before it tried the next platform.
        {unused, silentPath, "wayland;offscreen",
         wayland(silentPath, "no Wayland compositor answered at " + silentPath +
                                 " within 5 seconds; using the platform \"offscreen\" instead.\n"),
         0},
    };
    // Side by side: each waits its few seconds.
    std::vector<std::unique_ptr<ProgramRun>> runs;
    for (const Case& c : cases) {
        runs.push_back(std::make_unique<ProgramRun>());
        ASSERT_TRUE(runs.back()->prepare(QByteArray()));
        runs.back()->start({{"DISPLAY", c.display},
                            {"QT_QPA_PLATFORM", c.platform},
                            {"WAYLAND_DISPLAY", c.wayland},
                            {"WAYLAND_SOCKET", QString()},
                            {"XDG_RUNTIME_DIR", sockets.path()},
                            {"XDG_SESSION_TYPE", QString()}});
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        ProgramRun& run = *runs[i];
        SCOPED_TRACE(QString(c.display + " " + c.wayland + " " + c.platform).toStdString());
        if (c.status == 0) {
            // Running on the platform taken instead, until it is stopped.
            const QDeadlineTimer deadline(60000);
            while (!QFile::exists(run.database() + "-wal") && run.proc.state() == QProcess::Running &&
                   !deadline.hasExpired())
                run.proc.waitForFinished(20);
            EXPECT_TRUE(QFile::exists(run.database() + "-wal"));
            ::kill(pid_t(run.proc.processId()), SIGTERM);
        }
        ASSERT_TRUE(run.finish());
        const QString err = QString::fromLocal8Bit(run.proc.readAllStandardError());
        EXPECT_EQ(run.proc.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(run.proc.exitCode(), c.status);
        EXPECT_EQ(err, c.says);
    }
}

// Qt's Wayland plugin taken away (a mount namespace in which its folder of
// platform plugins lacks it), with a Wayland socket that answers and no X
// display: said, status 1, never Qt's abort.
TEST(Program, AWaylandSessionWithoutQtsPluginIsSaid) {
    SKIP_WITHOUT_NAMESPACES(Namespaces::Mount);
    const QString platforms = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    if (!QFile::exists(platforms + "/libqwayland-generic.so"))
        GTEST_SKIP() << "Qt's Wayland plugin is not installed here (Debian package qt6-wayland)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString without = dir.filePath("platforms");
    ASSERT_TRUE(QDir().mkpath(without));
    for (const QString& file : QDir(platforms).entryList(QDir::Files))
        if (!file.startsWith("libqwayland")) {
            ASSERT_TRUE(QFile::copy(platforms + "/" + file, without + "/" + file));
        }
    HangingUp compositor;
    ASSERT_TRUE(compositor.listen(dir.filePath("wayland-0")));

    ProgramRun run;
    ASSERT_TRUE(run.prepare(QByteArray()));
    const QByteArray from = QFile::encodeName(without), onto = QFile::encodeName(platforms);
    run.beforeStart = [from, onto] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(from.constData(), onto.constData(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(99);
    };
    run.start({{"DISPLAY", QString()},
               {"QT_QPA_PLATFORM", QString()},
               {"WAYLAND_DISPLAY", "wayland-0"},
               {"WAYLAND_SOCKET", QString()},
               {"XDG_RUNTIME_DIR", dir.path()},
               {"XDG_SESSION_TYPE", "wayland"}});
    ASSERT_TRUE(run.finish());
    const QString err = QString::fromLocal8Bit(run.proc.readAllStandardError());
    EXPECT_EQ(run.proc.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(run.proc.exitCode(), 1);
    EXPECT_EQ(err, "Telemond: cannot use the Wayland display \"wayland-0\" (WAYLAND_DISPLAY): Qt's platform "
                   "plugin \"wayland\" is not installed (Debian package qt6-wayland).\n"
                   "Telemond: no X display either (DISPLAY is not set).\n"
                   "Start it from a terminal in a desktop session.\n");
}

TEST(Program, WithoutAnyDisplayItSaysSo) {
    ProgramRun run;
    ASSERT_TRUE(run.prepare(QByteArray()));
    run.start({{"DISPLAY", QString()},
               {"QT_QPA_PLATFORM", QString()},
               {"WAYLAND_DISPLAY", QString()},
               {"XDG_SESSION_TYPE", QString()}});
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.proc.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(run.proc.readAllStandardError()),
              "Telemond: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
              "Start it from a terminal in a desktop session.\n");
}

} // namespace
