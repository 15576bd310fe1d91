#pragma once

#include "store/DatabaseFile.h"

#include <QByteArray>
#include <optional>
#include <vector>

struct sqlite3;

// Tells a database file written over by another program (a copy put over it
// in place) from one written by SQLite. It keeps what the file looked like when
// every change of it was last accounted for: this connection's own writes and
// the checkpoints they made, other connections' commits (PRAGMA data_version)
// and checkpoints (the shared log index). A change of the file since that none
// of them explains, and that changed the file's header, was not SQLite's.
// Anything less (a touch, a copy with the same header) cannot be told from
// SQLite's own work and is taken as it.
class WriteWitness final {
public:
    // The connection uses a log in WAL mode, whose shared index can be read.
    // Without one, asking for the index would make one.
    void useLogIndex(bool wal) { m_wal = wal; }
    // Whatever was done to the file so far is SQLite's. dataVersion: the
    // connection's data_version read just now; none after the connection's
    // own writes (which do not move it).
    void account(sqlite3* db, const QByteArray& nativePath, std::optional<qint64> dataVersion = std::nullopt);
    // A commit of this connection. In WAL mode only a checkpoint writes the
    // file itself; a commit moves the log index.
    void ownCommit(sqlite3* db, const QByteArray& nativePath, bool checkpointed);
    // The file's stamp is the one last accounted for: nothing to tell.
    bool unchanged(const FileStamp& now) const { return m_known && now.unchangedSince(m_stamp); }
    // The file (now, as one stat shows it) was written by another program.
    // dataVersion: data_version read just now.
    bool writtenByOther(sqlite3* db, const FileStamp& now, qint64 dataVersion) const;

private:
    bool m_known = false;
    bool m_wal = false;
    FileStamp m_stamp;
    std::vector<quint64> m_chunks; // a hash of each whole chunk of the file
    QByteArray m_index;
    qint64 m_dataVersion = -1;
};
