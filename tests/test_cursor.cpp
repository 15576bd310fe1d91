/*
 * Tests TableCursor and Database on a fresh database file per test: moving, seeking and bookmarks,
 * type conversion on writes, reading values that plain SQL stored, key allocation, and whether
 * changes from other cursors, connections and forked processes show up. The fixture opens the file
 * and one cursor on the entity table. Its add() helper appends a row and returns the new key. Many
 * tests change rows behind the cursor through db->exec or commitElsewhere, then check that the
 * cursor's next reads match the stored rows. Failures to open or create a file, and durability
 * after a crash, are tested without the fixture.
 */
#include "TestSupport.h"

#include "store/Database.h"
#include "store/DbError.h"
#include "store/Schema.h"
#include "store/TableCursor.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Members are initialised in declaration order, so t must come before db, which opens t.path(),
// and db before rs, which is opened from it. The table is named TBLENTITY here and tblEntity
// elsewhere, so these tests reach the same table with either spelling.
class CursorTest : public ::testing::Test {
protected:
    TempDb t;
    std::unique_ptr<Database> db = Database::open(t.path());
    std::unique_ptr<TableCursor> rs = db->openTable(QStringLiteral("TBLENTITY"));

    // Appends a row with only EntityName set, saves it, then moves to the last record in key order
    // and returns its entityid, written in lower case. That is the new row's key only while keys
    // keep growing, which the next tests check.
    int add(const QString& name) {
        rs->addNew();
        rs->setField(QStringLiteral("EntityName"), name);
        rs->update();
        rs->moveLast();
        return rs->field(QStringLiteral("entityid")).toInt();
    }
};

// On an empty table eof() is true at once, and moving, reading a field or starting an edit throw
// DbError rather than yielding empty values.
TEST_F(CursorTest, EmptyTableFailsToMoveAndHasNoCurrentRecord) {
    EXPECT_TRUE(rs->eof());
    EXPECT_THROW(rs->moveFirst(), DbError);
    EXPECT_THROW(rs->moveLast(), DbError);
    EXPECT_THROW(rs->field(QStringLiteral("EntityName")), DbError);
    EXPECT_THROW(rs->edit(), DbError);
}

// On a fresh table the first key is 1, and each later add gets a larger one.
TEST_F(CursorTest, WalksInKeyOrderAndSeeksByKey) {
    const int a = add(QStringLiteral("A")), b = add(QStringLiteral("B")), c = add(QStringLiteral("C"));
    EXPECT_EQ(a, 1);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // The index chooses the key order used by seek; its name is given in lower case here.
    rs->setIndex(QStringLiteral("primarykey"));
    QStringList seen;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        seen << rs->field(QStringLiteral("EntityName")).toString();
    EXPECT_EQ(seen, QStringList({"A", "B", "C"}));
    // After the walk the cursor stands past the last row, where there is no current record to
    // read.
    EXPECT_THROW(rs->field(QStringLiteral("EntityName")), DbError); // at EOF

    rs->seek(QStringLiteral("="), b);
    ASSERT_FALSE(rs->noMatch());
    EXPECT_EQ(rs->field(QStringLiteral("EntityName")).toString(), QStringLiteral("B"));
    // After a seek, moveNext carries on in key order from the row found, here from B to C.
    rs->moveNext();
    EXPECT_EQ(rs->field(QStringLiteral("EntityName")).toString(), QStringLiteral("C"));

    // A seek for an absent key sets noMatch and leaves no current record; naming an unknown index
    // also throws.
    rs->seek(QStringLiteral("="), 999);
    EXPECT_TRUE(rs->noMatch());
    EXPECT_THROW(rs->field(QStringLiteral("EntityName")), DbError);
    EXPECT_THROW(rs->setIndex(QStringLiteral("NoSuchIndex")), DbError);
}

