#include "store/WriteWitness.h"

#include <QHashFunctions>
#include <algorithm>
#include <optional>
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
std::optional<std::vector<quint64>> chunksOf(sqlite3_file* f) {
    sqlite3_int64 size = 0;
    if (f->pMethods->xFileSize(f, &size) != SQLITE_OK) return std::nullopt;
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

// SQLite's checkpoint lock, the second of the index's locks: held by every
// checkpoint, in any process, for as long as it writes the file.
constexpr int kCheckpointLock = 1;

class CheckpointLock final {
public:
    explicit CheckpointLock(sqlite3_file* f) : m_f(f) {
        m_held =
            f->pMethods->xShmLock(f, kCheckpointLock, 1, SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE) == SQLITE_OK;
    }
    ~CheckpointLock() {
        if (m_held)
            m_f->pMethods->xShmLock(m_f, kCheckpointLock, 1, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE);
    }
    bool held() const { return m_held; }
    CheckpointLock(const CheckpointLock&) = delete;
    CheckpointLock& operator=(const CheckpointLock&) = delete;

private:
    sqlite3_file* m_f;
    bool m_held = false;
};

} // namespace

bool WriteWitness::writtenByOther(sqlite3* db, const QByteArray& nativePath, const FileStamp& now,
                                  qint64 dataVersion, bool mayRetake) {
    if (!m_wal) return false;
    // Only a connection with its log open has an index: asking for one
    // otherwise (the file taken out of WAL mode since) would make one.
    sqlite3_file* wal = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) != SQLITE_OK || !wal ||
        !wal->pMethods)
        return false;
    sqlite3_file* f = mainFile(db);
    if (!f || f->pMethods->iVersion < 2 || !f->pMethods->xShmMap || !f->pMethods->xShmLock) return false;
    void volatile* region = nullptr;
    if (f->pMethods->xShmMap(f, 0, 32 * 1024, 0, &region) != SQLITE_OK || !region) return false;
    const CheckpointLock lock(f);
    if (!lock.held()) return false; // a checkpoint under way: its marks will show it

    // The index: the salts in its header (at 32), then frames copied (at 96)
    // and frames a checkpoint began to copy (at 128).
    // SQLite keeps them as native 32-bit words.
    const auto* p = static_cast<const volatile quint32*>(region);
    auto word = [p](int at) { return quint32(p[at / 4]); };
    Marks marks;
    marks.salt[0] = word(32);
    marks.salt[1] = word(36);
    marks.backfilled = word(96);
    marks.attempted = word(128);

    if (m_taken && marks == m_marks && dataVersion == m_dataVersion) {
        // Nothing of SQLite's has written the file since its bytes were taken.
        const std::optional<std::vector<quint64>> chunks = chunksOf(f);
        if (!chunks) return false;
        const size_t both = std::min(chunks->size(), m_chunks.size());
        if (!std::equal(chunks->begin(), chunks->begin() + ptrdiff_t(both), m_chunks.begin())) return true;
        // A touch, or a file only cut or grown: SQLite goes on with it as its own.
        m_chunks = *chunks;
        m_stamp = FileStamp::of(nativePath).value_or(now);
        return false;
    }
    m_taken = false;
    m_stamp = now;
    // A checkpoint that stopped part-way (a crash) leaves marks that a later
    // one could repeat after writing: no bytes are known until one ends.
    if (!mayRetake || marks.backfilled != marks.attempted) return false;
    std::optional<std::vector<quint64>> chunks = chunksOf(f);
    if (!chunks) return false;
    m_chunks = std::move(*chunks);
    m_marks = marks;
    m_dataVersion = dataVersion;
    m_stamp = FileStamp::of(nativePath).value_or(now);
    m_taken = true;
    return false;
}
