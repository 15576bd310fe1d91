// The database file shared with other programs (real processes): their
// commits and checkpoints are SQLite's own work, never a copy written in
// place; a file let go of never shares its log with the file loaded next,
// also across the program's end.
#include "FileChangeFixture.h"

#include "mainwin/MainShell.h"
#include "store/LeftLog.h"
#include "store/dbCode.h"

#include <QFile>
#include <QProcess>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// A statement run by a program of its own, which then ends.
void runOnce(const QString& path, const QString& sql) {
    OtherProgram p(path);
    EXPECT_EQ(p.run(sql), QStringLiteral("ok")) << sql.toStdString();
}

void addPerson(Database& db, const QString& name) {
    auto rs = db.openTable(QStringLiteral("tblPersons"));
    rs->addNew();
    rs->setField(QStringLiteral("PersonName"), name);
    rs->update();
}

class SharedFile : public FileTest {};

// Another program checkpoints between the program's look at the file (the
// start of its transaction) and its commit: the next looks take that for
// SQLite's work, and both rows stay in the file.
TEST_F(SharedFile, ACheckpointBetweenTheLookAndTheCommitIsSQLitesOwn) {
    open();
    Database& db = *g.dbMain;
    addPerson(db, QStringLiteral("A"));
    {
        Database::Transaction tx(db);
        runOnce(path(), QStringLiteral("PRAGMA wal_checkpoint"));
        addPerson(db, QStringLiteral("B"));
        tx.commit();
    }
    for (const bool passStart : {false, true, false, true})
        EXPECT_FALSE(db.lookAtFile(passStart).changed());
    addPerson(db, QStringLiteral("C"));
    CloseDatabase(g);
    EXPECT_EQ(rowsIn(path(), "tblPersons"), 3);
    EXPECT_EQ(contentOf(path()).integrity, QStringLiteral("ok"));
}