// With rows A=1 and B=2, deleting B and adding C gives C the key 3: a freed key is not handed out
// again.
TEST_F(CursorTest, KeysAreNeverReusedAndStopAt32767) {
    add(QStringLiteral("A"));
    const int b = add(QStringLiteral("B"));
    rs->seek(QStringLiteral("="), b);
    rs->deleteRecord();
    EXPECT_THROW(rs->field(QStringLiteral("EntityName")), DbError);
    EXPECT_EQ(add(QStringLiteral("C")), b + 1);

    // Setting the table's sqlite_sequence entry to 32766 makes 32767 the next key. One more insert
    // must throw and leave recordCount as it was, so a refused insert leaves no partial row
    // behind.
    db->exec(QStringLiteral("UPDATE sqlite_sequence SET seq = 32766 WHERE name = 'tblEntity'"));
    EXPECT_EQ(add(QStringLiteral("Last")), 32767);
    const qint64 before = rs->recordCount();
    rs->addNew();
    rs->setField(QStringLiteral("EntityName"), QStringLiteral("Too many"));
    EXPECT_THROW(rs->update(), DbError);
    EXPECT_EQ(rs->recordCount(), before);
}

// A case with an invalid expected value must make setField throw. Every write goes to the one
// addNew buffer, and each accepted value is read back with field() before any update. Strings are
// trimmed and parsed, so " 7 " gives 7, and halves round to even, so 2.5 gives 2 and 3.5 gives 4.
// Text, an empty string, 40000 and 1e300 are refused for CheckType. The EntityName cases show a
// limit of 50 characters.
TEST_F(CursorTest, WritesConvertToTheFieldTypeOrFail) {
    const UsTexts us; // exact texts
    rs->addNew();
    struct Case {
        const char* field;
        QVariant in;
        QVariant expected; // invalid: the write fails
    } cases[] = {
        {"CheckType", QStringLiteral(" 7 "), 7},
        {"CheckType", QStringLiteral("2.5"), 2}, // halves to even
        {"CheckType", QStringLiteral("3.5"), 4},
        {"CheckType", QStringLiteral("abc"), {}},
        {"CheckType", QStringLiteral(""), {}},
        {"CheckType", 40000, {}},
        {"CheckType", 1e300, {}},
        {"IsDisabled", QStringLiteral("True"), true},
        {"IsDisabled", 0, false},
        {"NextCheck", QDate(2026, 12, 13), At(2026, 12, 13)},
        {"NextCheck", QStringLiteral("12/13/2026 11:17:09 PM"), At(2026, 12, 13, 23, 17, 9)},
        {"NextCheck", QStringLiteral("not a date"), {}},
        {"NextCheck", QDateTime(), {}},
        {"NextCheck", QDateTime(QDate(10000, 1, 1), QTime(0, 0)), {}},
        {"EntityName", QString(50, QLatin1Char('x')), QString(50, QLatin1Char('x'))},
        {"EntityName", QString(51, QLatin1Char('x')), {}},
    };
    // The two traces put the field name and the input text into any failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        SCOPED_TRACE(c.in.toString().toStdString());
        if (!c.expected.isValid()) {
            EXPECT_THROW(rs->setField(QString::fromLatin1(c.field), c.in), DbError);
        } else {
            rs->setField(QString::fromLatin1(c.field), c.in);
            EXPECT_EQ(rs->field(QString::fromLatin1(c.field)), c.expected);
        }
    }
    // Null is accepted for EntityName. A refused write leaves the buffer as it was, so NextCheck
    // still holds the last accepted value, the 11:17:09 PM string, when the row is saved. moveLast
    // reaches the new row because it has the highest key.
    rs->setField(QStringLiteral("EntityName"), QVariant());
    rs->update();
    rs->moveLast();
    EXPECT_TRUE(rs->field(QStringLiteral("EntityName")).isNull());
    EXPECT_EQ(rs->field(QStringLiteral("NextCheck")).toDateTime(), At(2026, 12, 13, 23, 17, 9));
    EXPECT_THROW(rs->field(QStringLiteral("NoSuchField")), DbError);
}

