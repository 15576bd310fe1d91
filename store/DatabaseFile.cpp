#include "store/DatabaseFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 nanoseconds(const timespec& t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// SQLite's lock byte in the log index that each connection holds shared while
// it uses the index: eight lock bytes from 120, then this one. SQLite itself
// asks for it when it opens the index, to learn whether it is the first user.
constexpr off_t kIndexInUseByte = 128;

} // namespace

std::optional<FileStamp> FileStamp::of(const QByteArray& nativePath, int* error) {
    struct stat st {};
    if (::stat(nativePath.constData(), &st) != 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    return from(st);
}

FileStamp FileStamp::from(const struct stat& st) {
    FileStamp s;
    s.dev = quint64(st.st_dev);
    s.ino = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.mtimeNs = nanoseconds(st.st_mtim);
    s.ctimeNs = nanoseconds(st.st_ctim);
    s.regular = S_ISREG(st.st_mode);
    s.directory = S_ISDIR(st.st_mode);
    return s;
}

FileLook FileLook::at(const QByteArray& nativePath, const FileStamp& open, std::optional<FileStamp>* seen) {
    FileLook look;
    int error = 0;
    const std::optional<FileStamp> now = FileStamp::of(nativePath, &error);
    if (seen) *seen = now;
    if (!now) {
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
        return QStringLiteral("was removed");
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

bool LogFiles::walInPlace() const {
    if (!wal) return false;
    const std::optional<FileStamp> now = FileStamp::of(walName());
    return now && now->sameFile(*wal);
}

bool RemoveLeftLog(const LogFiles& log) {
    const QByteArray walPath = log.walName();
    const QByteArray shmPath = log.shmName();
    if (!log.walInPlace()) return true; // no log of that file is there
    const int fd = ::open(shmPath.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Every user of a log holds its index open, so nobody uses this one;
        // left there, the next opener of the path would replay it.
        ::unlink(walPath.constData());
        return true;
    }
    struct stat st {};
    bool removed = false;
    if (::fstat(fd, &st) == 0 && log.shm && quint64(st.st_dev) == log.shm->dev &&
        quint64(st.st_ino) == log.shm->ino) {
        // Taken only when no other program uses the index; while it is held, a
        // program that opens the file now waits and then finds neither file.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kIndexInUseByte;
        lock.l_len = 1;
        if (::fcntl(fd, F_SETLK, &lock) == 0) {
            ::unlink(walPath.constData()); // the log first: an index alone is rebuilt, never replayed
            ::unlink(shmPath.constData());
            removed = true;
        }
    }
    ::close(fd); // the lock goes with it
    return removed;
}
