/*
 * Starts a private dbus-daemon from a configuration written into a temporary directory. The daemon
 * listens on a socket there and allows every user, name and message. The constructor then points
 * DBUS_SYSTEM_BUS_ADDRESS at it for this process. The constructor goes step by step and returns
 * early on any failure, which leaves ok() false. ok() becomes true only when the daemon has
 * printed its address and, if a manager was asked for, the manager has printed "ready". The
 * destructor kills both children and restores or unsets the variable as it found it.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>

// A D-Bus daemon of our own, with its configuration in a temporary directory,
// made the system bus of this process (DBUS_SYSTEM_BUS_ADDRESS) while it
// lives; optionally with the fake service manager on it.
class PrivateBus {
public:
    enum class Manager { None, Answering, Silent };

    explicit PrivateBus(Manager manager, const QString& fakeManager) {
        // Both the value and whether the variable was set are saved, so the destructor can tell an
        // unset variable from an empty one.
        m_oldAddress = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        m_hadAddress = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
        if (!m_dir.isValid()) return;
        const QString conf = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write(
            QByteArray("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n  <listen>unix:path=") +
            QFile::encodeName(m_dir.filePath(QStringLiteral("bus"))) +
            "</listen>\n  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
            "  </policy>\n</busconfig>\n");
        f.close();

        // Sessions of their own: a test may signal its own process group.
        for (QProcess* p : {&m_daemon, &m_manager})
            p->setChildProcessModifier([] { ::setsid(); });
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + conf, QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000)) return;
        // With --print-address=1 the daemon writes its address to stdout. The loop waits up to
        // five seconds per read, until a whole line has arrived or a wait times out.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
        }
        m_address = m_daemon.readLine().trimmed();
        if (m_address.isEmpty()) return;
        // The variable changes only once an address is known. A daemon that printed nothing leaves
        // the environment as it was.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address);

        if (manager != Manager::None) {
            QStringList args;
            if (manager == Manager::Silent) args << QStringLiteral("--silent");
            m_manager.start(fakeManager, args);
            while (!m_manager.canReadLine() && m_manager.waitForReadyRead(5000)) {
            }
            // Anything other than a first line of "ready", including no line within the waits,
            // leaves ok() false.
            if (m_manager.readLine().trimmed() != "ready") return;
        }
        m_ok = true;
    }

    ~PrivateBus() {
        // The manager is stopped before the daemon it is connected to, and children that never
        // started are skipped.
        for (QProcess* p : {&m_manager, &m_daemon}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(5000);
        }
        if (m_hadAddress)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_oldAddress);
        else
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool ok() const { return m_ok; }
    QByteArray address() const { return m_address; }
    QString socketPath() const { return m_dir.filePath(QStringLiteral("bus")); }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_manager;
    QByteArray m_address;
    QByteArray m_oldAddress;
    bool m_hadAddress = false;
    bool m_ok = false;
};
