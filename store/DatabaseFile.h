#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct stat;

// A path as the file system shows it: which file is there (device and inode),
// its size, and when its contents or its inode last changed. One stat(2).
struct FileStamp {
    quint64 dev = 0;
    quint64 ino = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    bool regular = false;
    bool directory = false;

    bool sameFile(const FileStamp& o) const { return dev == o.dev && ino == o.ino; }
    // The same file, not written since: a copy over it changes its times even
    // when it keeps its size (and its change time cannot be set back).
    bool unchangedSince(const FileStamp& o) const {
        return sameFile(o) && size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs;
    }

    // nullopt when the path cannot be looked at; error then holds errno.
    static std::optional<FileStamp> of(const QByteArray& nativePath, int* error = nullptr);
    // What a stat(2) already made says.
    static FileStamp from(const struct stat& st);
};

// What one look at the database's path finds, against the file that is open.
struct FileLook {
    enum class Seen { Same, Gone, Unreachable, Directory, NotAFile, Replaced, Emptied };
    Seen seen = Seen::Same;
    QString why; // the file system's words, when the path cannot be looked at

    bool changed() const { return seen != Seen::Same; }
    // What was seen, as the message log says it: "was replaced by another file", ...
    QString text() const;
    static FileLook at(const QByteArray& nativePath, const FileStamp& open);
};

// The write-ahead log and its index beside a database file, as a connection
// opened them.
struct LogFiles {
    std::optional<FileStamp> wal;
    std::optional<FileStamp> shm;
};

// After a connection let go of its file without a checkpoint: removes the log
// and its index beside the path when they are still the ones that connection
// opened and no other program has them open, so that no file later put at the
// path is read with the old file's log. False when the log stays because
// another program has it open. (SQLite itself leaves the log of a file that
// was moved or removed beside the path when it closes.)
bool RemoveLeftLog(const QByteArray& nativeDbPath, const LogFiles& log);
