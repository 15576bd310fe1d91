#include "store/WriteWitness.h"

#include <QHashFunctions>
#include <algorithm>
#include <sqlite3.h>

namespace {

// The connection's own handle on its database file: reading through it opens
// no other descriptor of the file, whose closing would drop SQLite's locks.
sqlite3_file* mainFile(sqlite3* db) {
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK) return nullptr;
    return f && f->pMethods ? f : nullptr;
}

constexpr int kChunk = 4096;

// The file's bytes as the file holds them (not as the log has them), a hash
// of each whole chunk; nullopt when they cannot be read.
std::optional<std::vector<quint64>> chunksOf(sqlite3* db) {
    sqlite3_file* f = mainFile(db);
    sqlite3_int64 size = 0;
    if (!f || f->pMethods->xFileSize(f, &size) != SQLITE_OK) return std::nullopt;
    std::vector<quint64> out;
    out.reserve(size_t(size / kChunk));
    QByteArray block(64 * kChunk, '\0');
    for (sqlite3_int64 at = 0; at + kChunk <= size; at += block.size()) {
        const int n = int(std::min<sqlite3_int64>(block.size(), (size - at) / kChunk * kChunk));
        const int rc = f->pMethods->xRead(f, block.data(), n, at);
        // A file cut short meanwhile reads as zeros past its end.
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return std::nullopt;
        for (int i = 0; i < n; i += kChunk)
            out.push_back(quint64(qHashBits(block.constData() + i, kChunk, 0x7e1e)));
    }
    return out;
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
    if (!m_known || !now->unchangedSince(m_stamp)) m_chunks = chunksOf(db).value_or(std::vector<quint64>{});
    m_stamp = *now;
    m_index = m_wal ? indexStamp(db) : QByteArray();
    if (dataVersion) m_dataVersion = *dataVersion;
    m_known = true;
}

void WriteWitness::ownCommit(sqlite3* db, const QByteArray& nativePath, bool checkpointed) {
    if (m_wal && !checkpointed)
        m_index = indexStamp(db);
    else
        account(db, nativePath);
}

bool WriteWitness::writtenByOther(sqlite3* db, const FileStamp& now, qint64 dataVersion) const {
    if (!m_known || !now.sameFile(m_stamp)) return false;
    if (dataVersion != m_dataVersion) return false;       // another connection committed
    if (m_wal && indexStamp(db) != m_index) return false; // or took a checkpoint
    const std::optional<std::vector<quint64>> chunks = chunksOf(db);
    if (!chunks) return false;
    const size_t both = std::min(chunks->size(), m_chunks.size());
    return !std::equal(chunks->begin(), chunks->begin() + ptrdiff_t(both), m_chunks.begin());
}
