// The scan pass over a database file that another program damages while the
// program runs.
#include "EngineFixture.h"
#include "FileChangeFixture.h"
#include "Namespaces.h"

#include "store/Database.h"
#include "store/FieldCatalog.h"
#include "store/Schema.h"
#include "store/dbCode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <random>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSystems = 2000;
const QString kMalformed = QStringLiteral("database disk image is malformed");

// kSystems systems named "System 00001" on: the first a TEST due every minute,
// so that each pass shows whether monitoring goes on; the others not due.
class DamagedFile : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        add(F({{"EntityName", "System 00001"}, {"CheckType", 4}, {"PeriodTime", 1}}));
        const int model = add(F({{"EntityName", "System 00002"}, {"NextCheck", At(2027, 1, 1)}}));
        auto raw = Database::open(db.path());
        QStringList cols;
        for (const FieldDef& f : raw->tableDef(QStringLiteral("tblEntity"))->fields)
            if (f.type != FieldType::Key && f.name != QLatin1String("EntityName"))
                cols << QLatin1Char('"') + f.name + QLatin1Char('"');
        raw->exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                           "INSERT INTO tblEntity (EntityName, %3) SELECT printf('System %05d', i), %3 "
                           "FROM n, tblEntity WHERE EntityID = %4")
                .arg(model + 1)
                .arg(kSystems)
                .arg(cols.join(QLatin1String(", ")))
                .arg(model));
        sqlite3_stmt* st =
            raw->prepare(QStringLiteral("SELECT (SELECT page_size FROM pragma_page_size), rootpage FROM "
                                        "sqlite_master WHERE name = 'tblEntity'"));
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        pageSize = sqlite3_column_int(st, 0);
        rootPage = sqlite3_column_int(st, 1) - 1;
        sqlite3_finalize(st);
    }

    // The page (from 0) that holds a text, as the file holds it now.
    int pageHolding(const QByteArray& text) {
        QFile f(db.path());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const qsizetype at = bytes.indexOf(text);
        EXPECT_TRUE(at >= 0 && bytes.lastIndexOf(text) == at) << text.toStdString();
        return int(at / pageSize);
    }

    // Random bytes over pages of the file, as another program writes them.
    void scribble(int page, int count) {
        std::mt19937 gen(31);
        QByteArray b(qsizetype(pageSize) * count, '\0');
        for (char& c : b)
            c = char(gen() & 0xff);
        QFile f(db.path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(page) * pageSize));
        ASSERT_EQ(f.write(b), b.size());
    }

    // Another connection commits, as another program would: what SQLite holds
    // of the file is read again.
    void commitElsewhere() {
        Database::open(db.path())->exec(
            QStringLiteral("INSERT INTO tblPersons (PersonName) VALUES ('Added elsewhere')"));
    }

    int linesWith(const QStringList& lines, const QString& part) const {
        int n = 0;
        for (const QString& l : lines)
            n += l.contains(part) ? 1 : 0;
        return n;
    }

    // The system the walk stopped after, as the line names it; 0 for none.
    static int stoppedAfter(const QString& line) {
        const QString mark = QStringLiteral("the systems after ");
        const qsizetype at = line.indexOf(mark);
        return at < 0 ? 0 : line.mid(at + mark.size()).section(QLatin1Char(' '), 0, 0).toInt();
    }

    int pageSize = 0;
    int rootPage = 0;
};

struct Damage {
    const char* where;
    bool atRoot; // the table's first page: nothing of it can be read
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.where;
}

class DamagedPage : public DamagedFile, public ::testing::WithParamInterface<Damage> {};

