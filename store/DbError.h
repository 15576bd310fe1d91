#pragma once

#include <QString>
#include <stdexcept>

// Every failure of the database layer: the caller catches it where the program
// expects a failure (a walk past the end, a missing table, a bad value).
class DbError : public std::runtime_error {
public:
    // sqliteCode: SQLite's result code when SQLite failed; 0 for the layer's
    // own failures (no current record, a value that does not fit, ...).
    explicit DbError(const QString& message, int sqliteCode = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(sqliteCode) {}
    const QString& message() const { return m_message; }
    int sqliteCode() const { return m_code; }
    // What failed, in fewer words where the message also says what follows
    // for the one who asked (the engine's line then says it its own way).
    const QString& brief() const { return m_brief.isEmpty() ? m_message : m_brief; }
    DbError& withBrief(const QString& brief) {
        m_brief = brief;
        return *this;
    }
    // The file or the engine failed (damaged, unreadable, full, locked), not
    // one record or value: it hits every record alike.
    bool fileFault() const;
    // The file takes no writes (a full disk, a read-only file or mount, a
    // failing write): no record can be stored while it lasts.
    bool writesRefused() const;
    bool diskFull() const;
    // Another program holds a lock on the file (a write transaction).
    bool locked() const;
    // The file at the path is no longer the one open: nothing is stored
    // until the file there is loaded.
    bool fileChanged() const;

private:
    QString m_message;
    QString m_brief;
    int m_code = 0;
};

// The text of any failure: a database error's own message, otherwise what the
// exception says.
inline QString ErrorText(const std::exception& e) {
    if (const auto* db = dynamic_cast<const DbError*>(&e)) return db->message();
    return QString::fromLocal8Bit(e.what());
}

// Whether the failure is a database error that every record meets alike.
inline bool IsFileFault(const std::exception& e) {
    const auto* db = dynamic_cast<const DbError*>(&e);
    return db && db->fileFault();
}

// Whether another program's lock refused the database.
inline bool IsLocked(const std::exception& e) {
    const auto* db = dynamic_cast<const DbError*>(&e);
    return db && db->locked();
}

// Whether the file at the path is no longer the one open.
inline bool IsFileChanged(const std::exception& e) {
    const auto* db = dynamic_cast<const DbError*>(&e);
    return db && db->fileChanged();
}

// Whether the failure is a database file that takes no writes.
inline bool IsWriteRefused(const std::exception& e) {
    const auto* db = dynamic_cast<const DbError*>(&e);
    return db && db->writesRefused();
}
