// The database file moved, swapped, copied over in place or locked by other
// programs while the engine runs: nothing SQLite reported committed is lost,
// and no file is read with, or written from, another file's log.
#include "FileChangeFixture.h"

#include "store/dbCode.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// SQL through a connection of its own, as another program runs it.
void runElsewhere(const QString& path, const QStringList& statements) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(h, 5000);
    for (const QString& sql : statements)
        ASSERT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(h);
    sqlite3_close(h);
}

QStringList gridNames(const FakeMainView& view) {
    QStringList out;
    for (int r = 1; r < view.grid.Rows(); ++r)
        out << view.grid.TextMatrix(r, 1);
    return out;
}

enum class Swap { AsideAndBack, BackupMovedOver };

struct SwapCase {
    const char* name;
    bool rollbackAtOpen; // the file was in rollback-journal mode when the program opened it
    bool viaLink;        // DatabaseName is a symbolic link to the file
    Swap swap;
};

void PrintTo(const SwapCase& c, std::ostream* os) {
    *os << c.name;
}

class FileSwapped : public FileTest, public ::testing::WithParamInterface<SwapCase> {};

// Another program commits 50 systems (SQLite keeps them in the log); then the
// file is moved aside for a pass and put back, or a backup is moved over it.
// The file keeps every commit; the backup is read as it is, with no page of
// the old file; neither is damaged, at the next pass or after the close.
TEST_P(FileSwapped, NothingCommittedIsLostAndNoFileIsReadWithAnothersLog) {
    const SwapCase& c = GetParam();
    QString file = path();
    if (c.viaLink) {
        ASSERT_TRUE(QDir(db.dir()).mkdir(QStringLiteral("data")));
        file = beside("data/KelmDB.MDB");
        ASSERT_TRUE(QFile::rename(path(), file));
        ASSERT_TRUE(QFile::link(file, path()));
    }
    if (c.rollbackAtOpen) runElsewhere(file, {QStringLiteral("PRAGMA journal_mode=DELETE")});
    add(F({{"EntityName", "Old"}, {"CheckType", 4}, {"PeriodTime", 1}}));
    open();
    runPass();
    ASSERT_EQ(notifyCalls, 1);

    QStringList others, inserts;
    for (int i = 1; i <= 50; ++i) {
        others << QStringLiteral("Other %1").arg(i, 2, 10, QLatin1Char('0'));
        inserts << QStringLiteral("INSERT INTO tblEntity (EntityName, CheckType, NextCheck) VALUES ('%1', 4, "
                                  "'2027-01-01 00:00:00')")
                       .arg(others.last());
    }
    runElsewhere(file, inserts);
    const QString old = beside("old-file");
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(old).constData()), 0);

    const QStringList all = QStringList{QStringLiteral("Old")} + others;
    QStringList expected = all;
    if (c.swap == Swap::AsideAndBack) {
        const QString aside = beside("aside.mdb");
        ASSERT_TRUE(QFile::rename(file, aside));
        runPass();
        EXPECT_FALSE(g.DBOpen);
        ASSERT_TRUE(QFile::rename(aside, file));
        runPass();
    } else {
        makeFile(beside("backup.mdb"), {QStringLiteral("Backup")}, db.clock.now().addDays(1));
        ASSERT_EQ(::rename(QFile::encodeName(beside("backup.mdb")).constData(),
                           QFile::encodeName(file).constData()),
                  0);
        runPass();
        expected = {QStringLiteral("Backup")};
    }
    ASSERT_TRUE(g.DBOpen) << g.log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(gridNames(view), expected);
    EXPECT_EQ(contentOf(path()).names, expected);

    CloseDatabase(g);
    const FileContent after = contentOf(path());
    EXPECT_EQ(after.names, expected);
    EXPECT_EQ(after.integrity, QStringLiteral("ok"));
    if (c.swap == Swap::BackupMovedOver) {
        // The old file keeps its own commits and the other program's.
        const FileContent was = contentOf(old);
        EXPECT_EQ(was.names, all);
        EXPECT_EQ(was.states.value(0), QStringLiteral("Sent"));
        EXPECT_EQ(was.integrity, QStringLiteral("ok"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileSwapped,
    ::testing::Values(SwapCase{"AsideAndBack", false, false, Swap::AsideAndBack},
                      SwapCase{"LinkAsideAndBack", false, true, Swap::AsideAndBack},
                      SwapCase{"BackupOver", false, false, Swap::BackupMovedOver},
                      SwapCase{"RollbackModeBackupOver", true, false, Swap::BackupMovedOver},
                      SwapCase{"LinkBackupOver", false, true, Swap::BackupMovedOver},
                      SwapCase{"LinkRollbackModeBackupOver", true, true, Swap::BackupMovedOver}),
    [](const ::testing::TestParamInfo<SwapCase>& i) { return std::string(i.param.name); });

// A failure that has the file read afresh, then more commits than SQLite's
// own checkpoints let pass: those checkpoints are the program's, not another
// program's, and every row is kept.
TEST_F(FileTest, CommitsAfterANotedFailureAreAllKept) {
    add(F({{"EntityName", "Old"}, {"CheckType", 4}, {"PeriodTime", 1}}));
    open();
    runPass();
    g.dbMain->noteFailure(SQLITE_CORRUPT); // as a damaged page read would
    ASSERT_TRUE(g.dbMain->failedAsAFile());
    {
        auto rs = g.dbMain->openTable(QStringLiteral("tblPersons"));
        for (int i = 1; i <= 1200; ++i) {
            rs->addNew();
            rs->setField(QStringLiteral("PersonName"), QStringLiteral("Person %1").arg(i));
            rs->update();
        }
    }
    const int from = int(g.log.lines().size());
    runPass(); // read afresh
    EXPECT_EQ(logSince(from), QStringList{});
    ASSERT_TRUE(g.DBOpen);
    EXPECT_EQ(rowsIn(path(), "tblPersons"), 1200);
    CloseDatabase(g);
    EXPECT_EQ(rowsIn(path(), "tblPersons"), 1200);
    EXPECT_EQ(contentOf(path()).integrity, QStringLiteral("ok"));
}

// A file that stays in rollback-journal mode (another program was reading it
// when the program opened it, so it could not be switched to WAL) says so,
// takes each commit straight into the file (the program's own writes are no
// other program's), and takes WAL mode at the first pass after the reading.
TEST_F(FileTest, AFileLeftInRollbackModeSaysSoAndTakesWalModeLater) {
    add(F({{"EntityName", "Old"}, {"CheckType", 4}, {"PeriodTime", 1}}));
    runElsewhere(path(), {QStringLiteral("PRAGMA journal_mode=DELETE")});
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path()).constData(), &reader, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM tblEntity;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    open();
    EXPECT_EQ(
        logSince(0).filter(QStringLiteral("WAL mode")),
        QStringList{QStringLiteral("DB: %1 could not be put in WAL mode (database is locked): until it "
                                   "is, a power cut while it is written may damage it; it is tried again "
                                   "at each scan.")
                        .arg(path())});
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    sqlite3_stmt* st = g.dbMain->prepare(QStringLiteral("PRAGMA journal_mode"));
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "delete");
    sqlite3_finalize(st);

    const int from = int(g.log.lines().size());
    for (int minute = 0; minute < 3; ++minute)
        runPass();
    // The reading over, the next pass takes WAL mode.
    EXPECT_EQ(logSince(from), QStringList{QStringLiteral("DB: %1 is in WAL mode now.").arg(path())});
    EXPECT_EQ(notifyCalls, 3);
    EXPECT_TRUE(g.DBOpen);
}

