#include "store/WriteWitness.h"

#include <QHashFunctions>
#include <algorithm>
#include <sqlite3.h>

namespace {

// The connection's own handle on its database file: reading through it opens
// no other descriptor of the file, whose closing would drop SQLite's locks.
// Null when the connection has no log open: asking for its index would make one.
sqlite3_file* mainFileWithIndex(sqlite3* db) {
    sqlite3_file* wal = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) != SQLITE_OK || !wal ||
        !wal->pMethods)
        return nullptr;
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        return nullptr;
    if (f->pMethods->iVersion < 2 || !f->pMethods->xShmMap || !f->pMethods->xShmLock) return nullptr;
    return f;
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
// checkpoint, in any process, for as long as it writes the file. Not waited for.
class CheckpointLock final {
public:
    explicit CheckpointLock(sqlite3_file* f) : m_f(f) {
        m_held = f->pMethods->xShmLock(f, 1, 1, SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE) == SQLITE_OK;
    }
    ~CheckpointLock() {
        if (m_held) m_f->pMethods->xShmLock(m_f, 1, 1, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE);
    }
    bool held() const { return m_held; }
    CheckpointLock(const CheckpointLock&) = delete;
    CheckpointLock& operator=(const CheckpointLock&) = delete;

private:
    sqlite3_file* m_f;
    bool m_held = false;
};

} // namespace

std::optional<WriteWitness::Index> WriteWitness::readIndex(sqlite3_file* f) {
    void volatile* region = nullptr;
    if (f->pMethods->xShmMap(f, 0, 32 * 1024, 0, &region) != SQLITE_OK || !region) return std::nullopt;
    // SQLite keeps them as native 32-bit words: two copies of the 48-byte
    // header, which agree unless a commit is writing them, then the marks.
    const auto* w = static_cast<const volatile quint32*>(region);
    for (int i = 0; i < 12; ++i)
        if (w[i] != w[12 + i]) return std::nullopt;
    Index x;
    x.change = w[2];
    x.frames = w[4];
    x.salt[0] = w[8];
    x.salt[1] = w[9];
    x.backfilled = w[24];
    x.attempted = w[32];
    return x;
}

bool WriteWitness::take(sqlite3_file* f, const QByteArray& nativePath, const FileStamp& now,
                        const Index& index, qint64 dataVersion) {
    m_taken = false;
    // A checkpoint that stopped part-way (a crash) leaves marks that a later
    // one could repeat after writing: no bytes are known until one ends.
    if (index.backfilled != index.attempted) return false;
    std::optional<std::vector<quint64>> chunks = chunksOf(f);
    if (!chunks) return false;
    m_chunks = std::move(*chunks);
    m_index = index;
    m_dataVersion = dataVersion;
    m_stamp = FileStamp::of(nativePath).value_or(now);
    m_taken = true;
    return true;
}

void WriteWitness::start(sqlite3* db, const QByteArray& nativePath, qint64 dataVersion) {
    m_taken = false;
    sqlite3_file* f = m_wal ? mainFileWithIndex(db) : nullptr;
    const std::optional<FileStamp> now = FileStamp::of(nativePath);
    if (!f || !now) return;
    const CheckpointLock lock(f);
    if (const std::optional<Index> index = lock.held() ? readIndex(f) : std::nullopt)
        take(f, nativePath, *now, *index, dataVersion);
}

bool WriteWitness::writtenByOther(sqlite3* db, const QByteArray& nativePath, const FileStamp& now,
                                  qint64 dataVersion, bool mayRetake) {
    if (!m_wal) return false;
    sqlite3_file* f = mainFileWithIndex(db);
    if (!f) return false;
    const CheckpointLock lock(f);
    if (!lock.held()) return false; // a checkpoint under way: its marks will show it
    const std::optional<Index> index = readIndex(f);
    if (!index) return false; // a commit under way: looked at again next time

    if (m_taken && index->sameMarks(m_index) && dataVersion == m_dataVersion) {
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
    if (mayRetake) take(f, nativePath, now, *index, dataVersion);
    return false;
}

void WriteWitness::ownCommit(sqlite3* db, const QByteArray& nativePath, bool checkpointed) {
    if (!m_wal || (!m_taken && !checkpointed)) return;
    sqlite3_file* f = mainFileWithIndex(db);
    if (!f) return;
    const CheckpointLock lock(f);
    const std::optional<Index> index = lock.held() ? readIndex(f) : std::nullopt;
    if (!index) {
        m_taken = false;
        return;
    }
    if (checkpointed) {
        // This connection has just written the file: its bytes are SQLite's.
        if (const std::optional<FileStamp> now = FileStamp::of(nativePath))
            take(f, nativePath, *now, *index, m_dataVersion);
        return;
    }
    // The same log and marks: no checkpoint has written the file since.
    // Or the commit started the log afresh (new salts), which writes nothing
    // into the file: every frame was in the file when the last commit ended
    // (nothing left to copy), and nothing but this commit and the restart it
    // may have made moved the index since.
    const quint32 moves = index->change - m_index.change;
    const bool restartOnly = index->backfilled == 0 && index->attempted == 0 &&
                             m_index.frames == m_index.backfilled && (moves == 1 || moves == 2);
    if (index->sameMarks(m_index) || restartOnly)
        m_index = *index;
    else
        m_taken = false;
}
