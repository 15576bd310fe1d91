#include "store/Database.h"

#include "store/DbError.h"
#include "store/TableCursor.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Writes and commits by every connection of this process.
std::atomic<quint64> g_processWrites{0};

qint64 monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString lower(const QString& s) {
    return s.toLower();
}

struct Stmt {
    sqlite3_stmt* st = nullptr;
    ~Stmt() { sqlite3_finalize(st); }
};

// The file system's own words for an errno value.
QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What SQLite said of its last failure, with the file system's words where
// an operating-system call failed.
QString sqliteReason(sqlite3* db) {
    QString why = QString::fromUtf8(sqlite3_errmsg(db));
    switch (sqlite3_errcode(db)) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
        if (const int e = sqlite3_system_errno(db); e != 0) why += QStringLiteral(" (%1)").arg(systemText(e));
        break;
    default:
        break;
    }
    return why;
}

QString colText(sqlite3_stmt* st, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, i)) : QString();
}

} // namespace

sqlite3* Database::openHandle(const QString& path, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? sqliteReason(db) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw DbError(QStringLiteral("%1: %2").arg(path, msg), rc);
    }
    return db;
}

Database::Database(sqlite3* db, QString path)
    : m_db(db), m_path(std::move(path)), m_native(QFile::encodeName(m_path)) {}

Database::~Database() {
    close();
}

Database::Closed Database::close() {
    if (!m_db) return {};
    // The destructor has no clock of the program: the name of a log moved
    // aside takes the system's time.
    return close(lookAtFile(), QDateTime::currentDateTime());
}

Database::Closed Database::close(const FileLook& look, const QDateTime& now) {
    Closed out;
    if (!m_db) return out;
    sqlite3_finalize(m_stDataVersion);
    m_stDataVersion = nullptr;
    sqlite3* h = std::exchange(m_db, nullptr);
    // The hook would call into this object, gone before a connection kept.
    sqlite3_wal_hook(h, nullptr, nullptr);
    if (!look.changed()) {
        // SQLite's own close: the last connection copies the log into the
        // file and removes it.
        sqlite3_close_v2(h);
        return out;
    }
    std::unique_ptr<LeftFile> left;
    if (!look.contentGone()) {
        left = LeftFile::finishing(h, m_log, m_file, m_path, now);
        out.how = left->holdsCommits() ? LetGo::Waiting : LetGo::Finished;
    } else {
        out.how = LetGo::WithoutWriting;
        sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // A statement still open would keep the connection, and the log with
        // it, beyond this close; the cursors are closed before the database.
        if (sqlite3_close(h) != SQLITE_OK) {
            // Its index stays in use until then: nothing of it may be touched.
            sqlite3_close_v2(h);
            return out;
        }
        left = LeftFile::unusedLog(m_log, m_file, m_path, now);
    }
    out.aside = left->takeAside();
    if (!left->settled()) out.left = std::move(left);
    return out;
}

FileLook Database::lookAtFile(bool passStart) {
    std::optional<FileStamp> now;
    FileLook look = FileLook::at(m_native, m_file, &now);
    if (look.changed() || !m_db) return look;
    if (m_writtenOver) {
        look.seen = FileLook::Seen::WrittenOver;
        return look;
    }
    if (!now || m_witness.quiet(*now, passStart)) return look;
    if (m_witness.writtenByOther(m_db, m_native, *now, readDataVersion(), passStart)) {
        m_writtenOver = true;
        look.seen = FileLook::Seen::WrittenOver;
    }
    return look;
}

void Database::beginPass() {
    if (!m_busyWaived || !m_db) return;
    sqlite3_busy_timeout(m_db, kBusyMs);
    m_busyWaived = false;
}

void Database::beforeWrite() {
    if (m_savepoints > 0 || !m_db) return; // looked at when the transaction began
    // Outside the engine's passes (an editor), every write waits for a lock.
    if (m_busyWaived && m_steady == 0) beginPass();
    const FileLook look = lookAtFile();
    if (look.changed())
        throw DbError(QStringLiteral("%1 %2: the change is not stored; the file at the path is loaded at the "
                                     "next scan")
                          .arg(m_path, look.text()),
                      SQLITE_READONLY_DBMOVED)
            .withBrief(QStringLiteral("the database file %1").arg(look.text()));
}