// Random bytes over pages of the system table while passes run: one line with
// SQLite's reason, not one a minute; the systems that can be read are checked.
TEST_P(DamagedPage, UnderARunningPassGivesOneLineAnHour) {
    open();
    runPass();
    ASSERT_EQ(notifyCalls, 1);
    // The root alone: the pages after it belong to the other tables.
    if (GetParam().atRoot)
        scribble(rootPage, 1);
    else
        scribble(pageHolding("System 01200"), 3);
    commitElsewhere();

    for (int minute = 0; minute < 10; ++minute)
        runPass();
    const QStringList lines = g.log.lines();
    ASSERT_EQ(linesWith(lines, kMalformed), 1) << lines.join(QLatin1Char('\n')).toStdString();
    const QString line = lines.filter(kMalformed).first().mid(6);
    EXPECT_EQ(g.ScanState, ScanWaiting);
    EXPECT_EQ(g.ProcessState(), ActivityState::Scan);
    if (GetParam().atRoot) {
        EXPECT_EQ(line, QStringLiteral("DB: Cannot read tblEntity: %1 - no system is checked; the scan tries "
                                       "again each minute (%2).")
                            .arg(kMalformed, db.path()));
        EXPECT_EQ(notifyCalls, 1);
    } else {
        // Past the first read-ahead of 512: the rows read before the damage are served.
        const int last = stoppedAfter(line);
        EXPECT_GT(last, 1024) << line.toStdString();
        EXPECT_LT(last, 1200) << line.toStdString();
        EXPECT_EQ(line, QStringLiteral("DB: Cannot read tblEntity: %1 - the systems after %2 (System %3) are "
                                       "not checked; the scan tries again each minute (%4).")
                            .arg(kMalformed)
                            .arg(last)
                            .arg(last, 5, 10, QLatin1Char('0'))
                            .arg(db.path()));
        EXPECT_EQ(notifyCalls, 11);
    }
    EXPECT_EQ(linesWith(lines, QStringLiteral("Error in")), 0);

    // An hour on, while the file stays damaged, the line once more.
    db.clock.set(db.clock.now().addSecs(3600));
    runPass();
    runPass();
    EXPECT_EQ(linesWith(g.log.lines(), kMalformed), 2);
}

INSTANTIATE_TEST_SUITE_P(Pages, DamagedPage,
                         ::testing::Values(Damage{"the table's first page", true},
                                           Damage{"a page in the middle", false}),
                         [](const ::testing::TestParamInfo<Damage>& i) {
                             return i.param.atRoot ? std::string("FirstPage") : std::string("MiddlePage");
                         });

// Where another program cuts the file: at the start of a page of systems
// about half way, or in its middle (its first half still reads, the rest as zeros).
struct Cut {
    const char* where;
    bool midPage;
};

void PrintTo(const Cut& c, std::ostream* os) {
    *os << c.where;
}

class CutShort : public DamagedFile, public ::testing::WithParamInterface<Cut> {};

