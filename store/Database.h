#pragma once

#include "store/DatabaseFile.h"
#include "store/DbError.h"
#include "store/FieldCatalog.h"
#include "store/LeftFile.h"
#include "store/WriteWitness.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;
class TableCursor;

// One open database file. Opening never creates a file; writes are stored at
// once (each Update is its own transaction unless a Transaction is running).
class Database final {
public:
    // Fails with DbError when the file is missing or is not a database.
    static std::unique_ptr<Database> open(const QString& path);
    // Makes a new, empty database file; fails when the file exists.
    static std::unique_ptr<Database> create(const QString& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }

    // One look at the path (a stat): whether the file there is still the one
    // open, not emptied, and not written over in place by another program.
    // Cheap enough for every pass and every write. passStart: the file's bytes
    // may be read whole, to tell a later copy written over it.
    FileLook lookAtFile(bool passStart = false);
    // The file failed as a whole in a way that a view of it that is no longer
    // true gives (a damaged page, a file cut short or written over): it is
    // to be read afresh, through a new connection.
    bool failedAsAFile() const { return m_failed; }
    // Every failure of SQLite on this connection passes here.
    void noteFailure(int sqliteCode);
    // The failure of a table whose rows do not fit together (a damaged page
    // read as rows, which SQLite does not always notice), as SQLite's own.
    DbError damaged(const QString& table);

    // How the file was let go of.
    enum class LetGo {
        AsUsual,        // the file at the path: SQLite's own close
        Finished,       // another file: what was committed went into it, wherever it is now
        Waiting,        // the same, once another program's reading of it ends
        WithoutWriting, // emptied or written over: nothing of its log went into it
    };
    struct Closed {
        LetGo how = LetGo::AsUsual;
        std::unique_ptr<LeftFile> left; // what stays until it can be settled
        QString aside;                  // where its log was moved, when it was
    };
    // Closes the connection (the destructor does too). A file that is no
    // longer the one at the path keeps what was committed to it: its log goes
    // into it, then SQLite's own close. One emptied or written over in place
    // gets nothing more, and its log is moved aside when nobody else uses it.
    // now: the time that names a log moved aside.
    Closed close();
    Closed close(const FileLook& look, const QDateTime& now);
    // The log the connection uses (by identity), for what a file let go of leaves.
    const LogFiles& log() const { return m_log; }

    // The file is to be in WAL mode but could not be switched to it (another
    // program was reading): SQLite's reason, else empty.
    const QString& walRefused() const { return m_walRefused; }
    // Tries the switch again, without waiting; true once the file is in WAL mode.
    bool takeWal();

    // The start of a pass of the engine: a lock another program held through
    // the last one is waited for again, once.
    void beginPass();
    // Throws when the file at the path is no longer the one open: a change
    // stored now would be in no file there.
    void beforeWrite();

    // Fails when the table is missing. The cursor stands on the first record.
    std::unique_ptr<TableCursor> openTable(const QString& table);
    // Catalog of a table (case-insensitive name); fails when it is missing.
    std::shared_ptr<const TableDef> tableDef(const QString& table);
    bool hasTable(const QString& table);

    // Schema work, for the database tool and the upgrades.
    void createTable(const TableDef& def);
    void createIndex(const QString& table, const QString& index, const QStringList& columns);
    // Adds a field: rows already present hold Null in it, the default fills
    // rows added later.
    void addField(const QString& table, const FieldDef& field);

    // All-or-nothing work; nests through savepoints. Rolls back unless committed.
    class Transaction final {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        void commit();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        Database& m_db;
        QByteArray m_name;
        bool m_done = false;
    };

    void exec(const QString& sql);
    sqlite3* handle() const { return m_db; }
    // Prepared statement, owned by the caller (finalize it). kept: it is
    // reused for the connection's life.
    sqlite3_stmt* prepare(const QString& sql, bool kept = false);
    // Whether triggers act on the table (changes beyond the row written).
    bool hasTriggers(const QString& table);
    [[noreturn]] void fail(const QString& what);

    // Bumped on every write to a table, so cursors know their read-ahead is
    // stale; writes of unknown reach (exec, a rollback) and commits by other
    // connections bump every table's.
    quint64 dataGeneration(const QString& canonicalTable) const;
    // The table's own counter, for a cursor to keep rather than look it up by
    // name on every move; valid for the life of the database.
    const quint64* generationCounter(const QString& canonicalTable) { return &m_dataGen[canonicalTable]; }
    quint64 dataGeneration(const quint64* counter) const { return m_allGen + *counter; }
    // The part of every table's generation moved by writes of unknown reach
    // (exec, a rollback) and by other connections' commits.
    quint64 sharedGeneration() const { return m_allGen; }
    void touch(const QString& canonicalTable);
    // Asks SQLite whether another connection (another program) has committed
    // since the last call; if so every table's generation moves on. Cheap:
    // one look at the file's change counter.
    void checkOtherWriters();
    quint64 schemaGeneration() const { return m_schemaGen; }

    // A step of the engine: within it, commits by other programs are looked
    // for once (again after kSteadyMs, should the step wait on the network or
    // a window), so its several seeks cost one look; commits by any other
    // connection of this process are still seen at once. Steps nest.
    void beginSteadyStep();
    void endSteadyStep();
    static constexpr int kSteadyMs = 100;
    // How long a write waits for a lock another program holds.
    static constexpr int kBusyMs = 5000;

private:
    Database(sqlite3* db, QString path);
    void configure();
    void run(const QString& sql); // exec without touching the generations
    static sqlite3* openHandle(const QString& path, int flags);

    void noteLog();
    qint64 readDataVersion();
    bool switchToWal(int busyMs);
    // SQLite's automatic checkpoint, run here after each commit, so that the
    // program knows its own commits and checkpoints from other programs' work.
    static int walHook(void* self, sqlite3* db, const char* name, int frames);
    static constexpr int kAutoCheckpointPages = 1000; // SQLite's default

    sqlite3* m_db = nullptr;
    QString m_path;
    QByteArray m_native;
    // The file opened, and the log SQLite uses with it.
    FileStamp m_file;
    LogFiles m_log;
    WriteWitness m_witness;
    bool m_writtenOver = false;
    QString m_walRefused;
    bool m_failed = false;
    // Within a pass of the engine, a lock held by another program is waited
    // for once; the later writes of the pass fail at once.
    bool m_busyWaived = false;
    std::unordered_map<QString, std::shared_ptr<const TableDef>> m_catalog; // lower-case name
    std::unordered_map<QString, quint64> m_dataGen;
    quint64 m_allGen = 0; // added to every table's generation
    sqlite3_stmt* m_stDataVersion = nullptr;
    qint64 m_dataVersion = -1;
    quint64 m_schemaGen = 1;
    int m_savepoints = 0;
    int m_steady = 0;
    bool m_looked = false;    // within the step, after its look
    quint64 m_writesSeen = 0; // the process's write count as of that look
    qint64 m_lookedAtMs = 0;  // monotonic
    void wrote();
};
