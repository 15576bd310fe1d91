#include "store/LeftFile.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

std::unique_ptr<LeftFile> LeftFile::finishing(sqlite3* db, LogFiles log) {
    std::unique_ptr<LeftFile> left(new LeftFile(db, std::move(log)));
    if (left->checkpoint(kWaitMs)) return nullptr;
    return left;
}

std::unique_ptr<LeftFile> LeftFile::unusedLog(LogFiles log) {
    std::unique_ptr<LeftFile> left(new LeftFile(nullptr, std::move(log)));
    if (left->settle()) return nullptr;
    return left;
}

LeftFile::~LeftFile() {
    if (m_db) checkpoint(kLastWaitMs);
    // A log that still holds commits stays beside the file's old name:
    // SQLite's close leaves it for the program reading the file.
    if (m_db) sqlite3_close_v2(std::exchange(m_db, nullptr));
}

bool LeftFile::checkpoint(int waitMs) {
    // The checkpoint writes into the file the connection has open, wherever
    // it is now, and empties the log; SQLite's close then finishes the rest.
    sqlite3_busy_timeout(m_db, waitMs);
    const int rc = sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        m_reason = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    sqlite3_close_v2(std::exchange(m_db, nullptr));
    m_reason.clear();
    return true;
}

bool LeftFile::settle() {
    // Tried again at each pass: a reading still going on is not waited for.
    if (m_db) return checkpoint(0);
    if (RemoveLeftLog(m_log)) return true;
    m_reason = QStringLiteral("another program still has it open");
    return false;
}

QString LeftFile::keepsFrom(const QString& path) const {
    // SQLite keeps the log beside the file a link names.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QByteArray name = QFile::encodeName(target.isEmpty() ? path : target);
    if (name != m_log.dbName || !m_log.walInPlace()) return {};
    const QString wal = QFile::decodeName(m_log.walName());
    if (!m_db)
        return QStringLiteral("the log beside it (%1) is the one of the file that was there before, and "
                              "another program still has it open")
            .arg(wal);
    // Even emptied, the log and its index would be shared by two files while
    // this connection still uses them: its checkpoint could take the other's frames.
    return QStringLiteral("the log beside it (%1) still holds what was committed to the file that was there "
                          "before, which another program is reading; the file is loaded once that log has "
                          "gone into that file")
        .arg(wal);
}