// Plain SQL stores reals in BeenDown. The cursor reads them as whole numbers rounded half to even:
// 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and 7.4 gives 7. 1e300, which is too large for that,
// comes back as the text "1e+300".
TEST_F(CursorTest, RealsStoredByAnotherProgramReadAsWholeNumbers) {
    const int id = add(QStringLiteral("A"));
    const std::pair<const char*, QVariant> cases[] = {
        {"2.5", 2}, {"3.5", 4}, {"-2.5", -2}, {"7.4", 7}, {"1e300", QStringLiteral("1e+300")}};
    for (const auto& [stored, expected] : cases) {
        db->exec(QStringLiteral("UPDATE tblEntity SET BeenDown = %1").arg(QLatin1String(stored)));
        rs->seek(QStringLiteral("="), id);
        EXPECT_EQ(rs->field(QStringLiteral("BeenDown")), expected) << stored;
    }
}

TEST_F(CursorTest, DatesStoredByAnotherProgramReadAsWallClockTimesOrAsText) {
    // Amsterdam kept local mean time (+0:19:32) in 1899 and has summer time:
    // neither may move a stored date-time.
    const LocalZone zone("Europe/Amsterdam");
    const int id = add(QStringLiteral("A"));
    // A stored number counts days from this date, and its fraction is the part of a day. For
    // example, 46000.5 gives day 46000 at 12:00. 0.09375 × 24 = 2.25 hours gives 02:15, and 0.75
    // gives 18:00. For -1.25 the day is -1 (29 December) with 0.25 forward, giving 06:00.
    // 0.99999999 is about a millisecond short of midnight and rounds up to the next day.
    const QDate zero(1899, 12, 30);
    const std::pair<const char*, QVariant> cases[] = {
        {"46000", QDateTime(zero.addDays(46000), QTime(0, 0))},
        {"46000.5", QDateTime(zero.addDays(46000), QTime(12, 0))},
        {"46203.75", QDateTime(zero.addDays(46203), QTime(18, 0))}, // July, summer time
        {"46203.7500000001", QDateTime(zero.addDays(46203), QTime(18, 0))},
        {"46111.0937500", QDateTime(zero.addDays(46111), QTime(2, 15))}, // 29 March 2026, in the skipped hour
        {"2.25", QDateTime(QDate(1900, 1, 1), QTime(6, 0))},
        {"-1.25", QDateTime(QDate(1899, 12, 29), QTime(6, 0))}, // the fraction counts forward from the day
        {"0.99999999", QDateTime(QDate(1899, 12, 31), QTime(0, 0))},
        {"'2026-07-01 18:00:00'", At(2026, 7, 1, 18, 0)},
        {"'2026-02-30 10:00:00'", QStringLiteral("2026-02-30 10:00:00")}, // no such day: its plain text
        {"'2026-01-01 24:00:00'", QStringLiteral("2026-01-01 24:00:00")},
        {"'soon'", QStringLiteral("soon")},
    };
    // Only the date and the time are compared, not the zone or offset, so each value is checked as
    // the wall-clock time it names. Text that is not a valid date-time comes back as plain text.
    for (const auto& [stored, expected] : cases) {
        db->exec(QStringLiteral("UPDATE tblEntity SET NextCheck = %1").arg(QLatin1String(stored)));
        rs->seek(QStringLiteral("="), id);
        const QVariant v = rs->field(QStringLiteral("NextCheck"));
        if (expected.typeId() == QMetaType::QDateTime) {
            ASSERT_EQ(v.typeId(), QMetaType::QDateTime) << stored;
            EXPECT_EQ(v.toDateTime().date(), expected.toDateTime().date()) << stored;
            EXPECT_EQ(v.toDateTime().time(), expected.toDateTime().time()) << stored;
        } else {
            EXPECT_EQ(v, expected) << stored;
        }
    }
    // A number written into a date field is such a day count too.
    rs->seek(QStringLiteral("="), id);
    // A double written into a date field is taken as a day count: 46203.75 reads as 18:00 before
    // the update and stays on day 46203 once it is saved.
    rs->edit();
    rs->setField(QStringLiteral("NextCheck"), 46203.75);
    EXPECT_EQ(rs->field(QStringLiteral("NextCheck")).toDateTime().time(), QTime(18, 0));
    rs->update();
    rs->seek(QStringLiteral("="), id);
    EXPECT_EQ(rs->field(QStringLiteral("NextCheck")).toDateTime().date(), zero.addDays(46203));
}

