#include "notify/NotifyFiles.h"

#include "store/GlobalVars.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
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

namespace {

// Temporary names tried before giving up: each is random, so a clash is rare.
constexpr int kTemporaryTries = 100;

// Where the file of a path goes: up to its last "/", or the current directory.
QString directoryOf(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// The file system has no hard links (FAT, some FUSE mounts).
bool noHardLinks(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS;
}

// Nor a rename that refuses an existing name.
bool noExclusiveRename(int err) {
    return err == EINVAL || err == EOPNOTSUPP || err == ENOSYS;
}

int linkFile(const char* from, const char* to) {
    const auto& hook = NewQueueFile::testHooks().link;
    return hook ? hook(from, to) : ::link(from, to);
}

int renameNoReplace(const char* from, const char* to) {
    const auto& hook = NewQueueFile::testHooks().renameNoReplace;
    return hook ? hook(from, to) : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

} // namespace

NewQueueFile::TestHooks& NewQueueFile::testHooks() {
    static TestHooks hooks;
    return hooks;
}

NewQueueFile::NewQueueFile(GlobalVars& g, const std::function<QString(qint32)>& pathOf)
    : m_g(g), m_pathOf(pathOf), m_path(pathOf(NextQueueSeq(g))) {
    // Named after the program and its process, so that one left by a crash
    // tells an operator whose it is; ".tmp" is no name the queue or a gateway takes.
    const QString prefix =
        directoryOf(m_path) + QStringLiteral("telemond-writing-%1-").arg(qint64(::getpid()));
    for (int tries = 0; tries < kTemporaryTries; ++tries) {
        const QString name =
            prefix +
            QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0')) +
            QStringLiteral(".tmp");
        const QByteArray native = QFile::encodeName(name);
        // O_EXCL: an existing name (a dangling link included) is never opened.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                m_temporary = name;
                return;
            }
            ::close(fd);
            ::unlink(native.constData());
            m_error = m_file.errorString();
            return;
        }
        const int err = errno;
        if (err != EEXIST) {
            m_error = errnoText(err);
            return;
        }
    }
    m_error = QStringLiteral("every temporary name tried is taken");
}

NewQueueFile::~NewQueueFile() {
    if (!m_file.isOpen()) return;
    m_file.close();
    ::unlink(QFile::encodeName(m_temporary).constData());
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
    if (ok) {
        if (const auto& hook = testHooks().beforeNumbered) hook(m_temporary);
        ok = giveNumber();
    }
    // After a link the temporary name is a second name of the numbered file;
    // after a rename it is gone already.
    if (!m_temporary.isEmpty() && ::unlink(QFile::encodeName(m_temporary).constData()) != 0 &&
        errno != ENOENT && !ok)
        m_leftBehind = m_temporary;
    return ok;
}

void NewQueueFile::sayLeftBehindSpool(GlobalVars& g) const {
    if (!m_leftBehind.isEmpty())
        g.ShowMessage(QStringLiteral("QUEUE Error: unable to remove the temporary spool file ") +
                      m_leftBehind);
}

// Neither call ever replaces an existing name: a number taken meanwhile moves
// the file on to the next.
bool NewQueueFile::giveNumber() {
    const QByteArray from = QFile::encodeName(m_temporary);
    for (int tries = 0; tries < kMaxTries; ++tries) {
        if (tries > 0) m_path = m_pathOf(NextQueueSeq(m_g));
        const QByteArray to = QFile::encodeName(m_path);
        if (linkFile(from.constData(), to.constData()) == 0) return true;
        int err = errno;
        if (noHardLinks(err)) {
            if (renameNoReplace(from.constData(), to.constData()) == 0) {
                m_temporary.clear();
                return true;
            }
            err = errno;
            if (noExclusiveRename(err)) {
                // Writing the numbered file in place would let a reader take it
                // half written: no file rather than a cut-short one, and a line.
                m_error = QStringLiteral(
                    "the file system has neither hard links nor renames that keep an existing file");
                const QString dir = QFileInfo(m_path).absolutePath();
                ReportWriteFailure(m_g, dir, FailureLine(QStringLiteral("files in"), dir, m_error));
                return false;
            }
        }
        if (err != EEXIST) {
            m_error = errnoText(err);
            return false;
        }
    }
    m_error = QStringLiteral("every number tried is taken");
    return false;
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
