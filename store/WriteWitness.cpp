#include "store/WriteWitness.h"

#include <sqlite3.h>

namespace {

// The connection's own handle on its database file: reading through it opens
// no other descriptor of the file, whose closing would drop SQLite's locks.
sqlite3_file* mainFile(sqlite3* db) {
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK) return nullptr;
    return f && f->pMethods ? f : nullptr;
}

// The database header as the file holds it (not as the log has it).
QByteArray headerOf(sqlite3* db) {
    sqlite3_file* f = mainFile(db);
    QByteArray out(100, '\0');
    if (!f) return {};
    const int rc = f->pMethods->xRead(f, out.data(), int(out.size()), 0);
    // A file cut short reads as zeros past its end.
    return rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ ? out : QByteArray();
}

// The parts of the log index shared by every connection that move at each
// commit (its header) and each checkpoint (the frames copied and tried):
// empty when the connection has no log open (a file not in WAL mode), in
// which case asking for the index would make one.
QByteArray indexStamp(sqlite3* db) {
    sqlite3_file* wal = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) != SQLITE_OK || !wal ||
        !wal->pMethods)
        return {};
    sqlite3_file* f = mainFile(db);
    if (!f || f->pMethods->iVersion < 2 || !f->pMethods->xShmMap) return {};
    void volatile* region = nullptr;
    if (f->pMethods->xShmMap(f, 0, 32 * 1024, 0, &region) != SQLITE_OK || !region) return {};
    const auto* p = static_cast<const volatile char*>(region);
    // The index header (48 bytes), then nBackfill at 96 and nBackfillAttempted at 128.
    QByteArray out(56, '\0');
    for (int i = 0; i < 48; ++i)
        out[i] = p[i];
    for (int i = 0; i < 4; ++i) {
        out[48 + i] = p[96 + i];
        out[52 + i] = p[128 + i];
    }
    return out;
}

} // namespace

void WriteWitness::account(sqlite3* db, const QByteArray& nativePath, std::optional<qint64> dataVersion) {
    const std::optional<FileStamp> now = FileStamp::of(nativePath);
    if (!now) return; // the next look says why
    if (!m_known || !now->unchangedSince(m_stamp)) m_header = headerOf(db);
    m_stamp = *now;
    m_index = indexStamp(db);
    if (dataVersion) m_dataVersion = *dataVersion;
    m_known = true;
}

bool WriteWitness::writtenByOther(sqlite3* db, const FileStamp& now, qint64 dataVersion) const {
    if (!m_known || !now.sameFile(m_stamp)) return false;
    if (dataVersion != m_dataVersion) return false; // another connection committed
    if (indexStamp(db) != m_index) return false;    // or took a checkpoint
    const QByteArray header = headerOf(db);
    return !header.isEmpty() && header != m_header;
}