// The bookmark is taken on row A before the edit. Until update, field() reads the edit copy.
TEST_F(CursorTest, EditStoresAtOnceAndBookmarksSurviveNestedWalks) {
    const int a = add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    rs->seek(QStringLiteral("="), a);
    const QByteArray mark = rs->bookmark();
    rs->edit();
    rs->setField(QStringLiteral("CurrentState"), QStringLiteral("Down"));
    EXPECT_EQ(rs->field(QStringLiteral("CurrentState")).toString(), QStringLiteral("Down")); // the edit copy
    rs->update();
    // A full walk moves the cursor to the end, and setBookmark must bring it back to A.
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
    }
    rs->setBookmark(mark);
    EXPECT_EQ(rs->field(QStringLiteral("EntityName")).toString(), QStringLiteral("A"));

    // A second connection (another process, say) sees the change at once.
    auto other = Database::open(t.path());
    auto rs2 = other->openTable(QStringLiteral("tblEntity"));
    rs2->seek(QStringLiteral("="), a);
    EXPECT_EQ(rs2->field(QStringLiteral("CurrentState")).toString(), QStringLiteral("Down"));
}

TEST_F(CursorTest, WalkSeesChangesMadeThroughAnotherCursor) {
    // 600 rows, so the walk outruns the first read-ahead batch.
    for (int i = 0; i < 600; ++i) // more than one read-ahead batch
        add(QStringLiteral("S%1").arg(i));
    // The second cursor is on the same Database. It changes row 3 and deletes row 4 while rs
    // stands on row 2, after those rows were read ahead.
    auto other = db->openTable(QStringLiteral("tblEntity"));
    rs->moveFirst();
    rs->moveNext();
    other->seek(QStringLiteral("="), 3);
    other->edit();
    other->setField(QStringLiteral("EntityName"), QStringLiteral("changed"));
    other->update();
    other->seek(QStringLiteral("="), 4);
    other->deleteRecord();
    // rs must show the changed name for row 3 and skip the deleted row 4 to reach 5. A fresh walk
    // then counts 600 - 1 rows.
    rs->moveNext();
    EXPECT_EQ(rs->field(QStringLiteral("EntityName")).toString(), QStringLiteral("changed"));
    rs->moveNext();
    EXPECT_EQ(rs->field(QStringLiteral("EntityID")).toInt(), 5);
    int n = 0;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        ++n;
    EXPECT_EQ(n, 599);
}

TEST_F(CursorTest, OwnWritesKeepTheWalkTrue) {
    for (int i = 1; i <= 20; ++i)
        add(QStringLiteral("S%1").arg(i));
    // moveFirstReading reads only the listed fields ahead. Other fields, such as EntityName here,
    // are read from the table when asked for.
    rs->moveFirstReading({QStringLiteral("EntityID"), QStringLiteral("NextCheck")});
    rs->seek(QStringLiteral("="), 5);
    EXPECT_EQ(rs->field(QStringLiteral("EntityName")).toString(), QStringLiteral("S5")); // left out, read now
    rs->edit();
    rs->setField(QStringLiteral("EntityName"), QStringLiteral("edited"));
    rs->update();
    rs->seek(QStringLiteral("="), 7);
    rs->deleteRecord();
    // The deleted row's place is kept, so moveNext goes on to key 8 rather than failing or
    // restarting.
    rs->moveNext(); // on from the deleted record's place
    EXPECT_EQ(rs->field(QStringLiteral("EntityID")).toInt(), 8);
    rs->seek(QStringLiteral("="), 7);
    EXPECT_TRUE(rs->noMatch());
    // The walk from 4 reaches row 5, and the read-ahead data must hold the edited name, not the
    // old S5.
    rs->seek(QStringLiteral("="), 4);
    rs->moveNext();
    EXPECT_EQ(rs->field(QStringLiteral("EntityName")).toString(), QStringLiteral("edited"));
    QStringList seen;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        seen << rs->field(QStringLiteral("EntityName")).toString();
    // Keys 1 to 20 minus the deleted 7 give 19 rows. Index 4 is key 5, after keys 1 to 4.
    EXPECT_EQ(seen.size(), 19);
    EXPECT_EQ(seen.value(4), QStringLiteral("edited"));
    EXPECT_FALSE(seen.contains(QStringLiteral("S7")));
}