// A copy written over the open file in place is told at the next look, also
// right after the program's first commit to a file just loaded (which starts
// its log) and after a checkpoint of its own: neither wrote anything the
// program did not know of.
TEST_F(SharedFile, ACopyWrittenInPlaceIsToldAfterTheProgramsOwnRestartsAndCheckpoints) {
    makeFile(beside("copy.mdb"), {QStringLiteral("Copy")}, db.clock.now());
    const QByteArray copy = bytesOf(beside("copy.mdb"));
    for (const int stores : {1, 1500}) {
        SCOPED_TRACE(stores);
        makeFile(beside("fresh.mdb"), {QStringLiteral("Fresh")}, db.clock.now());
        auto fresh = Database::open(beside("fresh.mdb"));
        for (int i = 0; i < stores; ++i)
            addPerson(*fresh, QStringLiteral("P%1").arg(i));
        EXPECT_FALSE(fresh->lookAtFile().changed());
        {
            QFile f(beside("fresh.mdb"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(copy), copy.size());
        }
        EXPECT_EQ(fresh->lookAtFile().seen, FileLook::Seen::WrittenOver);
        fresh.reset();
        for (const QString& n : QDir(db.dir()).entryList({QStringLiteral("fresh.mdb*")}))
            QFile::remove(beside(n.toUtf8().constData()));
    }
}

struct Loop {
    const char* name;
    const char* work; // what the other program does again and again
};

void PrintTo(const Loop& l, std::ostream* os) {
    *os << l.name;
}

class ForeignLoop : public FileTest, public ::testing::WithParamInterface<Loop> {};

// Another program commits and checkpoints (every kind), or vacuums, in a tight
// loop while the program stores one row at a time and looks at the file again
// and again, at times as at the start of a pass: never a verdict of "written
// over", and every row committed is in the file.
TEST_P(ForeignLoop, NeverTakenForACopyAndNothingCommittedIsLost) {
    open();
    Database& db = *g.dbMain;
    QProcess other;
    other.start(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sqlite3, sys, select\n"
                                "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)\n"
                                "modes = ['PASSIVE', 'FULL', 'RESTART', 'TRUNCATE']\n"
                                "print('ready', flush=True)\n"
                                "i = 0\n"
                                "while not select.select([sys.stdin], [], [], 0)[0]:\n"
                                "    i += 1\n"
                                "    if '%1' != 'checkpoint':\n"
                                "        c.execute('BEGIN')\n"
                                "        for k in range(50):\n"
                                "            c.execute('INSERT INTO tblNotify (NotifyName) VALUES (?)', "
                                "('n%d' % i + 'x' * 400,))\n"
                                "        c.execute('COMMIT')\n"
                                "    if '%1' == 'vacuum':\n"
                                "        c.execute('VACUUM')\n"
                                "    else:\n"
                                "        c.execute('PRAGMA wal_checkpoint(%s)' % modes[i % 4]).fetchall()\n"
                                "print(i, flush=True)\n")
                     .arg(QLatin1String(GetParam().work)),
                 path()});
    ASSERT_TRUE(other.waitForReadyRead(10000)) << other.readAllStandardError().toStdString();
    ASSERT_EQ(other.readLine().trimmed(), QByteArray("ready"));

    // Looks alone, as fast as they come, then stores with looks between them.
    int verdicts = 0, looks = 0;
    for (; looks < 20000; ++looks)
        verdicts += db.lookAtFile(looks % 1000 == 0).changed() ? 1 : 0;
    constexpr int kRows = 300;
    auto rs = db.openTable(QStringLiteral("tblPersons"));
    for (int i = 0; i < kRows; ++i) {
        rs->addNew(); // each store looks at the file first
        rs->setField(QStringLiteral("PersonName"), QStringLiteral("P%1").arg(i));
        rs->update();
        for (int k = 0; k < 10; ++k, ++looks)
            verdicts += db.lookAtFile(k == 0 && i % 10 == 0).changed() ? 1 : 0;
    }
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(20000));
    const int theirs = other.readAllStandardOutput().trimmed().toInt();
    EXPECT_GT(theirs, 10) << "the other program hardly ran";
    EXPECT_EQ(verdicts, 0) << "in " << looks << " looks";
    rs.reset();
    CloseDatabase(g);
    EXPECT_EQ(rowsIn(path(), "tblPersons"), kRows);
    EXPECT_EQ(rowsIn(path(), "tblNotify"), GetParam().work == std::string("checkpoint") ? 0 : 50 * theirs);
    EXPECT_EQ(contentOf(path()).integrity, QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(Work, ForeignLoop,
                         ::testing::Values(Loop{"CommitAndCheckpoint", "commit"},
                                           Loop{"CheckpointOnly", "checkpoint"},
                                           Loop{"CommitAndVacuum", "vacuum"}),
                         [](const ::testing::TestParamInfo<Loop>& i) { return std::string(i.param.name); });

// Another program keeps its connection to the file across a move of another
// file over it, and later commits and checkpoints: the file at the path is
// not loaded while that program uses the old file's log, and each file keeps
// its own rows.
TEST_F(SharedFile, AConnectionKeptAcrossAMoveKeepsTheNewFileUnloadedAndEachFileItsOwnRows) {
    add(F({{"EntityName", "Old"}, {"CheckType", 4}, {"PeriodTime", 1}}));
    open();
    runPass();
    const QString old = beside("old-file");
    ASSERT_EQ(::link(QFile::encodeName(path()).constData(), QFile::encodeName(old).constData()), 0);
    OtherProgram other(path());
    ASSERT_EQ(other.run(QStringLiteral("SELECT count(*) FROM tblEntity")), QStringLiteral("ok"));
    moveNewFileOver();

    const int from = int(g.log.lines().size());
    runPass();
    EXPECT_EQ(logSince(from), keptByAnotherProgram());
    for (int i = 1; i <= 20; ++i)
        ASSERT_EQ(other.run(QStringLiteral("INSERT INTO tblPersons (PersonName) VALUES ('Other %1')").arg(i)),
                  QStringLiteral("ok"));
    ASSERT_EQ(other.run(QStringLiteral("PRAGMA wal_checkpoint")), QStringLiteral("ok"));
    runPass();
    EXPECT_FALSE(g.DBOpen);
    EXPECT_EQ(logSince(from).size(), 3); // said once

    other.end();
    runPass();
    ASSERT_TRUE(g.DBOpen) << logSince(from).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logSince(from).last(), QStringLiteral("DB: Version 4 database loaded."));
    EXPECT_EQ(view.grid.TextMatrix(1, 1), QStringLiteral("New"));
    CloseDatabase(g);
    const FileContent now = contentOf(path());
    EXPECT_EQ(now.names, QStringList{QStringLiteral("New")});
    EXPECT_EQ(now.states, QStringList{QStringLiteral("Sent")});
    EXPECT_EQ(now.integrity, QStringLiteral("ok"));
    EXPECT_EQ(rowsIn(path(), "tblPersons"), 0);
    const FileContent was = contentOf(old);
    EXPECT_EQ(was.names, QStringList{QStringLiteral("Old")});
    EXPECT_EQ(was.states, QStringList{QStringLiteral("Sent")});
    EXPECT_EQ(was.integrity, QStringLiteral("ok"));
    EXPECT_EQ(rowsIn(old, "tblPersons"), 20);
}