int Database::walHook(void* self, sqlite3* db, const char* name, int frames) {
    bool checkpointed = false;
    if (frames >= kAutoCheckpointPages) {
        sqlite3_wal_checkpoint(db, name);
        checkpointed = true;
    }
    auto* d = static_cast<Database*>(self);
    d->m_witness.ownCommit(db, d->m_native, checkpointed);
    return SQLITE_OK;
}

qint64 Database::readDataVersion() {
    if (!m_stDataVersion &&
        sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &m_stDataVersion, nullptr) != SQLITE_OK)
        return -1;
    qint64 v = -1;
    if (sqlite3_step(m_stDataVersion) == SQLITE_ROW) v = sqlite3_column_int64(m_stDataVersion, 0);
    sqlite3_reset(m_stDataVersion);
    return v;
}

namespace {
// Failures that a view of the file that is no longer true gives: pages that
// do not fit together, a file that reads short, one moved away.
bool staleView(int code) {
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return true;
    default:
        return code == SQLITE_READONLY_DBMOVED;
    }
}
} // namespace

void Database::noteFailure(int sqliteCode) {
    if ((sqliteCode & 0xff) == SQLITE_BUSY && m_steady > 0 && m_db) {
        // The lock is held through the pass: its other writes do not wait again.
        sqlite3_busy_timeout(m_db, 0);
        m_busyWaived = true;
    }
    if (staleView(sqliteCode)) m_failed = true;
}

DbError Database::damaged(const QString& table) {
    noteFailure(SQLITE_CORRUPT);
    return DbError(
        QStringLiteral("Cannot read %1: %2").arg(table, QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT))),
        SQLITE_CORRUPT);
}

std::unique_ptr<Database> Database::open(const QString& path) {
    // Each refusal names the path and what the file system or SQLite said.
    auto refuse = [&](const QString& why, int code = 0) {
        return DbError(QStringLiteral("%1: %2").arg(path, why), code);
    };
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) throw refuse(systemText(errno));
    if (S_ISDIR(st.st_mode)) throw refuse(systemText(EISDIR));
    if (!S_ISREG(st.st_mode)) throw refuse(QStringLiteral("not a regular file"));
    // SQLite would take an empty file for an empty database; it is no database file.
    if (st.st_size == 0) throw refuse(QStringLiteral("the file is empty (0 bytes)"));
    // A file marked read-only, or one that SQLite could open only for reading
    // (no write permission, a read-only mount), is refused before anything is
    // read or written: every write of the run would fail. Root passes any
    // permission check, so the mode bits are looked at themselves.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        throw refuse(QStringLiteral("the file is read-only (no write permission)"));
    sqlite3* h = openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    std::unique_ptr<Database> db(new Database(h, path));
    db->m_file = FileStamp::from(st);
    if (sqlite3_db_readonly(h, "main") != 0) {
        if (::access(native.constData(), W_OK) != 0) throw refuse(systemText(errno), SQLITE_READONLY);
        throw refuse(QStringLiteral("the file can only be opened for reading"), SQLITE_READONLY);
    }
    // Reading the schema is what tells a database from any other file.
    sqlite3_busy_timeout(h, kBusyMs);
    if (const int rc = sqlite3_exec(h, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
        throw refuse(sqliteReason(h), rc);
    try {
        db->configure();
    } catch (const DbError& e) {
        throw refuse(e.message(), e.sqliteCode());
    }
    // The file SQLite opened is the one looked at, unless another program
    // put another in its place meanwhile.
    const std::optional<FileStamp> opened = FileStamp::of(native);
    if (!opened || !opened->sameFile(db->m_file))
        throw refuse(QStringLiteral("the file was replaced while it was being opened"));
    db->m_file = *opened; // with its birth time, where the file system keeps one
    db->noteLog();
    return db;
}

std::unique_ptr<Database> Database::create(const QString& path) {
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("'%1' exists already; it is not overwritten").arg(path));
    sqlite3* h = openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    std::unique_ptr<Database> db(new Database(h, path));
    sqlite3_busy_timeout(h, kBusyMs);
    if (const auto made = FileStamp::of(db->m_native)) db->m_file = *made;
    db->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    db->configure();
    db->noteLog();
    return db;
}

