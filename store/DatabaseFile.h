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
    qint64 btimeNs = 0; // birth, where the file system keeps it: an inode number can be used again
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    bool regular = false;
    bool directory = false;

    bool sameFile(const FileStamp& o) const {
        return dev == o.dev && ino == o.ino && (btimeNs == 0 || o.btimeNs == 0 || btimeNs == o.btimeNs);
    }
    // The same file, not written since: a copy over it changes its times even
    // when it keeps its size (and its change time cannot be set back).
    bool unchangedSince(const FileStamp& o) const {
        return sameFile(o) && size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs;
    }

    // nullopt when the path cannot be looked at; error then holds errno.
    static std::optional<FileStamp> of(const QByteArray& nativePath, int* error = nullptr);
    // The same for a file open at fd.
    static std::optional<FileStamp> ofOpen(int fd);
    // What a stat(2) already made says (no birth time).
    static FileStamp from(const struct stat& st);
    // "dev:ino:birth", and back (nullopt for text that is not one).
    QByteArray identity() const;
    static std::optional<FileStamp> fromIdentity(const QByteArray& text);
};

// What one look at the database's path finds, against the file that is open.
struct FileLook {
    enum class Seen { Same, Gone, Unreachable, Directory, NotAFile, Replaced, Emptied, WrittenOver };
    Seen seen = Seen::Same;
    QString why; // the file system's words, when the path cannot be looked at

    bool changed() const { return seen != Seen::Same; }
    // The file that is open holds no longer what SQLite wrote into it, so its
    // log belongs to no file: nothing of the log may go into it.
    bool contentGone() const { return seen == Seen::Emptied || seen == Seen::WrittenOver; }
    // What was seen, as the message log says it: "was replaced by another file", ...
    QString text() const;
    // now: what the stat showed, when it could look.
    static FileLook at(const QByteArray& nativePath, const FileStamp& open,
                       std::optional<FileStamp>* now = nullptr);
};

// The write-ahead log and its index that a connection uses: beside the file
// name SQLite resolved (links followed), as they were once SQLite had them open.
struct LogFiles {
    QByteArray dbName; // SQLite's name of the database file
    std::optional<FileStamp> wal;
    std::optional<FileStamp> shm;

    QByteArray walName() const { return dbName + "-wal"; }
    QByteArray shmName() const { return dbName + "-shm"; }
    // Either file of the two is the one `o` names (by identity, not by name).
    bool shares(const LogFiles& o) const;
};
