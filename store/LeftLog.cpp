#include "store/LeftLog.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LeftLog {
namespace {

// SQLite's lock byte in the log index that each connection holds shared while
// it uses the index: eight lock bytes from 120, then this one. SQLite itself
// asks for it when it opens the index, to learn whether it is the first user.
constexpr off_t kIndexInUseByte = 128;

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool lockInUseByte(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kIndexInUseByte;
    lock.l_len = 1;
    return ::fcntl(fd, F_SETLK, &lock) == 0;
}

// Moves the log to a free name of its own; never over another file.
Outcome moveAside(const QByteArray& wal, const QDateTime& now) {
    for (int n = 1; n <= 100; ++n) {
        const QByteArray to = asideName(wal, now, n);
        if (::renameat2(AT_FDCWD, wal.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return {Outcome::State::MovedAside, {}, QFile::decodeName(to)};
        int e = errno;
        if (e == EINVAL || e == ENOSYS) {
            // A file system without the no-replace rename: a link fails on a taken name too.
            if (::link(wal.constData(), to.constData()) == 0) {
                ::unlink(wal.constData()); // the pages stay under the new name
                return {Outcome::State::MovedAside, {}, QFile::decodeName(to)};
            }
            e = errno;
        }
        if (e != EEXIST) return {Outcome::State::Stuck, systemText(e), {}};
    }
    return {Outcome::State::Stuck, systemText(EEXIST), {}};
}

} // namespace

QByteArray asideName(const QByteArray& walName, const QDateTime& now, int n) {
    // Fixed digits, whatever the locale: the name sorts by time.
    QByteArray name = walName + ".left-" + now.toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    if (n > 1) name += '-' + QByteArray::number(n);
    return name;
}

Outcome settle(const LogFiles& log, const QDateTime& now) {
    const QByteArray walName = log.walName();
    const QByteArray shmName = log.shmName();
    const std::optional<FileStamp> wal = FileStamp::of(walName);
    const bool holdsPages = wal && log.wal && wal->sameFile(*log.wal) && wal->size > 0;

    int fd = ::open(shmName.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    bool made = false;
    if (fd < 0 && errno == ENOENT) {
        // Every program that uses a log holds its index open: nobody uses this
        // one. An index made here, and locked, keeps a program that opens the
        // path meanwhile from reading the log until it is moved.
        if (!holdsPages) return {};
        fd = ::open(shmName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        made = fd >= 0;
    }
    if (fd < 0) return {Outcome::State::Unsure, systemText(errno), {}};

    const std::optional<FileStamp> shm = FileStamp::ofOpen(fd);
    const bool indexOurs = shm && log.shm && shm->sameFile(*log.shm);
    if (!lockInUseByte(fd)) {
        const int e = errno;
        ::close(fd);
        if (e != EAGAIN && e != EACCES) return {Outcome::State::Unsure, systemText(e), {}};
        // Held: a program uses that index, and with it the log beside it.
        if (indexOurs || holdsPages) return {Outcome::State::InUse, {}, {}};
        return {}; // the index of another file's log, of no concern here
    }
    Outcome out;
    if (holdsPages) out = moveAside(walName, now);
    // The log first: an index alone is rebuilt from the log, never replayed.
    if (out.state != Outcome::State::Stuck && (indexOurs || holdsPages || made))
        ::unlink(shmName.constData());
    ::close(fd); // the lock goes with it
    return out;
}

QByteArray noteName(const QByteArray& dbName) {
    return dbName + ".telemond-left";
}

QString writeNote(const Note& note) {
    QSaveFile f(QFile::decodeName(noteName(note.log.dbName)));
    if (!f.open(QIODevice::WriteOnly)) return f.errorString();
    QByteArray text =
        "Telemond: the log beside this database path belongs to the file that was at the path before,\n"
        "not to the file there now. Telemond loads nothing at the path while another program uses that\n"
        "log, and moves a log that nobody uses aside (NAME-wal.left-...) before it loads the file.\n";
    text += "path=" + QFile::encodeName(note.path) + '\n';
    text += "file=" + note.file.identity() + '\n';
    if (note.log.wal) text += "wal=" + note.log.wal->identity() + '\n';
    if (note.log.shm) text += "shm=" + note.log.shm->identity() + '\n';
    if (note.contentGone) text += "content=gone\n";
    f.write(text);
    if (!f.commit()) return f.errorString();
    return {};
}

std::optional<Note> readNote(const QByteArray& dbName, QString* why) {
    why->clear();
    QFile f(QFile::decodeName(noteName(dbName)));
    if (!f.open(QIODevice::ReadOnly)) {
        if (f.exists()) *why = f.errorString();
        return std::nullopt;
    }
    Note note;
    note.log.dbName = dbName;
    bool haveFile = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key == "path") {
            note.path = QFile::decodeName(value);
        } else if (key == "file") {
            if (const auto s = FileStamp::fromIdentity(value)) note.file = *s, haveFile = true;
        } else if (key == "wal") {
            note.log.wal = FileStamp::fromIdentity(value);
        } else if (key == "shm") {
            note.log.shm = FileStamp::fromIdentity(value);
        } else if (key == "content") {
            note.contentGone = value.trimmed() == "gone";
        }
    }
    if (!haveFile || (!note.log.wal && !note.log.shm)) {
        *why = QStringLiteral("it does not say which files it is about");
        return std::nullopt;
    }
    return note;
}

void removeNote(const QByteArray& dbName) {
    ::unlink(noteName(dbName).constData());
}

} // namespace LeftLog