void Database::noteLog() {
    // A read makes SQLite open the log (a file switched to WAL mode just now
    // has none yet); it is taken beside the file SQLite resolved, links
    // followed, and kept open by the connection for its whole life.
    sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    m_log.dbName = QByteArray(sqlite3_db_filename(m_db, "main"));
    if (m_log.dbName.isEmpty()) m_log.dbName = m_native;
    bool walOpen = false;
    {
        Stmt s;
        sqlite3_prepare_v2(m_db, "PRAGMA journal_mode", -1, &s.st, nullptr);
        walOpen = s.st && sqlite3_step(s.st) == SQLITE_ROW &&
                  colText(s.st, 0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    }
    m_log.wal = walOpen ? FileStamp::of(m_log.walName()) : std::nullopt;
    m_log.shm = walOpen ? FileStamp::of(m_log.shmName()) : std::nullopt;
    m_witness.useLogIndex(walOpen);
    sqlite3_wal_hook(m_db, &Database::walHook, this);
    // The file's bytes as of now, to tell a copy written over it later.
    m_witness.start(m_db, m_native, readDataVersion());
}

void Database::configure() {
    // WAL with synchronous NORMAL: every commit is in the log before Update
    // returns, so a crash of the program loses nothing and a power cut cannot
    // corrupt the file; readers in other processes are never blocked.
    // A foreign database (no settings table) is left exactly as it is.
    if (hasTable(QStringLiteral("tblGlobals"))) switchToWal(kBusyMs);
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // Walks read the whole system table each minute: keep it in memory.
    exec(QStringLiteral("PRAGMA cache_size=-32768"));
    // Plain reads, never a mapping of the file: another program that cuts the
    // file short would turn a mapped read into SIGBUS, a plain read into an
    // error that is reported.
    exec(QStringLiteral("PRAGMA mmap_size=0"));
}

bool Database::switchToWal(int busyMs) {
    auto mode = [this] {
        Stmt s;
        sqlite3_prepare_v2(m_db, "PRAGMA journal_mode", -1, &s.st, nullptr);
        return s.st && sqlite3_step(s.st) == SQLITE_ROW ? colText(s.st, 0).toLower() : QString();
    };
    if (mode() == QLatin1String("wal")) {
        m_walRefused.clear();
        return true;
    }
    // The switch needs the file to itself: another program's reading refuses it.
    sqlite3_busy_timeout(m_db, busyMs);
    const bool ran = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK;
    const QString why = ran ? QString() : sqliteReason(m_db);
    sqlite3_busy_timeout(m_db, kBusyMs);
    const QString now = mode();
    if (now == QLatin1String("wal")) {
        m_walRefused.clear();
        return true;
    }
    m_walRefused = why.isEmpty() ? QStringLiteral("it stays in %1 mode").arg(now) : why;
    return false;
}

bool Database::takeWal() {
    if (m_walRefused.isEmpty() || !m_db) return true;
    if (!switchToWal(0)) return false;
    noteLog(); // the log it uses from now on
    return true;
}

bool DbError::fileFault() const {
    switch (m_code & 0xff) {
    case 0:
        return false; // the layer's own failure
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return false; // one value or one record
    default:
        return true;
    }
}

bool DbError::writesRefused() const {
    switch (m_code) {
    case SQLITE_FULL:
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC:
    case SQLITE_IOERR_TRUNCATE:
        return true;
    case SQLITE_READONLY_DBMOVED:
        return false; // another file is at the path now: it is loaded at the next pass
    default:
        return (m_code & 0xff) == SQLITE_READONLY;
    }
}

bool DbError::diskFull() const {
    return m_code == SQLITE_FULL;
}

bool DbError::fileChanged() const {
    return m_code == SQLITE_READONLY_DBMOVED;
}

bool DbError::locked() const {
    return (m_code & 0xff) == SQLITE_BUSY || (m_code & 0xff) == SQLITE_LOCKED;
}

void Database::fail(const QString& what) {
    const int code = sqlite3_extended_errcode(m_db);
    noteFailure(code);
    throw DbError(QStringLiteral("%1: %2").arg(what, sqliteReason(m_db)), code);
}

void Database::exec(const QString& sql) {
    ++m_allGen; // whatever it changed, no read-ahead may outlive it
    run(sql);
    wrote();
}

// Other connections of this process learn of it; this one knows already,
// unless it has not yet looked at an earlier write of another.
void Database::wrote() {
    if (m_writesSeen == g_processWrites.load(std::memory_order_relaxed))
        m_writesSeen = ++g_processWrites;
    else
        ++g_processWrites;
}

void Database::run(const QString& sql) {
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(m_db);
        noteFailure(code);
        throw DbError(sqliteReason(m_db), code);
    }
}