// The program ends while another program reads the file let go of (begun
// before the program's last commit): the end says so, naming the log and the
// files, and leaves a note; the next start loads nothing at the path while
// that program uses the log, and once it has ended moves the log aside and
// loads the file at the path. The log moved aside, put back beside the old
// file, gives it what it was missing.
TEST_F(SharedFile, AnEndWhileAnotherProgramReadsTheOldFileAndTheNextStart) {
    add(F({{"EntityName", "Old"}, {"CheckType", 4}, {"PeriodTime", 1}}));
    open();
    const QString old = beside("old-file");
    ASSERT_EQ(::link(QFile::encodeName(path()).constData(), QFile::encodeName(old).constData()), 0);
    OtherProgram other(path());
    ASSERT_EQ(other.run(QStringLiteral("BEGIN")), QStringLiteral("ok"));
    ASSERT_EQ(other.run(QStringLiteral("SELECT count(*) FROM tblEntity")), QStringLiteral("ok"));
    runPass(); // recorded after the reading began: it cannot go into the file while it lasts
    moveNewFileOver();
    runPass();
    ASSERT_FALSE(g.DBOpen);
    ASSERT_EQ(g.dbLeft.size(), 1u);

    // The end of the run.
    const int from = int(g.log.lines().size());
    const QString wal = path() + QStringLiteral("-wal");
    const QString note = path() + QStringLiteral(".telemond-left");
    ::testing::internal::CaptureStderr();
    FinishLeftFiles(g);
    const QString err = QString::fromLocal8Bit(::testing::internal::GetCapturedStderr().c_str());
    const QString line =
        QStringLiteral(
            "DB: at exit, what was committed to the file that was at %1 after another program began "
            "reading it is still only in the log %2. The file at %1 is not loaded with that log at the "
            "next start, which moves it aside once no program uses it (%3).")
            .arg(path(), wal, note);
    EXPECT_EQ(logSince(from), QStringList{line});
    EXPECT_EQ(err, line + QLatin1Char('\n'));
    EXPECT_TRUE(g.dbLeft.empty());
    EXPECT_TRUE(QFile::exists(note));

    // The next start, the reading still going on: nothing is loaded, and the
    // passes go on to load the file once that program lets go.
    InitializeDatabase(g, view, MainHooks{});
    EXPECT_FALSE(g.DBOpen);
    EXPECT_EQ(
        logSince(from + 1),
        QStringList({QStringLiteral("DB: Unable to load database."),
                     QStringLiteral("DB: %1: the log beside it (%2) is still used by another program for "
                                    "the file that was there before; the file is loaded once that program "
                                    "lets go of it")
                         .arg(path(), wal),
                     QStringLiteral("Unable to initialize database %1.").arg(path())}));
    EXPECT_EQ(g.ProcessState(), ActivityState::Scan);

    EXPECT_EQ(other.run(QStringLiteral("COMMIT")), QStringLiteral("ok"));
    other.end();
    ASSERT_GT(sizeOf(wal), 0); // SQLite leaves the log of a file that has left its path
    const int before = int(g.log.lines().size());
    runPass();
    ASSERT_TRUE(g.DBOpen) << logSince(from).join(QLatin1Char('\n')).toStdString();
    const QStringList aside = asideLogs();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(logSince(before),
              QStringList({QStringLiteral("DB: the log %1 of the file that was at the path before, which no "
                                          "program uses any more, is moved aside to %2.")
                               .arg(wal, aside.first()),
                           QStringLiteral("DB: Version 4 database loaded.")}));
    EXPECT_FALSE(QFile::exists(note));
    CloseDatabase(g);
    EXPECT_EQ(contentOf(path()).names, QStringList{QStringLiteral("New")});
    EXPECT_EQ(contentOf(path()).integrity, QStringLiteral("ok"));
    EXPECT_EQ(contentOf(old).states, QStringList{QStringLiteral("?")});

    // Put back as the README says: the old file and the log side by side.
    const QString restored = beside("restored.mdb");
    ASSERT_TRUE(QFile::copy(old, restored));
    ASSERT_TRUE(QFile::copy(aside.first(), restored + QStringLiteral("-wal")));
    const FileContent back = contentOf(restored);
    EXPECT_EQ(back.states, QStringList{QStringLiteral("Sent")});
    EXPECT_EQ(back.integrity, QStringLiteral("ok"));
}

