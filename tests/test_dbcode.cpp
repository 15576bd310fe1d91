/*
 * Tests how the program opens its database file into GlobalVars through TempDb::open, how
 * CloseDatabase closes it, and what CheckTypeName returns. Each test builds a file with TempDb,
 * may change it through raw SQL or raw bytes, then checks the log lines, dbVersion, which table
 * cursors are open, and the file's contents afterwards. The upgrade tests take version 2 and 3
 * files to version 4: added fields are null in old rows and hold defaults in new ones. Files that
 * cannot be loaded must give two log lines and stay byte for byte as they were. The
 * read-only-mount and full-disk cases run the same test again inside a mount namespace, with an
 * environment variable naming the prepared directory.
 */
#include "Namespaces.h"
#include "TestSupport.h"

#include "store/Database.h"
#include "store/DbError.h"
#include "store/Schema.h"
#include "store/dbCode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// Each log line begins with a six-character "hh:nn " time stamp. Dropping it lets tests compare
// the message text alone.
QStringList messages(const GlobalVars& g) {
    QStringList out;
    for (const QString& l : g.log.lines())
        out << l.mid(6); // drop "hh:nn "
    return out;
}

TEST(OpenDB, Version4OpensWithoutUpgrade) {
    TempDb t;
    ASSERT_TRUE(t.open());
    // A version 4 file loads with this single message and opens all five table cursors.
    // CloseDatabase then clears DBOpen.
    EXPECT_EQ(messages(*t.g), QStringList({"DB: Version 4 database loaded."}));
    EXPECT_EQ(t.g->dbVersion, 4);
    ASSERT_TRUE(t.g->rsEntity && t.g->rsPersons && t.g->rsNotify && t.g->rsNotifyMap && t.g->rsGlobals);
    CloseDatabase(*t.g);
    EXPECT_FALSE(t.g->DBOpen);
}

TEST(OpenDB, UpgradesVersion2InTwoStepsLeavingOldRowsNull) {
    TempDb t(2);
    // The entity and the person are added while the file is still at version 2, so the upgrade
    // must carry existing rows.
    const int e = t.addEntity({});
    const int p = t.addPerson({});
    ASSERT_TRUE(t.open());
    // Both steps run and are logged in order, one for version 3 and one for version 4.
    EXPECT_EQ(messages(*t.g),
              QStringList({"DB: Converting database to version 3...",
                           "DB: Converting database to version 4...", "DB: Version 4 database loaded."}));
    auto& rs = *t.g->rsEntity;
    rs.seek(QStringLiteral("="), e);
    // The added fields stay null in rows that already existed, but the stored version becomes 4.
    for (const char* f : {"ExtendedLog", "MinutesDown", "LastTimeDown", "Message"})
        EXPECT_TRUE(rs.field(QString::fromLatin1(f)).isNull()) << f;
    t.g->rsPersons->seek(QStringLiteral("="), p);
    EXPECT_TRUE(t.g->rsPersons->field(QStringLiteral("SMSAddress")).isNull());
    EXPECT_TRUE(t.g->rsPersons->field(QStringLiteral("SMSType")).isNull());
    t.g->rsGlobals->moveFirst();
    EXPECT_TRUE(t.g->rsGlobals->field(QStringLiteral("LogPath")).isNull());
    EXPECT_TRUE(t.g->rsGlobals->field(QStringLiteral("LogPeriod")).isNull());
    EXPECT_EQ(t.g->rsGlobals->field(QStringLiteral("dbVersion")).toInt(), 4);

    // Records added after the upgrade take the defaults; keys go on from the old ones.
    const int e2 = t.addEntity({});
    EXPECT_EQ(e2, e + 1);
    rs.seek(QStringLiteral("="), e2);
    EXPECT_EQ(rs.field(QStringLiteral("Message")).toString(),
              QStringLiteral("%system% - state changed to %state%"));
    EXPECT_EQ(rs.field(QStringLiteral("ExtendedLog")), QVariant(false));
    EXPECT_EQ(rs.field(QStringLiteral("MinutesDown")), QVariant(0));
    const int p2 = t.addPerson({});
    t.g->rsPersons->seek(QStringLiteral("="), p2);
    EXPECT_EQ(t.g->rsPersons->field(QStringLiteral("SMSType")), QVariant(QString()));
}