// A backup copied over the open file in place (cp): the next pass says so,
// nothing of the old file's log goes into the copy, and the copy is loaded as
// it is and stays whole. A touch, which changes no byte, is nothing to say.
TEST_F(FileTest, ACopyWrittenOverTheOpenFileIsLoadedWithoutTheOldLog) {
    add(F({{"EntityName", "Old"}, {"CheckType", 4}, {"PeriodTime", 1}}));
    open();
    runPass();
    ASSERT_EQ(notifyCalls, 1);

    int from = int(g.log.lines().size());
    ASSERT_EQ(::utimes(QFile::encodeName(path()).constData(), nullptr), 0);
    runPass();
    EXPECT_EQ(logSince(from), QStringList{});
    EXPECT_EQ(notifyCalls, 2);

    makeFile(beside("backup.mdb"), {QStringLiteral("Backup A"), QStringLiteral("Backup B")}, db.clock.now());
    const QByteArray copy = bytesOf(beside("backup.mdb"));
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(copy), copy.size());
    }
    from = int(g.log.lines().size());
    runPass();
    // The old file's log is moved aside, named in the line, not deleted.
    const QStringList aside = asideLogs();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_GT(sizeOf(aside.first()), 0);
    EXPECT_EQ(logSince(from),
              QStringList(
                  {QStringLiteral("DB: %1 was written over in place by another program: the file that was "
                                  "open is let go of without writing into it; its log is moved aside to %2.")
                       .arg(path(), aside.first()),
                   QStringLiteral("DB: Version 4 database loaded.")}));
    EXPECT_EQ(gridNames(view), QStringList({QStringLiteral("Backup A"), QStringLiteral("Backup B")}));
    EXPECT_EQ(notifyCalls, 4);

    CloseDatabase(g);
    const FileContent after = contentOf(path());
    EXPECT_EQ(after.names, QStringList({QStringLiteral("Backup A"), QStringLiteral("Backup B")}));
    EXPECT_EQ(after.states, QStringList({QStringLiteral("Sent"), QStringLiteral("Sent")}));
    EXPECT_EQ(after.integrity, QStringLiteral("ok"));
}

