#pragma once

#include "store/DatabaseFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// The write-ahead log and index that a database file let go of leaves beside
// its path. Another program may still use them for that file, and the file
// loaded at the path next must never share them: SQLite would read that file
// with them, and each program's checkpoint would copy the other file's pages
// into its own. Nothing here deletes a log: one that no program uses and that
// still holds pages is moved aside under a name of its own, so that a wrong
// judgement costs nothing that cannot be put back.
namespace LeftLog {

struct Outcome {
    enum class State {
        Gone,       // nothing of that log is beside the path any more
        MovedAside, // it held pages and nobody used it: moved to `aside`
        InUse,      // another program has it open
        Unsure,     // it cannot be told whether another program uses it (`why`)
        Stuck,      // nobody uses it, but it cannot be moved aside (`why`)
    };
    State state = State::Gone;
    QString why;
    QString aside;
    bool done() const { return state == State::Gone || state == State::MovedAside; }
};

// Looks at what lies beside `log.dbName` of the log `log` names (by identity):
// while another program holds its index (SQLite's in-use lock), it stays;
// otherwise a log that holds pages is moved aside, and the index is removed,
// both under that lock, so that no program opens them meanwhile. The caller
// makes sure that no connection of this process has the index open: closing
// the descriptor this opens drops every POSIX lock of the process on it.
Outcome settle(const LogFiles& log, const QDateTime& now);

// "KelmDB.MDB-wal.left-20261215-213000"; the n-th try adds "-n".
QByteArray asideName(const QByteArray& walName, const QDateTime& now, int n = 1);

// The program's own note beside the path, for the next start: the log there
// belongs to another file than the one at the path.
struct Note {
    QString path;             // DatabaseName when the file was let go of
    FileStamp file;           // that file
    LogFiles log;             // its log, by identity
    bool contentGone = false; // the file was emptied or written over: the log is no file's
};
QByteArray noteName(const QByteArray& dbName);
// Empty on success, else the file system's words.
QString writeNote(const Note& note);
// nullopt with `why` set when there is a note that cannot be read; nullopt
// with `why` empty when there is none.
std::optional<Note> readNote(const QByteArray& dbName, QString* why);
void removeNote(const QByteArray& dbName);

} // namespace LeftLog
