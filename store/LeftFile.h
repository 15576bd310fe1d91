#pragma once

#include "store/DatabaseFile.h"
#include "store/LeftLog.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;

// What letting go of a database file leaves behind until it can be settled,
// and what keeps the file at the path unloaded meanwhile:
// - the connection to a file that keeps what was committed to it, kept while
//   another program's reading stops its log from going into it;
// - then the log itself, while another program still uses it for that file;
// - or the log of a file that was emptied or written over in place, which
//   belongs to no file any more.
// The file at the path is not loaded while a log left beside it belongs to
// another file. A note beside the path carries that across a restart.
class LeftFile final {
public:
    // Takes the connection over; closes it, as SQLite does, once its log is
    // in its file.
    static std::unique_ptr<LeftFile> finishing(sqlite3* db, LogFiles log, FileStamp file, QString path,
                                               const QDateTime& now);
    static std::unique_ptr<LeftFile> unusedLog(LogFiles log, FileStamp file, QString path,
                                               const QDateTime& now);
    // What an earlier run left beside `path` (its note), if anything.
    static std::unique_ptr<LeftFile> fromNote(const QString& path);
    ~LeftFile();
    LeftFile(const LeftFile&) = delete;
    LeftFile& operator=(const LeftFile&) = delete;

    // Tries again, without waiting. ownLogs: the logs of this program's own
    // open files, which are never touched (a file moved away and back is the
    // one open again). True when nothing is left.
    // waitMs: how long another program's reading is waited for.
    bool settle(const QDateTime& now, const std::vector<const LogFiles*>& ownLogs = {}, int waitMs = 0);
    // Where settling moved a log that nobody used (said once), or empty.
    QString takeAside() { return std::exchange(m_said, QString()); }
    // The same as the message log says it, or empty.
    QString takeAsideLine();
    // Nothing is left since the last settle.
    bool settled() const { return m_settled; }
    // The log still holds what was committed to the file, not yet in it.
    bool holdsCommits() const { return m_db != nullptr; }
    const QByteArray& dbName() const { return m_log.dbName; }
    // Why the file at the path cannot be loaded while this is left: it would
    // be read with this log. Empty when it can.
    QString keepsFrom(const QString& path) const;
    // At the end of the run: a last wait for another program's reading; what
    // is still left, as the message log says it (empty when nothing is).
    QString atExit(const QDateTime& now);

    // How long the first checkpoint of a file let go of waits for another
    // program's read; later ones, at each pass, do not wait.
    static constexpr int kWaitMs = 1000;
    static constexpr int kLastWaitMs = 5000; // at the end of the run

private:
    LeftFile(sqlite3* db, LogFiles log, FileStamp file, QString path);
    // The connection's log into its file, then SQLite's close. False while
    // another program's reading keeps some of it out.
    bool checkpoint(int waitMs);
    bool watch(const QDateTime& now);
    void keepNote();
    QString logName() const;

    sqlite3* m_db = nullptr; // null once closed
    LogFiles m_log;
    FileStamp m_file;
    QString m_path;
    QString m_reason; // why it is still left, as the load's line ends
    QString m_said;
    QString m_noteError;
    bool m_noted = false;
    bool m_settled = false;
    bool m_contentGone = false; // emptied or written over: the file at the path never owns the log
    bool m_unsure = false;      // from a note that cannot be read: the log is waited out, never moved
};