// Runs the SQL in another process, on a connection of its own.
void commitElsewhere(const QString& path, const char* sql) {
    // The child opens its own connection to path, runs sql, and exits with 0 on success or 1 on
    // any exception. _exit ends the child without running destructors or exit handlers for the
    // state it copied from the test process.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int code = 1;
        try {
            auto other = Database::open(path);
            other->exec(QString::fromLatin1(sql));
            code = 0;
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    // The parent waits for the child and requires a normal exit with status 0. As in any gtest
    // helper, a failed ASSERT here returns only from this function.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Another program changes and deletes rows while a walk holds them read ahead.
TEST_F(CursorTest, WalkServesNoRowChangedOrDeletedByAnotherProgram) {
    // 600 rows, more than one read-ahead batch. moveFirst reads the first batch ahead before the
    // other process changes row 2 and deletes rows 3, 5 and 6.
    for (int i = 1; i <= 600; ++i) // more than one read-ahead batch
        add(QStringLiteral("S%1").arg(i));
    rs->moveFirst();
    auto elsewhere = [&](const char* sql) { commitElsewhere(t.path(), sql); };
    elsewhere("UPDATE tblEntity SET EntityName = 'changed' WHERE EntityID = 2; "
              "DELETE FROM tblEntity WHERE EntityID IN (3, 5, 6)");
    // The cursor must serve the committed state, not its read-ahead copy. Row 2 reads 'changed',
    // moveNext from 2 skips 3 and lands on 4, and a seek for 3 finds nothing.
    rs->seek(QStringLiteral("="), 2);
    EXPECT_EQ(rs->field(QStringLiteral("EntityName")).toString(), QStringLiteral("changed"));
    rs->moveNext();
    EXPECT_EQ(rs->field(QStringLiteral("EntityID")).toInt(), 4);
    rs->seek(QStringLiteral("="), 3);
    EXPECT_TRUE(rs->noMatch());

    // Edits on a row deleted elsewhere fail and touch no other row.
    rs->seek(QStringLiteral("="), 4);
    // Row 4 is deleted after the seek put the cursor on it, so edit throws.
    elsewhere("DELETE FROM tblEntity WHERE EntityID = 4");
    EXPECT_THROW(rs->edit(), DbError);
    rs->seek(QStringLiteral("="), 7);
    rs->edit();
    rs->setField(QStringLiteral("EntityName"), QStringLiteral("mine"));
    // Row 7 is deleted between edit and update, so update throws. cancelUpdate then drops the edit
    // copy.
    elsewhere("DELETE FROM tblEntity WHERE EntityID = 7");
    EXPECT_THROW(rs->update(), DbError);
    rs->cancelUpdate();

    // Five rows are gone: 3, 5, 6, 4 and 7. Every other row still has its S<id> name, and row 2
    // has 'changed', which shows that the failed edits wrote to no other row.
    int n = 0;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        ++n;
        const int id = rs->field(QStringLiteral("EntityID")).toInt();
        const QString expected = id == 2 ? QStringLiteral("changed") : QStringLiteral("S%1").arg(id);
        EXPECT_EQ(rs->field(QStringLiteral("EntityName")).toString(), expected) << id;
    }
    EXPECT_EQ(n, 600 - 5);
}

// Within an engine step the seeks share one look for other programs' commits;
// another connection of this process is seen at once, another program's
// commit by the next step.
// After an edit the record and its read-ahead copy hold the row as the table
// stores it: the column's own conversions and a trigger's changes included.
TEST_F(CursorTest, EditedRowReadsAsStored) {
    // The declared types MEMO, DOUBLE, TEXT(10) and DATETIME let the table apply its own
    // conversions to what the cursor writes.
    db->exec(QStringLiteral("CREATE TABLE tblOther (ID INTEGER PRIMARY KEY, Memo MEMO, Amount DOUBLE, "
                            "Label TEXT(10), Seen DATETIME, Touched INTEGER)"));
    db->exec(QStringLiteral("INSERT INTO tblOther (Memo, Amount, Label, Touched) VALUES ('a', 1, 'x', 0), "
                            "('b', 2, 'y', 0)"));
    auto other = db->openTable(QStringLiteral("tblOther"));
    // Edits the first row and saves it. A fresh cursor, read straight from the table, must then
    // show the same value in each field. After that, the cursor moves on and seeks back to row 1,
    // so the check also covers the read-ahead copy of that row.
    auto edit = [&](std::initializer_list<std::pair<const char*, QVariant>> values) {
        other->moveFirst();
        other->edit();
        for (const auto& [name, value] : values)
            other->setField(QString::fromLatin1(name), value);
        other->update();
        auto fresh = db->openTable(QStringLiteral("tblOther"));
        for (const char* f : {"Memo", "Amount", "Label", "Seen", "Touched"}) {
            const QString name = QString::fromLatin1(f);
            EXPECT_EQ(other->field(name), fresh->field(name)) << f;
        }
        other->moveNext(); // the read-ahead copy too
        other->seek(QStringLiteral("="), 1);
        EXPECT_EQ(other->field(QStringLiteral("Touched")), fresh->field(QStringLiteral("Touched")));
    };
    // The test does not state the stored forms of "1e2", "3.50", "007" or the date-time. It only
    // requires that the edited cursor reads whatever the table stored.
    edit({{"Memo", QStringLiteral("1e2")},
          {"Amount", QStringLiteral("3.50")},
          {"Label", QStringLiteral("007")},
          {"Seen", QDateTime(QDate(2026, 3, 13), QTime(10, 0))}});
    edit({{"Memo", QStringLiteral("plain")}, {"Label", QStringLiteral("x")}});
    // A trigger added later changes more than the fields written.
    db->exec(QStringLiteral("CREATE TRIGGER tblOther_touch AFTER UPDATE OF Memo ON tblOther "
                            "BEGIN UPDATE tblOther SET Touched = Touched + 1 WHERE ID = new.ID; END"));
    // With the trigger in place, editing Memo also raises Touched. Touched is not among the
    // written fields, yet both the record and its read-ahead copy must show the new count.
    edit({{"Memo", QStringLiteral("again")}, {"Label", QStringLiteral("y")}});
}

TEST_F(CursorTest, StepSeesThisProcessAtOnceAndOtherProgramsByTheNextStep) {
    for (int i = 1; i <= 3; ++i)
        add(QStringLiteral("S%1").arg(i));
    // Each call seeks row 2 again, so each read gives the row as the step currently sees it.
    auto name = [&] {
        rs->seek(QStringLiteral("="), 2);
        return rs->field(QStringLiteral("EntityName")).toString();
    };
    // Each moveFirst in this step reads the rows ahead again before the next change is made.
    db->beginSteadyStep();
    rs->moveFirst(); // the rows are read ahead
    EXPECT_EQ(name(), QStringLiteral("S2"));
    auto near = Database::open(t.path());
    // A second connection in this process writes outside any transaction. The next seek sees the
    // change at once, despite the read-ahead.
    near->exec(QStringLiteral("UPDATE tblEntity SET EntityName = 'near' WHERE EntityID = 2"));
    EXPECT_EQ(name(), QStringLiteral("near"));
    rs->moveFirst();
    {
        // The change made inside near's transaction is not seen while the transaction is open,
        // only after commit.
        Database::Transaction tx(*near);
        near->exec(QStringLiteral("UPDATE tblEntity SET EntityName = 'held' WHERE EntityID = 2"));
        EXPECT_EQ(name(), QStringLiteral("near"));
        tx.commit();
    }
    EXPECT_EQ(name(), QStringLiteral("held"));
    rs->moveFirst();
    // Another process commits during the step. Only after endSteadyStep and a new beginSteadyStep
    // does the test require the new name.
    commitElsewhere(t.path(), "UPDATE tblEntity SET EntityName = 'far' WHERE EntityID = 2");
    db->endSteadyStep();
    db->beginSteadyStep();
    EXPECT_EQ(name(), QStringLiteral("far"));
    db->endSteadyStep();
}

TEST_F(CursorTest, AddedFieldIsNullInOldRowsAndDefaultInNewOnes) {
    const int old = add(QStringLiteral("old"));
    // The field is added while rs is open on the table, with a length of 20 and a default of
    // "dflt".
    db->addField(QStringLiteral("tblEntity"),
                 FieldDef::text(QStringLiteral("Extra"), 20, QStringLiteral("dflt")));
    rs->seek(QStringLiteral("="), old);
    // The row that existed before gets null in the new field, not the default. A row added
    // afterwards gets the default, and its key still follows on from the old one.
    EXPECT_TRUE(rs->field(QStringLiteral("Extra")).isNull());
    const int fresh = add(QStringLiteral("new"));
    EXPECT_EQ(fresh, old + 1);
    rs->seek(QStringLiteral("="), fresh);
    // The upper-case "EXTRA" finds the field, so this name lookup ignores case.
    EXPECT_EQ(rs->field(QStringLiteral("EXTRA")).toString(), QStringLiteral("dflt"));
    rs->setIndex(QStringLiteral("PrimaryKey")); // the index survives
}

// Opening a missing path throws and does not create a file there.
TEST(DatabaseOpen, RefusesMissingAndForeignFilesAndLeavesThemAlone) {
    QTemporaryDir dir;
    EXPECT_THROW(Database::open(dir.filePath(QStringLiteral("missing.mdb"))), DbError);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.mdb"))));

    const QString foreign = dir.filePath(QStringLiteral("foreign.mdb"));
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'J' are not a database. Opening them throws, and the file still holds exactly
    // those bytes afterwards.
    const QByteArray junk(4096, 'J');
    f.write(junk);
    f.close();
    EXPECT_THROW(Database::open(foreign), DbError);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
}

TEST(DatabaseCreate, RefusesToOverwrite) {
    TempDb t;
    // Creating a database over an existing file throws, and the file still opens afterwards.
    // Opening an unknown table throws.
    EXPECT_THROW(Schema::CreateDatabaseFile(t.path()), DbError);
    auto db = Database::open(t.path());
    EXPECT_THROW(db->openTable(QStringLiteral("tblNothing")), DbError);
}

} // namespace

namespace {

TEST(DatabaseDurability, AnUpdateSurvivesACrashRightAfterIt) {
    TempDb t;
    // One row exists. The child's cursor opens on it and edits it without moving.
    t.addEntity({{"EntityName", "before"}});
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child stores one change and dies at once, closing nothing.
        auto db = Database::open(t.path());
        auto rs = db->openTable(QStringLiteral("tblEntity"));
        rs->edit();
        rs->setField(QStringLiteral("EntityName"), QStringLiteral("after"));
        rs->update();
        ::kill(::getpid(), SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The child must have died from the signal. A fresh open must then read "after", so the change
    // was on disk when update returned.
    ASSERT_TRUE(WIFSIGNALED(status));
    auto db = Database::open(t.path());
    auto rs = db->openTable(QStringLiteral("tblEntity"));
    EXPECT_EQ(rs->field(QStringLiteral("EntityName")).toString(), QStringLiteral("after"));
}

} // namespace