TEST(OpenDB, Version3GetsOnlyTheSecondUpgradeAndVersion7None) {
    // A version 3 file gets only the step to version 4.
    TempDb t3(3);
    ASSERT_TRUE(t3.open());
    EXPECT_EQ(messages(*t3.g),
              QStringList({"DB: Converting database to version 4...", "DB: Version 4 database loaded."}));

    TempDb t7;
    {
        auto db = Database::open(t7.path());
        // A version above 4 is loaded as it stands, with no conversion, and the log names its own
        // number.
        db->exec(QStringLiteral("UPDATE tblGlobals SET dbVersion = 7"));
    }
    ASSERT_TRUE(t7.open());
    EXPECT_EQ(messages(*t7.g), QStringList({"DB: Version 7 database loaded."}));
}

TEST(OpenDB, BadSettingsRowGivesIncorrectFormat) {
    // Four ways to spoil the settings row: no row, a null version, a text version, or no table at
    // all.
    const char* cases[] = {"DELETE FROM tblGlobals", "UPDATE tblGlobals SET dbVersion = NULL",
                           "UPDATE tblGlobals SET dbVersion = 'four'", "DROP TABLE tblGlobals"};
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        // Each case gets a fresh file. The inner scope closes the raw connection before t.open()
        // runs.
        TempDb t;
        {
            auto db = Database::open(t.path());
            db->exec(QString::fromLatin1(sql));
        }
        // Each case must log only "Incorrect database format", leave the entity cursor unopened
        // and keep dbVersion at 0.
        EXPECT_FALSE(t.open());
        EXPECT_EQ(messages(*t.g), QStringList({"DB: Incorrect database format."}));
        EXPECT_FALSE(t.g->rsEntity);
        EXPECT_EQ(t.g->dbVersion, 0);
    }
}

