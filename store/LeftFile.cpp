#include "store/LeftFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>
#include <sys/stat.h>
#include <utility>

namespace {

// Where a file this process has open is now, found among its descriptors
// (SQLite's among them): a file moved away is still open under its new name.
// Empty when that cannot be told (a file moved over keeps only the links it
// had elsewhere, which the descriptor does not show).
QString placeOf(const FileStamp& file) {
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st {};
        if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const FileStamp s = FileStamp::from(st);
        if (s.dev != file.dev || s.ino != file.ino) continue;
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        if (!target.endsWith(QLatin1String(" (deleted)"))) return QStringLiteral("now at %1").arg(target);
        return st.st_nlink == 0 ? QStringLiteral("no longer at any path") : QString();
    }
    return {};
}

} // namespace

LeftFile::LeftFile(sqlite3* db, LogFiles log, FileStamp file, QString path)
    : m_db(db), m_log(std::move(log)), m_file(file), m_path(std::move(path)) {}

std::unique_ptr<LeftFile> LeftFile::finishing(sqlite3* db, LogFiles log, FileStamp file, QString path,
                                              const QDateTime& now) {
    std::unique_ptr<LeftFile> left(new LeftFile(db, std::move(log), file, std::move(path)));
    left->settle(now, {}, kWaitMs);
    return left;
}

std::unique_ptr<LeftFile> LeftFile::unusedLog(LogFiles log, FileStamp file, QString path,
                                              const QDateTime& now) {
    std::unique_ptr<LeftFile> left(new LeftFile(nullptr, std::move(log), file, std::move(path)));
    left->m_contentGone = true;
    left->settle(now);
    return left;
}

std::unique_ptr<LeftFile> LeftFile::fromNote(const QString& path) {
    // SQLite keeps the log beside the file a link names.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) return nullptr; // nothing at the path to load
    const QByteArray dbName = QFile::encodeName(target);
    QString why;
    if (std::optional<LeftLog::Note> note = LeftLog::readNote(dbName, &why)) {
        std::unique_ptr<LeftFile> left(new LeftFile(nullptr, note->log, note->file, note->path));
        left->m_noted = true;
        left->m_contentGone = note->contentGone;
        return left;
    }
    if (why.isEmpty()) return nullptr;
    // A note that cannot be read: whatever log lies beside the path may be the
    // other file's, and is left alone until it is gone.
    LogFiles log{dbName, FileStamp::of(dbName + "-wal"), std::nullopt};
    if (!log.wal || log.wal->size == 0) return nullptr;
    std::unique_ptr<LeftFile> left(new LeftFile(nullptr, log, FileStamp{}, path));
    left->m_noted = true;
    left->m_unsure = true;
    left->m_reason =
        QStringLiteral("the note %1 that the program left cannot be read (%2): the log beside it "
                       "(%3) may belong to the file that was there before; the file is loaded "
                       "once that log is gone")
            .arg(QFile::decodeName(LeftLog::noteName(dbName)), why, left->logName());
    return left;
}

LeftFile::~LeftFile() {
    if (m_db) checkpoint(kLastWaitMs);
    // A log that still holds commits stays beside the file's old name:
    // SQLite's close leaves it for the program reading the file.
    if (m_db) sqlite3_close_v2(std::exchange(m_db, nullptr));
}

QString LeftFile::logName() const {
    return QFile::decodeName(m_log.walName());
}

