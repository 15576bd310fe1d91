#pragma once

#include "store/DatabaseFile.h"

#include <QByteArray>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_file;

// Tells a copy written over the open database file in place (cp onto it) from
// SQLite's own work, and only where that is certain. In WAL mode the database
// file is written by checkpoints alone; each one holds the log index's
// checkpoint lock while it writes, and moves the index's backfill marks (or
// the log's salts, when the log restarted). So, holding that lock, with the
// marks as they stood when the file's bytes were last taken and no other
// connection's commit since, a change of those bytes was no checkpoint's.
// Whatever is less than certain (the lock busy, a checkpoint left unfinished,
// another connection's commit, a file not in WAL mode) is taken as SQLite's
// work: a copy missed costs less than a committed transaction lost.
// The connection's own commits are followed as they happen: a restart of the
// log by one of them (which writes nothing into the file) keeps the bytes
// known, and its own checkpoint has them taken again at once. After the marks
// moved otherwise, the bytes are taken again only where the caller allows it
// (the start of a pass), so a look costs a stat and, when the file changed, a
// lock and a read of the index, whatever the file's size.
class WriteWitness final {
public:
    // The connection uses a log in WAL mode, whose index can be read. Without
    // one, asking for the index would make one.
    void useLogIndex(bool wal) {
        m_wal = wal;
        m_taken = false;
    }
    // Nothing to look at: the file's stamp is the one last seen, or nothing
    // can be told until the bytes are taken again.
    bool quiet(const FileStamp& now, bool mayRetake) const {
        return !m_wal || (m_taken ? now.unchangedSince(m_stamp) : !mayRetake);
    }
    // The connection has just opened the file (or its log): whatever it
    // holds is SQLite's, and its bytes are taken as they are.
    void start(sqlite3* db, const QByteArray& nativePath, qint64 dataVersion);
    // The file (now, as one stat shows it) was written by another program.
    // dataVersion: the connection's data_version read just now. mayRetake:
    // the file's bytes may be read whole, to know them from now on.
    bool writtenByOther(sqlite3* db, const QByteArray& nativePath, const FileStamp& now, qint64 dataVersion,
                        bool mayRetake);
    // A commit of this connection has just ended (every one passes here, from
    // SQLite's WAL hook); checkpointed: it ran its own checkpoint after it.
    void ownCommit(sqlite3* db, const QByteArray& nativePath, bool checkpointed);

private:
    // What the index says of the log: its header (both copies agree) and the
    // checkpoint's marks.
    struct Index {
        quint32 change = 0;     // moves at each commit and restart
        quint32 frames = 0;     // frames in the log
        quint32 salt[2] = {};   // new at each restart
        quint32 backfilled = 0; // frames copied into the file
        quint32 attempted = 0;  // frames a checkpoint began to copy
        bool sameMarks(const Index& o) const {
            return salt[0] == o.salt[0] && salt[1] == o.salt[1] && backfilled == o.backfilled &&
                   attempted == o.attempted;
        }
    };
    static std::optional<Index> readIndex(sqlite3_file* f);
    // Under the checkpoint lock: the bytes as they are now are SQLite's.
    bool take(sqlite3_file* f, const QByteArray& nativePath, const FileStamp& now, const Index& index,
              qint64 dataVersion);

    bool m_wal = false;
    bool m_taken = false; // the bytes below are the file's as of m_index
    FileStamp m_stamp;
    Index m_index;
    qint64 m_dataVersion = -1;
    std::vector<quint64> m_chunks; // a hash of each whole chunk of the file
};