TEST(OpenDB, VersionComesFromTheFirstRowOnly) {
    TempDb t;
    {
        auto db = Database::open(t.path());
        // A second settings row says version 2. Loading version 4 with no conversion shows that
        // only the first row counts.
        db->exec(QStringLiteral("INSERT INTO tblGlobals (dbVersion) VALUES (2)"));
    }
    ASSERT_TRUE(t.open());
    EXPECT_EQ(messages(*t.g), QStringList({"DB: Version 4 database loaded."}));
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray randomBytes(int n, unsigned seed) {
    // A fixed seed gives the same bytes on every run. Each byte is the low 8 bits of one generator
    // output.
    std::mt19937 gen(seed);
    QByteArray b(n, '\0');
    for (char& c : b)
        c = char(gen() & 0xff);
    return b;
}

QString systemText(int error) {
    // The system's own text for an errno value, which is what the expected reasons are compared
    // with.
    return QString::fromLocal8Bit(std::strerror(error));
}

// Random bytes over the first page of a table, where another program wrote them.
void damageTable(const QString& path, const char* table) {
    int page = 0, pageSize = 0;
    {
        auto db = Database::open(path);
        // Looks up the table's root page number and the page size. Pages are numbered from 1, so a
        // table on page 2 with 4096-byte pages starts at byte 4096.
        sqlite3_stmt* st =
            db->prepare(QStringLiteral("SELECT rootpage, (SELECT page_size FROM pragma_page_size) "
                                       "FROM sqlite_master WHERE name = '%1'")
                            .arg(QLatin1String(table)));
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        page = sqlite3_column_int(st, 0);
        pageSize = sqlite3_column_int(st, 1);
        sqlite3_finalize(st);
    }
    // The connection above is closed by the time this raw write replaces the whole page with
    // seed-31 random bytes.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(qint64(page - 1) * pageSize));
    f.write(randomBytes(pageSize, 31));
}

// The two lines of a file that cannot be loaded; the file is left as it was.
void expectUnloadable(TempDb& t, const QString& path, const QString& first, const QString& reason) {
    // The bytes are read first, so the file can be compared afterwards. A missing file reads as
    // empty both times.
    const QByteArray before = fileBytes(path);
    t.g->settings.DatabaseName = path;
    EXPECT_FALSE(t.open());
    // Only the last two log lines are compared, because the same TempDb may already have logged
    // earlier opens.
    EXPECT_EQ(messages(*t.g).mid(messages(*t.g).size() - 2),
              QStringList({first, QStringLiteral("DB: ") + path + QStringLiteral(": ") + reason}));
    EXPECT_FALSE(t.g->rsGlobals);
    EXPECT_EQ(fileBytes(path), before);
}

// The first log line for any file that cannot be opened at all.
const QString kUnableToLoad = QStringLiteral("DB: Unable to load database.");

TEST(OpenDB, AnUnusableFileIsUnableToLoadWithItsReason) {
    TempDb t;
    // The bytes of a valid database, used by the cases that copy, truncate or damage a good file.
    const QByteArray good = fileBytes(t.path());
    ASSERT_GT(good.size(), 8192);
    struct Case {
        const char* file;
        std::function<void(const QString&)> make;
        QString first;
        QString reason;
    };
    auto bytes = [](const QByteArray& b) { return [b](const QString& p) { writeBytes(p, b); }; };
    // Cases, in order: a missing file gives ENOENT, a directory gives EISDIR, and a path under a
    // regular file gives ENOTDIR. Empty files are refused with their own reason. Random bytes and
    // short text are not a database, and half a good file is malformed. A file without write
    // permission is refused. A damaged settings table opens but gives "Incorrect database format"
    // plus the read error.
    const Case cases[] = {
        {"missing.mdb", [](const QString&) {}, kUnableToLoad, systemText(ENOENT)},
        {"folder.mdb", [](const QString& p) { QDir().mkpath(p); }, kUnableToLoad, systemText(EISDIR)},
        {"in-a-file.mdb/KelmDB.MDB", [&](const QString& p) { writeBytes(QFileInfo(p).path(), good); },
         kUnableToLoad, systemText(ENOTDIR)},
        // SQLite would take an empty file for an empty database.
        {"empty.mdb", bytes({}), kUnableToLoad, QStringLiteral("the file is empty (0 bytes)")},
        {"random.mdb", bytes(randomBytes(8192, 7)), kUnableToLoad, QStringLiteral("file is not a database")},
        {"notes.mdb", bytes("Standard Jet DB, or not"), kUnableToLoad,
         QStringLiteral("file is not a database")},
        {"half.mdb", bytes(good.left(good.size() / 2)), kUnableToLoad,
         QStringLiteral("database disk image is malformed")},
        {"readonly.mdb",
         [&](const QString& p) {
             writeBytes(p, good);
             QFile::setPermissions(p,
                                   QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
         },
         kUnableToLoad, QStringLiteral("the file is read-only (no write permission)")},
        // Opened, but its settings cannot be read.
        {"globals.mdb",
         [&](const QString& p) {
             writeBytes(p, good);
             damageTable(p, "tblGlobals");
         },
         QStringLiteral("DB: Incorrect database format."),
         QStringLiteral("Cannot read tblGlobals: database disk image is malformed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case uses its own file name in the one TempDb directory. make() builds the file, or
        // does nothing for the missing case.
        const QString path = t.dir() + QLatin1Char('/') + QLatin1String(c.file);
        c.make(path);
        expectUnloadable(t, path, c.first, c.reason);
    }
}

TEST(OpenDB, FailedUpgradeLeavesTheFileAsItWas) {
    TempDb t(2);
    {
        // A field the upgrade is about to add already exists: the step fails part-way.
        auto db = Database::open(t.path());
        // The version 2 file already has MinutesDown, a field the upgrade adds, so the conversion
        // fails part-way.
        db->exec(QStringLiteral("ALTER TABLE tblEntity ADD COLUMN \"MinutesDown\" SMALLINT"));
    }
    EXPECT_FALSE(t.open());
    EXPECT_EQ(messages(*t.g).first(), QStringLiteral("DB: Converting database to version 3..."));
    EXPECT_EQ(t.g->dbVersion, 0);
    CloseDatabase(*t.g);
    // After the failure the file still says version 2 and has no LogPath, a field the upgrade
    // adds: nothing from the failed conversion remains.
    auto db = Database::open(t.path());
    auto g = db->openTable(QStringLiteral("tblGlobals"));
    EXPECT_EQ(g->field(QStringLiteral("dbVersion")).toInt(), 2);
    EXPECT_EQ(g->def().indexOf(QStringLiteral("LogPath")), -1);
}

TEST(OpenDB, MissingDataTableLeavesItClosed) {
    TempDb t;
    {
        auto db = Database::open(t.path());
        // With the map table dropped, opening fails, no data cursor is left open and dbVersion
        // stays 0.
        db->exec(QStringLiteral("DROP TABLE tblNotifyMap"));
    }
    EXPECT_FALSE(t.open());
    EXPECT_FALSE(t.g->rsEntity || t.g->rsPersons || t.g->rsNotify || t.g->rsNotifyMap);
    EXPECT_EQ(t.g->dbVersion, 0);
}

// What a file holds, column declarations and rows alike, read around the program.
QStringList fileContents(const QString& path) {
    QStringList out;
    auto db = Database::open(path);
    for (const char* table : {"tblGlobals", "tblEntity", "tblPersons", "tblNotify", "tblNotifyMap"}) {
        for (const QString& sql :
             {QStringLiteral("PRAGMA table_info(%1)"), QStringLiteral("SELECT * FROM %1")}) {
            sqlite3_stmt* st = db->prepare(sql.arg(QLatin1String(table)));
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList cols;
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                    cols << (t ? QString::fromUtf8(t) : QStringLiteral("<null>"));
                }
                out << QLatin1String(table) + QLatin1Char(' ') + cols.join(QLatin1Char('|'));
            }
            sqlite3_finalize(st);
        }
    }
    return out;
}

TEST(OpenDB, UpgradeKeepsEveryColumnAsDeclaredAndAddsOnlyItsFields) {
    TempDb t;
    const QString path = t.dir() + QStringLiteral("/other.mdb");
    {
        // Written by another tool, with the type names it knows.
        auto db = Database::create(path);
        // The tables are declared with type names such as INT, VARCHAR, CHAR, BIT, LONG, MEMO,
        // DATE and NUMERIC, and hold one data row each in three of them.
        db->exec(QStringLiteral(
            "CREATE TABLE tblGlobals (dbVersion INT, MailFrom VARCHAR(40), SmartHost CHAR(40), LogEnabled "
            "BIT,"
            " PingTimeout LONG, PageDir MEMO);"
            "INSERT INTO tblGlobals VALUES (2, 'mon@example.org', 'relay.invalid', 1, 1000, './');"
            "CREATE TABLE tblEntity (EntityID INTEGER PRIMARY KEY AUTOINCREMENT, EntityName VARCHAR(50) NOT "
            "NULL"
            " DEFAULT 'x', CheckType INT, IsDisabled BIT, NextCheck DATE, CurrentState CHAR(10), PeriodTime "
            "NUMERIC);"
            "CREATE INDEX tblEntity_PrimaryKey ON tblEntity (EntityID);"
            "INSERT INTO tblEntity (EntityName, CheckType, IsDisabled, NextCheck, CurrentState, PeriodTime)"
            " VALUES ('Router', 0, 0, '2026-03-13 10:00:00', 'Up', 5);"
            "CREATE TABLE tblPersons (PersonID INTEGER PRIMARY KEY AUTOINCREMENT, PersonName VARCHAR(50),"
            " Enabled BIT);"
            "CREATE INDEX tblPersons_PrimaryKey ON tblPersons (PersonID);"
            "INSERT INTO tblPersons (PersonName, Enabled) VALUES ('Ann', 1);"
            "CREATE TABLE tblNotify (NotifyID INTEGER PRIMARY KEY AUTOINCREMENT, NotifyName VARCHAR(50),"
            " NumEntries INT);"
            "CREATE INDEX tblNotify_PrimaryKey ON tblNotify (NotifyID);"
            "CREATE TABLE tblNotifyMap (MapID INTEGER PRIMARY KEY, NotifyID INT, PersonID INT);"
            "CREATE INDEX tblNotifyMap_PrimaryKey ON tblNotifyMap (MapID);"));
    }
    const QStringList before = fileContents(path);
    t.g->settings.DatabaseName = path;
    ASSERT_TRUE(t.open());
    EXPECT_EQ(t.g->dbVersion, 4);
    // Their type names read as the types they stand for.
    t.g->rsEntity->moveFirst();
    // BIT reads as a bool, INT as an int and DATE text as a date-time.
    EXPECT_EQ(t.g->rsEntity->field(QStringLiteral("IsDisabled")), QVariant(false));
    EXPECT_EQ(t.g->rsEntity->field(QStringLiteral("CheckType")), QVariant(0));
    EXPECT_EQ(t.g->rsEntity->field(QStringLiteral("NextCheck")), QVariant(At(2026, 3, 13, 10, 0, 0)));
    CloseDatabase(*t.g);

    QStringList after = fileContents(path);
    QStringList expected = before;
    // Only the added fields, with Null in the rows already there, and the version.
    auto at = [&](const QString& prefix) {
        qsizetype i = 0;
        while (i < expected.size() && !expected[i].startsWith(prefix))
            ++i;
        while (i < expected.size() && expected[i].startsWith(prefix))
            ++i;
        return i;
    };
    auto put = [&](const QString& after, const QStringList& lines) {
        qsizetype i = at(after);
        for (const QString& l : lines)
            expected.insert(i++, l);
    };
    // "tblGlobals 5|" is the sixth column line, PageDir, so LogPath and LogPeriod must follow it
    // with cids 6 and 7, ahead of the data row.
    put((QStringLiteral("tblGlobals 5|")), {QStringLiteral("tblGlobals 6|LogPath|TEXT(100)|0|''|0"),
                                            QStringLiteral("tblGlobals 7|LogPeriod|TEXT(10)|0|'Daily'|0")});
    // The settings row differs only in its version, 2 becoming 4, and in two trailing nulls for
    // the added fields.
    expected.replace(expected.indexOf(QStringLiteral("tblGlobals 2|mon@example.org|relay.invalid|1|1000|./")),
                     QStringLiteral("tblGlobals 4|mon@example.org|relay.invalid|1|1000|./|<null>|<null>"));
    put((QStringLiteral("tblEntity 6|")),
        {QStringLiteral("tblEntity 7|ExtendedLog|BOOLEAN|0|0|0"),
         QStringLiteral("tblEntity 8|MinutesDown|SMALLINT|0|0|0"),
         QStringLiteral("tblEntity 9|LastTimeDown|DATETIME|0|<null>|0"),
         QStringLiteral("tblEntity 10|Message|TEXT(160)|0|'%system% - state changed to %state%'|0")});
    expected.replace(
        expected.indexOf(QStringLiteral("tblEntity 1|Router|0|0|2026-03-13 10:00:00|Up|5")),
        QStringLiteral("tblEntity 1|Router|0|0|2026-03-13 10:00:00|Up|5|<null>|<null>|<null>|<null>"));
    put((QStringLiteral("tblPersons 2|")), {QStringLiteral("tblPersons 3|SMSAddress|TEXT(50)|0|''|0"),
                                            QStringLiteral("tblPersons 4|SMSType|TEXT(1)|0|''|0")});
    expected.replace(expected.indexOf(QStringLiteral("tblPersons 1|Ann|1")),
                     QStringLiteral("tblPersons 1|Ann|1|<null>|<null>"));
    // Every other line must match the old dump exactly, so no existing column declaration or value
    // was rewritten.
    EXPECT_EQ(after, expected);
}

// The file is refused before anything is read or written.
void expectReadOnlyRefused(TempDb& t, const QString& path, const QString& reason) {
    // Besides the checks in expectUnloadable, the modification time must not change and no -wal or
    // -shm file may appear beside the database.
    const QDateTime modified = QFileInfo(path).lastModified();
    expectUnloadable(t, path, kUnableToLoad, reason);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
}

TEST(OpenDB, ReadOnlyFileIsUnableToLoadAndStaysUntouched) {
    TempDb t(2); // would be upgraded if it were opened
    // Read permission only, for owner, group and others.
    ASSERT_TRUE(QFile::setPermissions(t.path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                    QFileDevice::ReadOther));
    expectReadOnlyRefused(t, t.path(), QStringLiteral("the file is read-only (no write permission)"));
}

// Inside a mount namespace of its own, the test's directory mounted read-only:
// SQLite itself can open the file only for reading.
TEST(OpenDB, FileOnAReadOnlyMountIsUnableToLoad) {
    // When the variable is set, this is the run inside the namespace, with the directory mounted
    // read-only, and opening must fail with EROFS.
    if (const QByteArray dir = qgetenv("TELEMOND_RO_DIR"); !dir.isEmpty()) {
        TempDb t;
        expectReadOnlyRefused(t, QString::fromLocal8Bit(dir) + QStringLiteral("/ro.mdb"), systemText(EROFS));
        return;
    }
    // Without the variable, the file is prepared in a directory of its own, and the test runs
    // again inside a mount namespace. Its shell command bind-mounts the directory onto itself and
    // remounts it read-only.
    SKIP_WITHOUT_NAMESPACES(Namespaces::Mount);
    TempDb t;
    const QString dir = t.dir() + QStringLiteral("/ro");
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QFile::copy(t.path(), dir + QStringLiteral("/ro.mdb")));
    // With a rollback journal a reader needs no file beside it: SQLite reads it happily.
    Database::open(dir + QStringLiteral("/ro.mdb"))->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    rerunInMountNamespace("OpenDB.FileOnAReadOnlyMountIsUnableToLoad", "TELEMOND_RO_DIR", dir,
                          QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\""));
}