sqlite3_stmt* Database::prepare(const QString& sql, bool kept) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.toUtf8().constData(), -1, kept ? SQLITE_PREPARE_PERSISTENT : 0, &st,
                           nullptr) != SQLITE_OK)
        fail(QStringLiteral("Cannot prepare statement"));
    return st;
}

bool Database::hasTriggers(const QString& table) {
    Stmt s;
    sqlite3_prepare_v2(m_db,
                       "SELECT 1 FROM sqlite_master WHERE type='trigger' AND tbl_name=?1 COLLATE NOCASE", -1,
                       &s.st, nullptr);
    if (!s.st) return true; // cannot tell: assume the worst
    const QByteArray t = table.toUtf8();
    sqlite3_bind_text(s.st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    return sqlite3_step(s.st) == SQLITE_ROW;
}

bool Database::hasTable(const QString& table) {
    Stmt s;
    sqlite3_prepare_v2(m_db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE", -1,
                       &s.st, nullptr);
    if (!s.st) return false;
    const QByteArray t = table.toUtf8();
    sqlite3_bind_text(s.st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    return sqlite3_step(s.st) == SQLITE_ROW;
}

std::shared_ptr<const TableDef> Database::tableDef(const QString& table) {
    const QString key = lower(table);
    if (auto it = m_catalog.find(key); it != m_catalog.end()) return it->second;

    auto def = std::make_shared<TableDef>();
    {
        Stmt s;
        if (sqlite3_prepare_v2(
                m_db, "SELECT name, sql FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE", -1,
                &s.st, nullptr) != SQLITE_OK)
            fail(QStringLiteral("Cannot read the tables"));
        const QByteArray t = table.toUtf8();
        sqlite3_bind_text(s.st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s.st) != SQLITE_ROW)
            throw DbError(QStringLiteral("The table '%1' does not exist").arg(table));
        def->name = colText(s.st, 0);
        def->autoKey = colText(s.st, 1).contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    }
    {
        Stmt s;
        const QString sql = QStringLiteral("PRAGMA table_info(\"%1\")").arg(def->name);
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &s.st, nullptr) != SQLITE_OK)
            fail(QStringLiteral("Cannot read the fields of %1").arg(def->name));
        while (sqlite3_step(s.st) == SQLITE_ROW) {
            // cid, name, type, notnull, dflt_value, pk
            FieldDef f =
                FieldDef::fromSql(colText(s.st, 1), colText(s.st, 2), colText(s.st, 4),
                                  sqlite3_column_int(s.st, 3) != 0, sqlite3_column_int(s.st, 5) != 0);
            if (f.type == FieldType::Key) def->keyIndex = int(def->fields.size());
            def->fields.push_back(std::move(f));
        }
    }
    {
        Stmt s;
        sqlite3_prepare_v2(m_db,
                           "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=?1 COLLATE NOCASE "
                           "AND sql IS NOT NULL",
                           -1, &s.st, nullptr);
        const QByteArray t = def->name.toUtf8();
        sqlite3_bind_text(s.st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        const QString prefix = def->name + QLatin1Char('_');
        while (s.st && sqlite3_step(s.st) == SQLITE_ROW) {
            const QString name = colText(s.st, 0);
            if (name.startsWith(prefix, Qt::CaseInsensitive)) def->indexes << name.mid(prefix.size());
        }
    }
    def->index();
    m_catalog[key] = def;
    return def;
}

