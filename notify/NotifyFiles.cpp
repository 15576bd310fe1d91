#include "notify/NotifyFiles.h"

#include "store/GlobalVars.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>

namespace NotifyFiles {

qint32 NextQueueSeq(GlobalVars& g) {
    g.QueueSeq = g.QueueSeq >= std::numeric_limits<qint32>::max() || g.QueueSeq < 0 ? 1 : g.QueueSeq + 1;
    return g.QueueSeq;
}

QString OneLine(const QString& s) {
    const QChar nul(u'\0');
    if (!s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n')) && !s.contains(nul)) return s;
    QString r = s;
    r.remove(QLatin1Char('\r'));
    r.remove(QLatin1Char('\n'));
    r.remove(nul);
    return r;
}

NewQueueFile::NewQueueFile(GlobalVars& g, const std::function<QString(qint32)>& pathOf) {
    for (int tries = 0; tries < kMaxTries; ++tries) {
        m_path = pathOf(NextQueueSeq(g));
        // O_EXCL: an existing name (a dangling link included) is never opened.
        const int fd =
            ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Locked until written whole: another copy of the program reading
            // the same queue passes over a locked spool file.
            ::flock(fd, LOCK_EX | LOCK_NB);
            if (m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) return;
            ::close(fd);
            ::unlink(QFile::encodeName(m_path).constData());
            m_error = m_file.errorString();
            return;
        }
        const int err = errno;
        if (err != EEXIST) {
            m_error = QString::fromLocal8Bit(std::strerror(err));
            return;
        }
    }
    m_error = QStringLiteral("every number tried is taken");
}

NewQueueFile::~NewQueueFile() {
    if (!m_file.isOpen()) return;
    m_file.close();
    QFile::remove(m_path);
}

bool NewQueueFile::write(const QByteArray& data) {
    if (!m_file.isOpen()) return false;
    bool ok = m_file.write(data) == data.size() && m_file.flush();
    if (!ok) m_error = m_file.errorString();
    m_file.close();
    if (ok && m_file.error() != QFileDevice::NoError) {
        ok = false;
        m_error = m_file.errorString();
    }
    if (!ok) m_leftBehind = !QFile::remove(m_path) && QFile::exists(m_path);
    return ok;
}

void ReportWriteFailure(GlobalVars& g, const QString& path, const QString& line) {
    if (g.WriteFailuresReported.first(path, g.Now())) g.ShowMessage(line);
}

QString FailureLine(const QString& what, const QString& path, const QString& why) {
    return QStringLiteral("Unable to write ") + what +
           (path.isEmpty() ? QString() : QLatin1Char(' ') + path) + QStringLiteral(": ") + why +
           (why.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
}

} // namespace NotifyFiles