// The file moved away while another program reads it, the program ended, the
// file moved back: the next start finds the very file at the path, whose log
// is its own, and loads it with what was committed to it.
TEST_F(SharedFile, AFileMovedAwayAndBackWhileTheProgramWasDownKeepsItsLog) {
    add(F({{"EntityName", "Old"}, {"CheckType", 4}, {"PeriodTime", 1}}));
    open();
    OtherProgram other(path());
    ASSERT_EQ(other.run(QStringLiteral("BEGIN")), QStringLiteral("ok"));
    ASSERT_EQ(other.run(QStringLiteral("SELECT count(*) FROM tblEntity")), QStringLiteral("ok"));
    runPass();
    const QString aside = beside("aside.mdb");
    ASSERT_TRUE(QFile::rename(path(), aside));
    runPass();
    ASSERT_EQ(g.dbLeft.size(), 1u);
    ::testing::internal::CaptureStderr();
    FinishLeftFiles(g);
    EXPECT_TRUE(::testing::internal::GetCapturedStderr().find("now at " + aside.toStdString()) !=
                std::string::npos);

    ASSERT_TRUE(QFile::rename(aside, path()));
    const int from = int(g.log.lines().size());
    OpenDB(g);
    ASSERT_TRUE(g.DBOpen) << logSince(from).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logSince(from), QStringList{QStringLiteral("DB: Version 4 database loaded.")});
    EXPECT_EQ(field(1, QStringLiteral("CurrentState")), QVariant(QStringLiteral("Sent")));
    EXPECT_TRUE(asideLogs().isEmpty());
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".telemond-left")));
    other.end();
    CloseDatabase(g);
    EXPECT_EQ(contentOf(path()).states, QStringList{QStringLiteral("Sent")});
}

struct LogCase {
    const char* name;
    bool walHoldsPages;
    enum Index { Missing, Free, HeldElsewhere, Symlink } index;
    LeftLog::Outcome::State expected;
    bool walStaysInPlace;
};