std::unique_ptr<TableCursor> Database::openTable(const QString& table) {
    return std::make_unique<TableCursor>(*this, tableDef(table));
}

void Database::createTable(const TableDef& def) {
    QStringList cols;
    for (const FieldDef& f : def.fields)
        cols << f.sqlColumn(def.autoKey);
    exec(QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(def.name, cols.join(QLatin1String(", "))));
    m_catalog.erase(lower(def.name));
    ++m_schemaGen;
}

void Database::createIndex(const QString& table, const QString& index, const QStringList& columns) {
    QStringList quoted;
    for (const QString& c : columns)
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
    exec(QStringLiteral("CREATE INDEX \"%1_%2\" ON \"%1\" (%3)")
             .arg(table, index, quoted.join(QLatin1String(", "))));
    m_catalog.erase(lower(table));
    ++m_schemaGen;
}

void Database::addField(const QString& table, const FieldDef& field) {
    const auto old = tableDef(table);
    if (old->indexOf(field.name) >= 0)
        throw DbError(QStringLiteral("The field '%1' already exists in '%2'").arg(field.name, old->name));

    // Every column already there keeps its declaration as written. ADD COLUMN
    // alone would make the rows already present read the default; they hold Null.
    Transaction tx(*this);
    exec(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2").arg(old->name, field.sqlColumn(false)));
    exec(QStringLiteral("UPDATE \"%1\" SET \"%2\" = NULL").arg(old->name, field.name));
    tx.commit();
    m_catalog.erase(lower(old->name));
    ++m_schemaGen;
    touch(old->name);
}

quint64 Database::dataGeneration(const QString& canonicalTable) const {
    auto it = m_dataGen.find(canonicalTable);
    return m_allGen + (it == m_dataGen.end() ? 0 : it->second);
}

void Database::beginSteadyStep() {
    if (m_steady++ == 0) m_looked = false;
}

void Database::endSteadyStep() {
    if (m_steady > 0) --m_steady;
}

void Database::checkOtherWriters() {
    if (m_savepoints > 0) return; // inside our own transaction nobody else can commit
    const quint64 writes = g_processWrites.load(std::memory_order_relaxed);
    if (m_steady > 0) {
        const qint64 ms = monotonicMs();
        if (m_looked && m_writesSeen == writes && ms - m_lookedAtMs < kSteadyMs) return;
        m_looked = true;
        m_lookedAtMs = ms;
    }
    m_writesSeen = writes;
    const qint64 v = readDataVersion();
    if (v < 0) {
        ++m_allGen; // cannot tell: trust nothing read before
        return;
    }
    if (v != m_dataVersion) {
        if (m_dataVersion >= 0) ++m_allGen;
        m_dataVersion = v;
    }
}

void Database::touch(const QString& canonicalTable) {
    ++m_dataGen[canonicalTable];
    wrote();
}

Database::Transaction::Transaction(Database& db) : m_db(db) {
    m_db.beforeWrite();
    m_name = "tx" + QByteArray::number(++m_db.m_savepoints);
    m_db.run(QStringLiteral("SAVEPOINT %1").arg(QString::fromLatin1(m_name)));
}

Database::Transaction::~Transaction() {
    if (!m_done) {
        const QByteArray rb = "ROLLBACK TO " + m_name + "; RELEASE " + m_name;
        const bool undone = sqlite3_exec(m_db.m_db, rb.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        --m_db.m_savepoints;
        // A damaged file can refuse even that; the transaction must not stay
        // open, or every later write of the connection would join it and fail.
        if (!undone && m_db.m_savepoints == 0 && !sqlite3_get_autocommit(m_db.m_db))
            sqlite3_exec(m_db.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        // Whatever was read through the catalog may describe the undone schema.
        m_db.m_catalog.clear();
        ++m_db.m_schemaGen;
        ++m_db.m_allGen;
        m_db.wrote();
    }
}

void Database::Transaction::commit() {
    m_db.run(QStringLiteral("RELEASE %1").arg(QString::fromLatin1(m_name)));
    --m_db.m_savepoints;
    m_done = true;
    m_db.wrote(); // what it held becomes visible to the other connections now
}