// The file removed, put back, and removed again within the hour: each change
// is said with its reason, however recently the same words were said about
// the file before.
TEST_F(FileTest, EachChangeOfTheFileIsSaidWithItsReason) {
    add(F({{"EntityName", "Old"}, {"CheckType", 4}, {"PeriodTime", 1}}));
    open();
    runPass();
    const QString aside = beside("aside.mdb");
    const QStringList removed{
        QStringLiteral(
            "DB: %1 is no longer at the path: the file that was open is let go of and keeps what was "
            "committed to it.")
            .arg(path()),
        QStringLiteral("DB: Unable to load database."),
        QStringLiteral("DB: %1: No such file or directory").arg(path())};
    const QStringList loaded{QStringLiteral("DB: Version 4 database loaded.")};
    const int from = int(g.log.lines().size());
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(QFile::rename(path(), aside));
        runPass();
        runPass();
        ASSERT_TRUE(QFile::rename(aside, path()));
        runPass();
    }
    EXPECT_EQ(logSince(from), removed + loaded + removed + loaded);
    EXPECT_EQ(contentOf(path()).states, QStringList{QStringLiteral("Sent")});
}

// Another program holds a write transaction across passes: one line says
// that no result is recorded until it lets go; the checks go on; then the
// results are recorded again.
TEST_F(FileTest, ALockAnotherProgramHoldsIsSaidOnce) {
    for (const char* name : {"A", "B", "C"})
        add(F({{"EntityName", name}, {"CheckType", 4}, {"PeriodTime", 1}}));
    open();
    runPass();
    ASSERT_EQ(notifyCalls, 3);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const int from = int(g.log.lines().size());
    runPass();
    runPass();
    const QStringList line{
        QStringLiteral("DB: the database is locked by another program - no result is recorded and no state "
                       "change notified until it lets go; the checks go on (%1).")
            .arg(path())};
    EXPECT_EQ(logSince(from), line);
    EXPECT_EQ(notifyCalls, 3);
    EXPECT_EQ(g.ProcessState(), ActivityState::Scan);

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    runPass();
    EXPECT_EQ(logSince(from), line);
    EXPECT_EQ(notifyCalls, 6);
}

} // namespace

namespace {

// Another file moved over the open one in the middle of a pass: one line says
// that no result is recorded until the file at the path is loaded, the pass
// ends there, and the next pass loads that file.
TEST_F(FileTest, AFileChangedDuringAPassIsSaidOnceForThePass) {
    for (const char* name : {"A", "B", "C"})
        add(F({{"EntityName", name}, {"CheckType", 4}, {"PeriodTime", 1}}));
    open();
    runPass();
    ASSERT_EQ(notifyCalls, 3);
    db.clock.advanceSecs(60);
    for (int limit = 200; notifyCalls < 4 && limit > 0; --limit)
        tick();
    ASSERT_EQ(notifyCalls, 4);
    makeFile(beside("new.mdb"), {QStringLiteral("New")}, db.clock.now());
    ASSERT_EQ(
        ::rename(QFile::encodeName(beside("new.mdb")).constData(), QFile::encodeName(path()).constData()), 0);
    const int from = int(g.log.lines().size());
    runPass();
    EXPECT_EQ(
        logSince(from),
        QStringList{QStringLiteral("DB: the database file was replaced by another file - no result is "
                                   "recorded and no state change notified until the file at the path is "
                                   "loaded at the next scan; the pass ends (%1).")
                        .arg(path())});
    EXPECT_EQ(notifyCalls, 4);
    runPass();
    EXPECT_EQ(logSince(from + 1).value(1), QStringLiteral("DB: Version 4 database loaded."));
    EXPECT_EQ(notifyCalls, 5);
}

// Expire All that cannot store says where it stopped and why.
TEST_F(FileTest, ExpireAllThatCannotStoreSaysWhereItStopped) {
    for (const char* name : {"A", "B"})
        add(F({{"EntityName", name}, {"CheckType", 4}, {"PeriodTime", 1}}));
    open();
    ASSERT_EQ(
        ::rename(QFile::encodeName(path()).constData(), QFile::encodeName(beside("aside.mdb")).constData()),
        0);
    const int from = int(g.log.lines().size());
    engine->cmdExpire_Click();
    EXPECT_EQ(logSince(from),
              QStringList{QStringLiteral("DB: Expire All stopped at system 1 (A): the database "
                                         "file is no longer at the path - the systems not reached "
                                         "keep their next check.")});
}

} // namespace
