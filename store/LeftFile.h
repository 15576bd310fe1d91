#pragma once

#include "store/DatabaseFile.h"

#include <QString>
#include <memory>

struct sqlite3;

// What letting go of a database file leaves behind until it can be settled.
// Either the connection to a file that keeps what was committed to it: its
// log goes into it by a checkpoint, which waits while another program reads
// the file. Or the log of a file that was emptied or written over in place,
// which another program still has open: it is removed once nobody has.
// Until then, a file at the path whose log would be that one is not loaded.
// Nothing here removes a log that holds commits of a file that still exists.
class LeftFile final {
public:
    // Takes the connection over; closes it, as SQLite does, once its log is
    // in its file (or at the end).
    static std::unique_ptr<LeftFile> finishing(sqlite3* db, LogFiles log);
    static std::unique_ptr<LeftFile> unusedLog(LogFiles log);
    ~LeftFile();
    LeftFile(const LeftFile&) = delete;
    LeftFile& operator=(const LeftFile&) = delete;

    // Tries again; true when nothing is left.
    bool settle();
    // Why the file at the path cannot be loaded while this is left: it would
    // be read with this log. Empty when it can.
    QString keepsFrom(const QString& path) const;
    // What keeps it: SQLite's reason for the last checkpoint that did not end.
    const QString& reason() const { return m_reason; }

    // How long the first checkpoint of a file let go of waits for another
    // program's read; later ones, at each pass, do not wait.
    static constexpr int kWaitMs = 1000;
    static constexpr int kLastWaitMs = 5000; // at the end of the run

private:
    LeftFile(sqlite3* db, LogFiles log) : m_db(db), m_log(std::move(log)) {}
    bool checkpoint(int waitMs);

    sqlite3* m_db = nullptr; // null: an unused log to remove
    LogFiles m_log;
    QString m_reason;
};
