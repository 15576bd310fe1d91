/*
 * Turns one statx(2) or stat(2) of a path or an open descriptor into a FileStamp, and writes a
 * stamp's identity as text and reads it back. FileLook::at judges what a look at the database's
 * path finds against the stamp of the open file, testing the cases in a fixed order.
 * LogFiles::shares compares log files by stamp, not by name.
 */
#include "store/DatabaseFile.h"

#include <QList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Whole seconds are scaled to nanoseconds and the fraction is added: 2 s and 500 ns give
// 2000000500.
qint64 nanoseconds(const timespec& t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 nanoseconds(const statx_timestamp& t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// AT_STATX_SYNC_AS_STAT asks for what stat(2) would give. The birth time is kept only when the
// file system reports it; otherwise it stays 0, which sameFile treats as unknown.
std::optional<FileStamp> fromStatx(int dirFd, const char* path, int flags, int* error) {
    struct statx sx {};
    if (::statx(dirFd, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    FileStamp s;
    // The major number goes in the high 32 bits and the minor in the low, so device 8:1 gives
    // 34359738369. `from` packs the same way, so stamps from either source compare equal.
    s.dev = (quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    s.ino = quint64(sx.stx_ino);
    if (sx.stx_mask & STATX_BTIME) s.btimeNs = nanoseconds(sx.stx_btime);
    s.size = qint64(sx.stx_size);
    s.mtimeNs = nanoseconds(sx.stx_mtime);
    s.ctimeNs = nanoseconds(sx.stx_ctime);
    s.regular = S_ISREG(sx.stx_mode);
    s.directory = S_ISDIR(sx.stx_mode);
    return s;
}

} // namespace

std::optional<FileStamp> FileStamp::of(const QByteArray& nativePath, int* error) {
    return fromStatx(AT_FDCWD, nativePath.constData(), 0, error);
}

std::optional<FileStamp> FileStamp::ofOpen(int fd) {
    // An empty path with AT_EMPTY_PATH makes statx look at fd itself rather than at a name.
    return fromStatx(fd, "", AT_EMPTY_PATH, nullptr);
}

// Holds no birth time: btimeNs stays 0, so sameFile then matches on device and inode alone.
FileStamp FileStamp::from(const struct stat& st) {
    FileStamp s;
    s.dev = (quint64(major(st.st_dev)) << 32) | minor(st.st_dev);
    s.ino = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.mtimeNs = nanoseconds(st.st_mtim);
    s.ctimeNs = nanoseconds(st.st_ctim);
    s.regular = S_ISREG(st.st_mode);
    s.directory = S_ISDIR(st.st_mode);
    return s;
}

QByteArray FileStamp::identity() const {
    return QByteArray::number(dev) + ':' + QByteArray::number(ino) + ':' + QByteArray::number(btimeNs);
}

// Only device, inode and birth come back, so the stamp serves sameFile but not unchangedSince; it
// is marked regular.
std::optional<FileStamp> FileStamp::fromIdentity(const QByteArray& text) {
    const QList<QByteArray> parts = text.trimmed().split(':');
    if (parts.size() != 3) return std::nullopt;
    bool ok[3] = {};
    FileStamp s;
    s.dev = parts[0].toULongLong(&ok[0]);
    s.ino = parts[1].toULongLong(&ok[1]);
    s.btimeNs = parts[2].toLongLong(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2]) return std::nullopt;
    s.regular = true;
    return s;
}

FileLook FileLook::at(const QByteArray& nativePath, const FileStamp& open, std::optional<FileStamp>* seen) {
    FileLook look;
    int error = 0;
    const std::optional<FileStamp> now = FileStamp::of(nativePath, &error);
    if (seen) *seen = now;
    if (!now) {
        // ENOENT means nothing is at the path; any other errno, such as EACCES, is Unreachable and
        // carries its text.
        look.seen = error == ENOENT ? Seen::Gone : Seen::Unreachable;
        look.why = QString::fromLocal8Bit(std::strerror(error));
    } else if (now->directory) {
        look.seen = Seen::Directory;
    } else if (!now->regular) {
        look.seen = Seen::NotAFile;
    } else if (!now->sameFile(open)) {
        look.seen = Seen::Replaced;
    } else if (now->size == 0) {
        look.seen = Seen::Emptied;
    }
    return look;
}

QString FileLook::text() const {
    switch (seen) {
    case Seen::Same:
        return QStringLiteral("is the file that is open");
    case Seen::Gone:
        // Moved away or removed: the program cannot know which.
        return QStringLiteral("is no longer at the path");
    case Seen::Unreachable:
        return QStringLiteral("can no longer be reached (%1)").arg(why);
    case Seen::Directory:
        return QStringLiteral("was replaced by a directory");
    case Seen::NotAFile:
        return QStringLiteral("was replaced by something that is not a file");
    case Seen::Replaced:
        return QStringLiteral("was replaced by another file");
    case Seen::Emptied:
        return QStringLiteral("was emptied (0 bytes)");
    case Seen::WrittenOver:
        return QStringLiteral("was written over in place by another program");
    }
    return {};
}

bool LogFiles::shares(const LogFiles& o) const {
    // A match on either log file is enough. A side whose stamp is missing in either LogFiles
    // counts as no match.
    return (wal && o.wal && wal->sameFile(*o.wal)) || (shm && o.shm && shm->sameFile(*o.shm));
}