// Another program cuts the file short under the open database. A mapped read
// of the lost part would kill the process with SIGBUS: the passes run in a
// child, whose death fails the test.
TEST_P(CutShort, UnderARunningPassNeitherKillsNorSilencesTheProgram) {
    const QString report = db.dir() + QStringLiteral("/child.txt");
    EXPECT_EXIT(
        {
            QStringList out;
            try {
                open();
                runPass();
                const qint64 cut =
                    qint64(pageHolding("System 01000")) * pageSize + (GetParam().midPage ? pageSize / 2 : 0);
                if (::truncate(QFile::encodeName(db.path()).constData(), cut) != 0) out << "truncate failed";
                for (int minute = 0; minute < 3; ++minute)
                    runPass();
                out << QStringLiteral("notified before the commit: %1").arg(notifyCalls);
                commitElsewhere();
                for (int minute = 0; minute < 5; ++minute)
                    runPass();
                out << QStringLiteral("notified after: %1").arg(notifyCalls);
            } catch (const std::exception& e) {
                out << QStringLiteral("exception: ") + QString::fromLocal8Bit(e.what());
            }
            QFile f(report);
            if (f.open(QIODevice::WriteOnly)) f.write((out + g.log.lines()).join(QLatin1Char('\n')).toUtf8());
            f.close();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    const std::string all = lines.join(QLatin1Char('\n')).toStdString();
    // What SQLite had read stays in use until another program commits.
    EXPECT_EQ(lines.value(0), QStringLiteral("notified before the commit: 4")) << all;
    // Then the lost part fails to be read, once said; the part before it is still checked.
    EXPECT_EQ(lines.value(1), QStringLiteral("notified after: 9")) << all;
    EXPECT_EQ(linesWith(lines, kMalformed), 1) << all;
    const QString line = lines.filter(kMalformed).value(0);
    EXPECT_TRUE(line.contains(QStringLiteral("the systems after "))) << all;
    // Nothing read from the zeros is taken for a system.
    EXPECT_EQ(linesWith(lines, QStringLiteral("Error in")), 0) << all;
    EXPECT_EQ(linesWith(lines, QStringLiteral("Scanning Error")), 0) << all;
}

INSTANTIATE_TEST_SUITE_P(Files, CutShort,
                         ::testing::Values(Cut{"at a page", false}, Cut{"in the middle of a page", true}),
                         [](const ::testing::TestParamInfo<Cut>& i) {
                             return i.param.midPage ? std::string("MidPage") : std::string("AtAPage");
                         });

} // namespace

// ---- The file at the path changed by another program ------------------------

namespace {

enum class Change { MovedOver, Removed, Directory, Emptied };

struct ChangeCase {
    Change change;
    const char* seen;   // as the line says it
    const char* reason; // the load's reason; empty: the file at the path loads
    bool kept;          // the file that was open keeps what was committed to it
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.seen;
}

class FileChanged : public FileTest, public ::testing::WithParamInterface<ChangeCase> {};

// Another program moves a file over the open one, removes it, puts a
// directory in its place or empties it: the next pass says so in one line.
// The file that was open keeps what was committed to it (a checkpoint into it,
// wherever it is now), unless it was emptied: then nothing goes into it. No
// log of it is left for a file at the path, which is loaded as at start-up;
// one that cannot be loaded is said once an hour and tried again at each pass.
TEST_P(FileChanged, TheNextPassLetsTheOldFileGoAndLoadsTheOneAtThePath) {
    const ChangeCase& c = GetParam();
    add(F({{"EntityName", "Old"}, {"CheckType", 4}, {"PeriodTime", 1}}));
    open();
    runPass();
    ASSERT_EQ(notifyCalls, 1);
    ASSERT_GT(sizeOf(path() + QStringLiteral("-wal")), 0); // the recording is in the log, not yet in the file

    // The old file stays reachable, to see what goes into it.
    const QString old = beside("old-file");
    ASSERT_EQ(::link(QFile::encodeName(path()).constData(), QFile::encodeName(old).constData()), 0);
    const QByteArray p = QFile::encodeName(path());
    switch (c.change) {
    case Change::MovedOver:
        makeFile(beside("new.mdb"), {QStringLiteral("New")}, db.clock.now());
        ASSERT_EQ(::rename(QFile::encodeName(beside("new.mdb")).constData(), p.constData()), 0);
        break;
    case Change::Removed:
        ASSERT_EQ(::unlink(p.constData()), 0);
        break;
    case Change::Directory:
        ASSERT_EQ(::unlink(p.constData()), 0);
        ASSERT_EQ(::mkdir(p.constData(), 0755), 0);
        break;
    case Change::Emptied:
        ASSERT_EQ(::truncate(p.constData(), 0), 0);
        break;
    }

    const int from = int(g.log.lines().size());
    runPass();
    // A log that belongs to no file any more is moved aside, not deleted.
    const QStringList aside = asideLogs();
    ASSERT_EQ(aside.size(), c.kept ? 0 : 1);
    QStringList expected{QStringLiteral("DB: %1 %2: the file that was open is let go of %3")
                             .arg(path(), QLatin1String(c.seen),
                                  c.kept
                                      ? QStringLiteral("and keeps what was committed to it.")
                                      : QStringLiteral("without writing into it; its log is moved aside to "
                                                       "%1.")
                                            .arg(aside.value(0)))};
    if (*c.reason)
        expected << QStringLiteral("DB: Unable to load database.")
                 << QStringLiteral("DB: %1: %2").arg(path(), QLatin1String(c.reason));
    else
        expected << QStringLiteral("DB: Version 4 database loaded.");
    EXPECT_EQ(logSince(from), expected);
    const QByteArray oldBytes = bytesOf(old);
    if (c.kept) {
        const FileContent was = contentOf(old);
        EXPECT_EQ(was.states, QStringList{QStringLiteral("Sent")});
        EXPECT_EQ(was.integrity, QStringLiteral("ok"));
    } else {
        EXPECT_TRUE(oldBytes.isEmpty());
    }
    if (*c.reason) {
        // Nothing of the old file's log lies beside the path.
        EXPECT_EQ(sizeOf(path() + QStringLiteral("-wal")), 0);
        EXPECT_FALSE(g.DBOpen);
        EXPECT_EQ(notifyCalls, 1);
        EXPECT_EQ(view.grid.Rows(), 2); // no system shown
        EXPECT_EQ(view.grid.TextMatrix(1, 1), QString());
    } else {
        // The new file's system is checked at this pass; the log beside it is its own.
        EXPECT_TRUE(g.DBOpen);
        EXPECT_EQ(notifyCalls, 2);
        EXPECT_EQ(view.grid.TextMatrix(1, 1), QStringLiteral("New"));
        const FileContent now = contentOf(path());
        EXPECT_EQ(now.names, QStringList{QStringLiteral("New")});
        EXPECT_EQ(now.integrity, QStringLiteral("ok"));
    }

    // Said once: the passes of the next minutes try again in silence.
    for (int minute = 0; minute < 5; ++minute)
        runPass();
    EXPECT_EQ(g.log.lines().size(), from + expected.size());
    EXPECT_EQ(notifyCalls, *c.reason ? 1 : 7);

    if (*c.reason) {
        // A database file put at the path is loaded and checked at the next pass.
        if (c.change == Change::Directory) {
            ASSERT_EQ(::rmdir(p.constData()), 0);
        }
        makeFile(beside("back.mdb"), {QStringLiteral("Back")}, db.clock.now());
        ASSERT_EQ(::rename(QFile::encodeName(beside("back.mdb")).constData(), p.constData()), 0);
        runPass();
        EXPECT_EQ(logSince(from + int(expected.size())),
                  QStringList{QStringLiteral("DB: Version 4 database loaded.")});
        EXPECT_EQ(notifyCalls, 2);
        EXPECT_EQ(view.grid.TextMatrix(1, 1), QStringLiteral("Back"));
    }

    // At exit, nothing more goes into the old file; the file at the path is whole.
    CloseDatabase(g);
    EXPECT_EQ(bytesOf(old), oldBytes);
    EXPECT_FALSE(exists(path() + QStringLiteral("-wal")) && sizeOf(path() + QStringLiteral("-wal")) > 0);
    EXPECT_EQ(contentOf(path()).integrity, QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileChanged,
    ::testing::Values(
        ChangeCase{Change::MovedOver, "was replaced by another file", "", true},
        ChangeCase{Change::Removed, "is no longer at the path", "No such file or directory", true},
        ChangeCase{Change::Directory, "was replaced by a directory", "Is a directory", true},
        ChangeCase{Change::Emptied, "was emptied (0 bytes)", "the file is empty (0 bytes)", false}),
    [](const ::testing::TestParamInfo<ChangeCase>& i) {
        switch (i.param.change) {
        case Change::MovedOver:
            return std::string("MovedOver");
        case Change::Removed:
            return std::string("Removed");
        case Change::Directory:
            return std::string("Directory");
        case Change::Emptied:
            return std::string("Emptied");
        }
        return std::string();
    });

// A good copy put back over a damaged file (cp: the same file, written over)
// is loaded at the next pass as a file of its own, not served from what SQLite
// held of the damaged one, and the damaged file's log is never applied to it.
TEST_F(DamagedFile, AGoodCopyPutBackIsReadAtTheNextPass) {
    open();
    runPass();
    ASSERT_EQ(notifyCalls, 1);
    // The copy: the first system renamed, the last one due at once, so that a
    // pass over all of it shows.
    const QString good = db.dir() + QStringLiteral("/good.mdb");
    Database::open(db.path())->exec(QStringLiteral("VACUUM INTO '%1'").arg(good));
    {
        auto copy = Database::open(good);
        copy->exec(QStringLiteral("UPDATE tblEntity SET EntityName = 'Restored 00001' WHERE EntityID = 1"));
        copy->exec(QStringLiteral("UPDATE tblEntity SET CheckType = 4, NextCheck = '2026-03-13 10:00:00' "
                                  "WHERE EntityName = 'System %1'")
                       .arg(kSystems, 5, 10, QLatin1Char('0')));
    }
    scribble(pageHolding("System 01200"), 3);
    commitElsewhere();
    runPass();
    ASSERT_EQ(linesWith(g.log.lines(), kMalformed), 1);
    ASSERT_EQ(notifyCalls, 2);

    {
        QFile f(db.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray bytes = bytesOf(good);
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    const int lines = int(g.log.lines().size());
    runPass();
    QStringList said;
    for (const QString& l : g.log.lines().mid(lines))
        said << l.mid(6); // without the time
    const QString aside = db.path() + QStringLiteral("-wal.left-") +
                          said.value(0).section(QStringLiteral("-wal.left-"), 1).chopped(1);
    EXPECT_TRUE(QFile::exists(aside)) << aside.toStdString();
    EXPECT_EQ(said, QStringList(
                        {QStringLiteral("DB: %1 was written over in place by another program: the file that "
                                        "was open is let go of without writing into it; its log is moved "
                                        "aside to %2.")
                             .arg(db.path(), aside),
                         QStringLiteral("DB: Version 4 database loaded.")}));
    EXPECT_EQ(notifyCalls, 3); // loaded as at start-up: the first system is due
    EXPECT_EQ(view.grid.Rows(), kSystems + 1);
    EXPECT_EQ(view.grid.TextMatrix(1, 1), QStringLiteral("Restored 00001"));
    EXPECT_EQ(field(1, QStringLiteral("EntityName")), QVariant(QStringLiteral("Restored 00001")));

    CloseDatabase(g);
    const FileContent after = contentOf(db.path());
    EXPECT_EQ(after.integrity, QStringLiteral("ok"));
    EXPECT_EQ(after.names.value(0), QStringLiteral("Restored 00001"));
    EXPECT_EQ(after.names.size(), kSystems);
}

// Another program is reading the old file when a file is moved over it: what
// was committed to the old file goes into it, but the log beside the path is
// still that program's, so the file moved over it is not read with that log;
// once the program has ended, the log it left is moved aside (not deleted) and
// the file at the path is loaded.
TEST_F(FileTest, AnOldFileAnotherProgramReadsKeepsTheNewFileUnloaded) {
    add(F({{"EntityName", "Old"}, {"CheckType", 4}, {"PeriodTime", 1}}));
    open();
    runPass();
    ASSERT_EQ(notifyCalls, 1);
    const QString old = beside("old-file");
    ASSERT_EQ(::link(QFile::encodeName(path()).constData(), QFile::encodeName(old).constData()), 0);
    OtherProgram other(path());
    ASSERT_EQ(other.run(QStringLiteral("BEGIN")), QStringLiteral("ok"));
    ASSERT_EQ(other.run(QStringLiteral("SELECT count(*) FROM tblEntity")), QStringLiteral("ok"));
    moveNewFileOver();

    const int from = int(g.log.lines().size());
    runPass();
    const QString wal = path() + QStringLiteral("-wal");
    // The reading began after the program's last commit: all of it could go into the file.
    EXPECT_EQ(logSince(from), keptByAnotherProgram());
    EXPECT_EQ(contentOf(old).states, QStringList{QStringLiteral("Sent")});
    EXPECT_EQ(notifyCalls, 1);
    runPass();
    EXPECT_EQ(logSince(from).size(), 3);

    ASSERT_EQ(other.run(QStringLiteral("COMMIT")), QStringLiteral("ok"));
    other.end();
    runPass();
    // SQLite leaves the log of a file moved away: nobody uses it now.
    const QStringList aside = asideLogs();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(logSince(from + 3),
              QStringList({QStringLiteral("DB: the log %1 of the file that was at the path before, which no "
                                          "program uses any more, is moved aside to %2.")
                               .arg(wal, aside.first()),
                           QStringLiteral("DB: Version 4 database loaded.")}));
    EXPECT_EQ(notifyCalls, 2);
    EXPECT_EQ(contentOf(path()).names, QStringList{QStringLiteral("New")});
    const FileContent was = contentOf(old);
    EXPECT_EQ(was.states, QStringList{QStringLiteral("Sent")});
    EXPECT_EQ(was.integrity, QStringLiteral("ok"));
}

// The database's file system full: no result of any system can be recorded,
// and the one line (once an hour) says so, with the path and the reason,
// rather than that one system is passed over. Room again, results are
// recorded and notified at the next pass.
class FullDisk : public FileTest {};

TEST_F(FullDisk, NoResultIsRecordedAndTheLineSaysSo) {
    if (const QByteArray dir = qgetenv("TELEMOND_FULL_DB_DIR"); !dir.isEmpty()) {
        const QString path = QString::fromLocal8Bit(dir) + QStringLiteral("/KelmDB.MDB");
        g.settings.DatabaseName = path;
        OpenDB(g);
        ASSERT_TRUE(g.DBOpen);
        g.ScanState = ScanWaiting;
        g.SetProcess(ActivityState::Scan);
        InitEntityGrid(view);
        FillEntityGrid(g, view);
        runPass();
        ASSERT_EQ(notifyCalls, 3);

        // Another program fills the disk.
        const QString filler = QString::fromLocal8Bit(dir) + QStringLiteral("/filler");
        {
            QFile f(filler);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (f.write(block) == block.size()) {
            }
        }
        const int from = int(g.log.lines().size());
        runPass();
        runPass();
        const QStringList line{
            QStringLiteral(
                "DB: Cannot update tblEntity: database or disk is full - no result is recorded and no "
                "state change notified until there is room on the disk again; the checks go on (%1).")
                .arg(path)};
        EXPECT_EQ(logSince(from), line);
        EXPECT_EQ(notifyCalls, 3);
        EXPECT_EQ(g.ProcessState(), ActivityState::Scan);
        db.clock.advanceSecs(3600);
        runPass();
        EXPECT_EQ(logSince(from), line + line);

        ASSERT_TRUE(QFile::remove(filler));
        runPass();
        EXPECT_EQ(logSince(from).size(), 2);
        EXPECT_EQ(notifyCalls, 6);
        return;
    }
    SKIP_WITHOUT_NAMESPACES(Namespaces::Mount);
    for (const char* name : {"A", "B", "C"})
        add(F({{"EntityName", name}, {"CheckType", 4}, {"PeriodTime", 1}}));
    const QString dir = db.dir() + QStringLiteral("/full");
    ASSERT_TRUE(QDir().mkpath(dir));
    rerunInMountNamespace(
        "FullDisk.NoResultIsRecordedAndTheLineSaysSo", "TELEMOND_FULL_DB_DIR", dir,
        QStringLiteral("mount -t tmpfs -o size=1m tmpfs \"$1\" && cp \"%1\" \"$1/KelmDB.MDB\"")
            .arg(db.path()));
}

} // namespace