void PrintTo(const LogCase& c, std::ostream* os) {
    *os << c.name;
}

class LeftLogs : public FileTest, public ::testing::WithParamInterface<LogCase> {};

// A log left beside the path is moved aside only when nobody uses it and it
// holds pages; it stays where another program holds its index, or where that
// cannot be told. Nothing is ever deleted but an unused index.
TEST_P(LeftLogs, AreMovedAsideOnlyWhenNobodyUsesThem) {
    const LogCase& c = GetParam();
    const QByteArray base = QFile::encodeName(path());
    LogFiles log{base, std::nullopt, std::nullopt};
    {
        QFile wal(QFile::decodeName(log.walName()));
        ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
        if (c.walHoldsPages) wal.write(QByteArray(4096, 'w'));
    }
    log.wal = FileStamp::of(log.walName());
    QProcess holder;
    switch (c.index) {
    case LogCase::Missing:
        break;
    case LogCase::Free:
    case LogCase::HeldElsewhere: {
        QFile shm(QFile::decodeName(log.shmName()));
        ASSERT_TRUE(shm.open(QIODevice::WriteOnly));
        shm.write(QByteArray(32768, '\0'));
        shm.close();
        log.shm = FileStamp::of(log.shmName());
        if (c.index == LogCase::HeldElsewhere) {
            // A shared lock on the in-use byte, as SQLite holds it.
            holder.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                                     QStringLiteral("import fcntl, sys\n"
                                                                    "f = open(sys.argv[1], 'r+b')\n"
                                                                    "fcntl.lockf(f, fcntl.LOCK_SH, 1, 128)\n"
                                                                    "print('held', flush=True)\n"
                                                                    "sys.stdin.read()\n"),
                                                     QFile::decodeName(log.shmName())});
            ASSERT_TRUE(holder.waitForReadyRead(10000));
        }
        break;
    }
    case LogCase::Symlink:
        ASSERT_EQ(::symlink("elsewhere", log.shmName().constData()), 0);
        break;
    }
    const LeftLog::Outcome o = LeftLog::settle(log, QDateTime(QDate(2026, 12, 15), QTime(21, 30)));
    EXPECT_EQ(int(o.state), int(c.expected)) << o.why.toStdString();
    EXPECT_EQ(exists(QFile::decodeName(log.walName())), c.walStaysInPlace);
    if (c.expected == LeftLog::Outcome::State::MovedAside) {
        EXPECT_EQ(o.aside, path() + QStringLiteral("-wal.left-20261215-213000"));
        EXPECT_EQ(sizeOf(o.aside), 4096);
        EXPECT_FALSE(exists(QFile::decodeName(log.shmName())));
    }
    if (c.index == LogCase::HeldElsewhere || c.index == LogCase::Symlink) {
        EXPECT_TRUE(exists(QFile::decodeName(log.shmName())));
    }
    holder.closeWriteChannel();
    holder.waitForFinished(10000);
}

using S = LeftLog::Outcome::State;
INSTANTIATE_TEST_SUITE_P(
    Cases, LeftLogs,
    ::testing::Values(LogCase{"NoIndex", true, LogCase::Missing, S::MovedAside, false},
                      LogCase{"FreeIndex", true, LogCase::Free, S::MovedAside, false},
                      LogCase{"EmptyLogFreeIndex", false, LogCase::Free, S::Gone, true},
                      LogCase{"HeldIndex", true, LogCase::HeldElsewhere, S::InUse, true},
                      LogCase{"EmptyLogHeldIndex", false, LogCase::HeldElsewhere, S::InUse, true},
                      LogCase{"IndexALink", true, LogCase::Symlink, S::Unsure, true}),
    [](const ::testing::TestParamInfo<LogCase>& i) { return std::string(i.param.name); });

} // namespace