// A small file system filled up by another program: SQLite cannot make room
// for what it keeps beside the file.
TEST(OpenDB, FileOnAFullDiskIsUnableToLoad) {
    // When the variable is set, the copied file lies on a full file system, and the reason must be
    // a disk I/O error carrying ENOSPC's text.
    if (const QByteArray dir = qgetenv("TELEMOND_FULL_DIR"); !dir.isEmpty()) {
        TempDb t;
        expectUnloadable(t, QString::fromLocal8Bit(dir) + QStringLiteral("/full.mdb"), kUnableToLoad,
                         QStringLiteral("disk I/O error (%1)").arg(systemText(ENOSPC)));
        return;
    }
    SKIP_WITHOUT_NAMESPACES(Namespaces::Mount);
    TempDb t;
    const QString dir = t.dir() + QStringLiteral("/full");
    ASSERT_TRUE(QDir().mkpath(dir));
    // The command mounts a 256 KiB tmpfs, copies the good file in, and fills the rest with zeros.
    // The [ -s ] test makes the command fail if nothing could be written to the filler.
    rerunInMountNamespace(
        "OpenDB.FileOnAFullDiskIsUnableToLoad", "TELEMOND_FULL_DIR", dir,
        QStringLiteral("mount -t tmpfs -o size=256k tmpfs \"$1\" && cp \"%1\" \"$1/full.mdb\" && "
                       "{ dd if=/dev/zero of=\"$1/filler\" bs=4k 2>/dev/null; [ -s \"$1/filler\" ]; }")
            .arg(t.path()));
}

TEST(CheckTypeName, NamesAndInvalid) {
    // CheckTypeName gives these names for 0 to 8 in order, and "invalid" for 9 and for -1.
    const QStringList names{"PING", "HTTP", "SMTP", "FILE", "TEST", "UPDATE", "START", "TELNET", "SERVICE"};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(CheckTypeName(i), names[i]);
    EXPECT_EQ(CheckTypeName(9), QStringLiteral("invalid"));
    EXPECT_EQ(CheckTypeName(-1), QStringLiteral("invalid"));
}

} // namespace
