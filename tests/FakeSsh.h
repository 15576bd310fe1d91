/*
 * Writes a shell script named ssh into a temporary directory and puts that directory at the front
 * of PATH, so programs started while the object lives find it first; the destructor restores the
 * old PATH.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A stand-in ssh first on PATH while it lives; its script body follows "#!/bin/sh".
class FakeSsh {
public:
    explicit FakeSsh(const QString& body) {
        QFile ssh(m_dir.filePath(QStringLiteral("ssh")));
        if (ssh.open(QIODevice::WriteOnly)) {
            ssh.write("#!/bin/sh\n" + body.toUtf8() + '\n');
            // The owner must be able to run the script for the PATH lookup to use it.
            ssh.setPermissions(ssh.permissions() | QFileDevice::ExeOwner);
        }
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath);
    }
    ~FakeSsh() { qputenv("PATH", m_oldPath); }
    FakeSsh(const FakeSsh&) = delete;
    FakeSsh& operator=(const FakeSsh&) = delete;
    QString file(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