bool LeftFile::checkpoint(int waitMs) {
    // The checkpoint writes into the file the connection has open, wherever
    // it is now, and empties the log; SQLite's close then finishes the rest.
    sqlite3_busy_timeout(m_db, waitMs);
    int frames = -1, copied = -1;
    const int rc = sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, &frames, &copied);
    // A log copied whole that another program still reads cannot be emptied:
    // everything is in the file, and only the log itself is still shared.
    if (rc != SQLITE_OK && !(frames >= 0 && copied >= frames)) {
        m_reason = (rc & 0xff) == SQLITE_BUSY
                       ? QStringLiteral("the log beside it (%1) still holds what was committed to the file "
                                        "that was there before, which another program is reading; the file "
                                        "is loaded once that log has gone into that file")
                             .arg(logName())
                       : QStringLiteral("the log beside it (%1) still holds what was committed to the file "
                                        "that was there before, which cannot take it now (%2); the file is "
                                        "loaded once that log has gone into that file")
                             .arg(logName(), QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    sqlite3_close_v2(std::exchange(m_db, nullptr));
    return true;
}

bool LeftFile::watch(const QDateTime& now) {
    if (m_unsure) {
        const std::optional<FileStamp> wal = FileStamp::of(m_log.walName());
        return !(wal && wal->sameFile(*m_log.wal) && wal->size > 0);
    }
    if (!m_log.wal && !m_log.shm) return true; // the file had no log of its own
    const LeftLog::Outcome o = LeftLog::settle(m_log, now);
    switch (o.state) {
    case LeftLog::Outcome::State::Gone:
        return true;
    case LeftLog::Outcome::State::MovedAside:
        m_said = o.aside;
        return true;
    case LeftLog::Outcome::State::InUse:
        m_reason = QStringLiteral("the log beside it (%1) is still used by another program for the file that "
                                  "was there before; the file is loaded once that program lets go of it")
                       .arg(logName());
        break;
    case LeftLog::Outcome::State::Unsure:
        m_reason = QStringLiteral("it cannot be told whether another program still uses the log beside it "
                                  "(%1), which belongs to the file that was there before (%2); the file is "
                                  "loaded once that log is gone")
                       .arg(logName(), o.why);
        break;
    case LeftLog::Outcome::State::Stuck:
        m_reason = QStringLiteral("the log beside it (%1) holds pages of the file that was there before and "
                                  "cannot be moved aside (%2); the file is loaded once that log is gone")
                       .arg(logName(), o.why);
        break;
    }
    return false;
}

void LeftFile::keepNote() {
    if (m_noted || m_unsure || (!m_log.wal && !m_log.shm)) return;
    m_noteError = LeftLog::writeNote({m_path, m_file, m_log, m_contentGone});
    m_noted = m_noteError.isEmpty();
}

bool LeftFile::settle(const QDateTime& now, const std::vector<const LogFiles*>& ownLogs, int waitMs) {
    bool done = false;
    const std::optional<FileStamp> there = FileStamp::of(m_log.dbName);
    if (!m_unsure && !m_contentGone && there && there->sameFile(m_file)) {
        // The very file is back at the path (moved away and back): the log is
        // its own, shared by SQLite between its connections.
        if (m_db) sqlite3_close_v2(std::exchange(m_db, nullptr));
        done = true;
    } else if (std::any_of(ownLogs.begin(), ownLogs.end(),
                           [&](const LogFiles* l) { return l && l->dbName == m_log.dbName; })) {
        // Names this program has open again: probing them would drop its own
        // locks on them. They are looked at once that file is let go of.
        return false;
    } else {
        done = (!m_db || checkpoint(waitMs)) && watch(now);
    }
    m_settled = done;
    if (!done) {
        keepNote();
        return false;
    }
    if (m_noted) LeftLog::removeNote(m_log.dbName);
    m_noted = false;
    return true;
}

QString LeftFile::takeAsideLine() {
    const QString to = takeAside();
    if (to.isEmpty()) return {};
    return QStringLiteral("DB: the log %1 of the file that was at the path before, which no program uses any "
                          "more, is moved aside to %2.")
        .arg(logName(), to);
}

QString LeftFile::keepsFrom(const QString& path) const {
    // SQLite keeps the log beside the file a link names.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QByteArray name = QFile::encodeName(target.isEmpty() ? path : target);
    if (name != m_log.dbName) return {};
    // The very file, moved away and back: its log is its own.
    if (const std::optional<FileStamp> there = FileStamp::of(name);
        !m_contentGone && !m_unsure && there && there->sameFile(m_file))
        return {};
    return m_reason;
}

QString LeftFile::atExit(const QDateTime& now) {
    QString where;
    if (m_db) {
        checkpoint(kLastWaitMs);
        where = placeOf(m_file);
    }
    const bool commits = m_db != nullptr;
    if (m_db) {
        // SQLite's close leaves the log to the program reading the file: it
        // goes into that file when that program ends.
        sqlite3_close_v2(std::exchange(m_db, nullptr));
    } else if (settle(now)) {
        return takeAsideLine();
    }
    keepNote();
    const QString file = where.isEmpty() ? QStringLiteral("the file that was at %1").arg(m_path)
                                         : QStringLiteral("the file that was at %1 (%2)").arg(m_path, where);
    // SQLite's close leaves the log of a file that is no longer at its path:
    // nothing of it goes into that file after the program ends.
    QString line = commits
                       ? QStringLiteral("DB: at exit, what was committed to %1 after another program began "
                                        "reading it is still only in the log %2.")
                             .arg(file, logName())
                       : QStringLiteral("DB: at exit, the log %2 of %1 is still used by another program.")
                             .arg(file, logName());
    if (m_noted)
        line +=
            QStringLiteral(" The file at %1 is not loaded with that log at the next start, which moves it "
                           "aside once no program uses it (%2).")
                .arg(m_path, QFile::decodeName(LeftLog::noteName(m_log.dbName)));
    else
        line +=
            QStringLiteral(" The note that keeps the next start from loading %1 with that log could not be "
                           "written (%2): start the program again only once that log is gone.")
                .arg(m_path, m_noteError);
    return line;
}
