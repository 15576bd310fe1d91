// The real program, started as an operator or a desktop session starts it: a
// stop signal closes it as File, Exit does; a display it cannot reach is said
// plainly; settings written by hand survive the first start.
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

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
        proc.setChildProcessModifier([] {
            for (int s : {SIGTERM, SIGINT, SIGHUP})
                std::signal(s, SIG_DFL);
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
