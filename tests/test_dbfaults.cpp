// The scan pass over a database file that another program damages while the
// program runs.
#include "EngineFixture.h"

#include "store/Database.h"
#include "store/FieldCatalog.h"

#include <QFile>
#include <QFileInfo>
#include <random>
#include <sqlite3.h>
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
