/*
 * Tests the notification rules, the page writer and the update e-mail against a NotifyFixture. The
 * fixture supplies a temporary database, a spool directory for .Q00 mail files, a page directory
 * for .pag files, and counts of stop and HTML calls. BuildMessage fills MessageText, NumericText
 * and SMSText from the current system and the new state. NotifyPersonnel walks the system's list
 * and calls NotifyPerson for each member, who gets up to four files in a fixed order: e-mail,
 * alpha page, numeric page and SMS e-mail. Each file takes the next QueueSeq number.
 */
#include "NotifyFixture.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// ---- Message texts ---------------------------------------------------------

struct TextCase {
    // A BuildMessage case holds the check type, the new state and the stored numeric code, then
    // the message text, numeric text and operating-log fields expected.
    int checkType;
    const char* newState;
    const char* numericCode;
    const char* message;
    const char* numeric;
    QStringList logLine;
};

TEST(BuildMessage, TextsPerCheckType) {
    // Types 4, 5 and 6 give their own Test, Update and Start texts and pass the numeric code
    // through as it is. Any other type, 42 included, gets the state-change text and the code
    // followed by *11 for exactly "Up" and *00 otherwise, so "up" and "?" both give *00. The log
    // fields are the kind, the system name (the program's own name for types 4 to 6) and the
    // state.
    const TextCase cases[] = {
        {4, "Sent", "123", "3:07 PM Telemond Test", "123", {"Test", "Telemond", "Sent"}},
        {5, "Sent", "123", "Update", "123", {"Update", "Telemond", "Sent"}},
        {6, "Sent", "123", "Telemond starting @ 3:07 PM", "123", {"Start", "Telemond", "Sent"}},
        {0, "Down", "123", "System Web: state changed to Down @ 3:07 PM", "123*00", {"State", "Web", "Down"}},
        {1, "Up", "123", "System Web: state changed to Up @ 3:07 PM", "123*11", {"State", "Web", "Up"}},
        {8, "?", "123", "System Web: state changed to ? @ 3:07 PM", "123*00", {"State", "Web", "?"}},
        {2, "up", "", "System Web: state changed to up @ 3:07 PM", "*00", {"State", "Web", "up"}},
        {7, "Up", "", "System Web: state changed to Up @ 3:07 PM", "*11", {"State", "Web", "Up"}},
        {42, "Down", "9", "System Web: state changed to Down @ 3:07 PM", "9*00", {"State", "Web", "Down"}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.checkType);
        // A fresh fixture per case, so each operating log holds exactly the one entry of that
        // case.
        NotifyFixture f;
        f.db.clock.set(At(2026, 12, 13, 15, 7, 9));
        // Logging is switched on so the entry is written; the next test shows no entry without it.
        f.g().settings.LogEnabled = true;
        const int id = f.db.addEntity(
            {{"EntityName", "Web"}, {"CheckType", c.checkType}, {"NumericCode", c.numericCode}});
        f.standOn(id);
        f.n.rules.BuildMessage(QString::fromLatin1(c.newState));
        EXPECT_EQ(f.g().MessageText, QString::fromLatin1(c.message));
        EXPECT_EQ(f.g().NumericText, QString::fromLatin1(c.numeric));
        EXPECT_EQ(f.g().SMSText, f.g().MessageText);
        ASSERT_EQ(f.logEntries.size(), 1);
        EXPECT_EQ(f.logEntries[0], c.logLine);
    }
}

TEST(BuildMessage, MidnightHourAndNoLogLineWhenLoggingIsOff) {
    NotifyFixture f;
    f.db.clock.set(At(2026, 12, 13, 0, 5, 0));
    const int id = f.db.addEntity({{"CheckType", 6}});
    f.standOn(id);
    f.n.rules.BuildMessage(QStringLiteral("Sent"));
    // Hour 0 reads as 12 AM in the 12-hour form.
    EXPECT_EQ(f.g().MessageText, QStringLiteral("Telemond starting @ 12:05 AM"));
    // This fixture never enables logging, so no entry is written.
    EXPECT_TRUE(f.logEntries.isEmpty());
    // A system whose name and code hold nothing still gets its texts.
    const int bare = f.db.addEntity({{"EntityName", QVariant()}, {"NumericCode", QVariant()}});
    f.standOn(bare);
    f.n.rules.BuildMessage(QStringLiteral("Down"));
    // A Null name reads as empty, and a Null code leaves only the *00 suffix.
    EXPECT_EQ(f.g().MessageText, QStringLiteral("System : state changed to Down @ 12:05 AM"));
    EXPECT_EQ(f.g().NumericText, QStringLiteral("*00"));
}

// ---- The Notify step -------------------------------------------------------

TEST(NotifyPersonnel, SystemWithoutListLogsTheTextAndReturnsToScan) {
    // NotifyID 0 is a system without a list.
    NotifyFixture f;
    const int person = f.db.addPerson({{"EMail", "ann@example.invalid"}});
    f.db.addNotify(QStringLiteral("Ops"), {person});
    const int id = f.db.addEntity({{"EntityName", "Web"}, {"NotifyID", 0}});
    f.standOn(id);
    f.g().MessageText = QStringLiteral("System Web: state changed to Down @ 3:07 PM");
    // Process 11 is the Notify caption in the ActivityState table, and process 1, expected
    // afterwards, is Scan.
    f.g().SetProcess(11);
    f.n.rules.NotifyPersonnel();
    // Even with no list, the message text is logged once, after the fixture clock's 23:17.
    EXPECT_EQ(f.newLog(), QStringList{"23:17 System Web: state changed to Down @ 3:07 PM"});
    EXPECT_TRUE(f.allFiles().isEmpty());
    EXPECT_EQ(f.g().ProcessState(), 1);
    EXPECT_EQ(f.view.grid.HighLight(), 0);
    EXPECT_EQ(f.stopCalls, 1);
    EXPECT_EQ(f.htmlCalls, 1);
}

TEST(NotifyPersonnel, MissingSystemOrListStillRunsTheTail) {
    NotifyFixture f;
    f.g().CurrentScanID = 77; // no such system
    f.n.rules.NotifyPersonnel();
    // For an unknown scan key only the closing steps run: the process goes back to 1, with one
    // stop call.
    EXPECT_EQ(f.g().ProcessState(), 1);
    EXPECT_EQ(f.stopCalls, 1);

    const int id = f.db.addEntity({{"NotifyID", 55}}); // no such list: the window was open
    f.standOn(id);
    f.n.rules.NotifyPersonnel();
    // With a system but no such list, the process still moves on to 12, Queue, as after a full
    // walk, and both closing calls run again.
    EXPECT_EQ(f.g().ProcessState(), 12);
    EXPECT_EQ(f.stopCalls, 2);
    EXPECT_EQ(f.htmlCalls, 2);
}

struct WindowCase {
    // A system window case holds TheseHours (true, false or Null), Starting and Ending, the
    // clock's hour and minute, and whether notification goes ahead.
    QVariant theseHours;
    int starting, ending, hour, minute;
    bool open;
};

TEST(NotifyPersonnel, SystemHoursWindow) {
    // A window is open when the clock's hour lies from Starting to Ending inclusive, by hour
    // alone, so 8 to 8 is open from 8:00 through 8:59. A window that starts after it ends, 22 to
    // 6, does not wrap past midnight and stays shut at both 23:00 and 3:00. A TheseHours of false
    // or Null means no window, and a 0 to 24 window is open at 23:59.
    const WindowCase cases[] = {
        {true, 22, 6, 23, 0, false}, {true, 22, 6, 3, 0, false},  {true, 8, 8, 8, 0, true},
        {true, 8, 8, 8, 59, true},   {true, 8, 8, 9, 0, false},   {true, 8, 8, 7, 59, false},
        {true, 0, 24, 23, 59, true}, {false, 22, 6, 23, 0, true}, {QVariant(), 22, 6, 23, 0, true},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.starting << "-" << c.ending << " at " << c.hour << ":" << c.minute);
        NotifyFixture f;
        f.db.clock.set(At(2026, 12, 13, c.hour, c.minute, 0));
        const int person = f.db.addPerson({{"EMail", "ann@example.invalid"}});
        const int list = f.db.addNotify(QStringLiteral("Ops"), {person});
        const int id =
            f.db.addEntity({{"EntityName", "Web"},
                            {"NotifyID", list},
                            {"TheseHours", c.theseHours},
                            {"Starting", c.starting},
                            {"Ending", c.ending},
                            {"NotifyOverride", true}}); // the override leaves the system window alone
        f.standOn(id);
        f.g().MessageText = QStringLiteral("text");
        f.n.rules.NotifyPersonnel();
        // An open window gives one spool file and process 12. A shut one gives no file, process 1
        // and one line naming the system.
        EXPECT_EQ(f.spoolNames().size(), c.open ? 1 : 0);
        EXPECT_EQ(f.g().ProcessState(), c.open ? 12 : 1);
        EXPECT_EQ(f.newLog().filter(QStringLiteral(" Web - Not in notification period for system.")).size(),
                  c.open ? 0 : 1);
    }
}

struct PersonCase {
    // A person case holds the system's override flag, the person's Enabled value, StartHour and
    // EndHour, the clock's hour (always at :30) and whether a file is written.
    bool override;
    QVariant enabled;
    int start, end, hour;
    bool notified;
};

TEST(NotifyPerson, HoursEnabledAndOverride) {
    // Hours are inclusive by hour at both ends, so 17:30 in an 8 to 17 window is notified and
    // 18:30 is not, and 22 to 6 does not wrap. The override ignores the hours but not Enabled:
    // false still blocks. A Null Enabled counts as enabled, with or without the override.
    const PersonCase cases[] = {
        {false, true, 8, 17, 8, true},        {false, true, 8, 17, 17, true},
        {false, true, 8, 17, 18, false},      {false, true, 8, 17, 7, false},
        {false, true, 22, 6, 23, false},      {true, true, 8, 17, 23, true},
        {true, false, 8, 17, 12, false},      {false, false, 8, 17, 12, false},
        {false, QVariant(), 8, 17, 12, true}, {true, QVariant(), 8, 17, 3, true},
    };
    for (const PersonCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "override " << c.override << " hours " << c.start << "-" << c.end
                                        << " at " << c.hour);
        NotifyFixture f;
        f.db.clock.set(At(2026, 12, 13, c.hour, 30, 0));
        const int person = f.db.addPerson({{"EMail", "ann@example.invalid"},
                                           {"Enabled", c.enabled},
                                           {"StartHour", c.start},
                                           {"EndHour", c.end}});
        f.g().MessageText = QStringLiteral("text");
        f.n.rules.NotifyPerson(qint16(person), c.override);
        EXPECT_EQ(f.spoolNames().size(), c.notified ? 1 : 0);
    }
}

TEST(NotifyPerson, DebugLinesAboveTwo) {
    for (int debug : {2, 3}) {
        SCOPED_TRACE(debug);
        NotifyFixture f;
        f.db.clock.set(At(2026, 12, 13, 12, 0, 0));
        f.g().settings.DebugMode = qint16(debug);
        const int ann = f.db.addPerson({{"PersonName", "Ann"}, {"EMail", "ann@example.invalid"}});
        const int bob = f.db.addPerson({{"PersonName", "Bob"}, {"StartHour", 20}, {"EndHour", 22}});
        const int list = f.db.addNotify(QStringLiteral("Ops"), {ann, bob});
        f.standOn(f.db.addEntity({{"NotifyID", list}}));
        f.g().MessageText = QStringLiteral("text");
        f.n.rules.NotifyPersonnel();
        // Only debug levels above 2 add a line per member: one for Ann, who is within her hours,
        // and one for Bob, whose 20 to 22 window leaves out noon.
        const QStringList expected = debug > 2 ? QStringList{"12:00 text", "12:00 Notifying: Ann",
                                                             "12:00 Not notifying Bob - outside of hours."}
                                               : QStringList{"12:00 text"};
        EXPECT_EQ(f.newLog(), expected);
    }
}

TEST(NotifyPerson, AllFourChannelsInOrderWithConsecutiveNumbers) {
    const UsTexts us; // exact texts
    NotifyFixture f;
    f.db.clock.set(At(2026, 12, 13, 15, 7, 9));
    const int person = f.db.addPerson({{"PersonName", "Ann"},
                                       {"EMail", "ann@example.invalid"},
                                       {"AlphaService", "5550100"},
                                       {"AlphaPIN", "77"},
                                       {"NumericService", "5550199"},
                                       {"NumericPIN", "88"},
                                       {"SMSAddress", "5550123@sms.invalid"},
                                       {"SMSType", "S"}});
    const int list = f.db.addNotify(QStringLiteral("Ops"), {person});
    const int id = f.db.addEntity({{"CheckType", 4}, {"NumericCode", "42"}, {"NotifyID", list}});
    f.standOn(id);
    f.n.rules.BuildMessage(QStringLiteral("Sent"));
    // QueueSeq holds the last number used, and each file takes the next one. From 120 the four
    // files are numbered 121 to 124, and the counter ends at 124.
    f.g().QueueSeq = 120;
    f.n.rules.NotifyPersonnel();

    // Spool files are named number.Q00 and pages kv2 followed by the number and .pag, all numbered
    // from the one counter, in the order e-mail, alpha, numeric, SMS.
    EXPECT_EQ(f.allFiles(), QStringList({"121.Q00", "kv2122.pag", "kv2123.pag", "124.Q00"}));
    EXPECT_EQ(f.g().QueueSeq, 124);
    // For a Test system the e-mail carries the text only in SUBJECT, and the body after the blank
    // line is empty.
    EXPECT_EQ(f.spoolFile("121.Q00"),
              QByteArray("VERSION= 3.0\r\nTYPE= EMAIL\r\nTO=ann@example.invalid\r\n"
                         "SUBJECT=3:07 PM Telemond Test\r\nDATE=12/13/2026 3:07:09 PM\r\n"
                         "\r\n\r\n"));
    EXPECT_EQ(f.pageFile("kv2122.pag"),
              QByteArray("VERSION=2.0\r\nTYPE=ALPHA\r\nPRIORITY=100\r\nSERVICE= 5550100\r\n"
                         "ID= 77\r\nMESSAGE=3:07 PM Telemond Test\r\nSOURCE= Telemond\r\n|\r\n"));
    // The numeric page sends NumericText, which for type 4 is the bare code 42.
    EXPECT_EQ(f.pageFile("kv2123.pag"),
              QByteArray("VERSION=2.0\r\nTYPE=NUM\r\nPRIORITY=100\r\nSERVICE= 5550199\r\n"
                         "ID= 88\r\nMESSAGE=42\r\nSOURCE= Telemond\r\n|\r\n"));
    EXPECT_EQ(f.spoolFile("124.Q00"),
              QByteArray("VERSION= 3.0\r\nTYPE= EMAIL\r\nTO=5550123@sms.invalid\r\n"
                         "SUBJECT=3:07 PM Telemond Test\r\nDATE=12/13/2026 3:07:09 PM\r\n"
                         "\r\n\r\n"));
    EXPECT_EQ(f.g().ProcessState(), 12);
}

struct SmsCase {
    // An SMS case holds the address, SMSType, whether an SMS e-mail is written and the expected
    // subject and body.
    const char* address;
    QVariant type;
    bool written;
    QByteArray subjectAndBody; // the SUBJECT value, then what follows the DATE line
};

TEST(NotifyPerson, SmsLengthAndTypeRule) {
    // An address needs at least six characters, so five is refused. Only an upper-case S puts the
    // text in SUBJECT and only B puts it in the body. Any other text, including a lower-case s and
    // empty, still writes a file with neither, while a Null type or an empty address writes none.
    const SmsCase cases[] = {
        {"12345", "S", false, {}},
        {"123456", "S", true, "SUBJECT=Hello|\r\n\r\n"},
        {"123456", "B", true, "SUBJECT=|\r\nHello\r\n"},
        {"123456", "x", true, "SUBJECT=|\r\n\r\n"},
        {"123456", "s", true, "SUBJECT=|\r\n\r\n"},
        {"123456", "", true, "SUBJECT=|\r\n\r\n"},
        {"123456", QVariant(), false, {}},
        {"", "S", false, {}},
    };
    for (const SmsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.address << " / " << c.type.toString().toStdString());
        NotifyFixture f;
        const int person = f.db.addPerson({{"SMSAddress", c.address}, {"SMSType", c.type}});
        f.g().SMSText = QStringLiteral("Hello");
        f.g().MessageText = QStringLiteral("Hello");
        f.n.rules.NotifyPerson(qint16(person), false);
        ASSERT_EQ(f.spoolNames().size(), c.written ? 1 : 0);
        if (!c.written) continue;
        const QByteArray file = f.spoolFile(f.spoolNames()[0]);
        const qsizetype subj = file.indexOf("SUBJECT=");
        const qsizetype date = file.indexOf("DATE=");
        const qsizetype afterDate = file.indexOf("\r\n", date) + 2;
        // Joins the SUBJECT line, cut before the CRLF ahead of DATE, with everything after the
        // DATE line, using | as the seam, so one string checks both the subject and the body.
        EXPECT_EQ(file.mid(subj, date - subj - 2) + '|' + file.mid(afterDate), c.subjectAndBody);
        EXPECT_TRUE(file.startsWith(QByteArray("VERSION= 3.0\r\nTYPE= EMAIL\r\nTO=") + c.address + "\r\n"));
    }
}

TEST(NotifyPersonnel, UpdateSystemSendsTheReportToEachMember) {
    const UsTexts us; // exact texts
    NotifyFixture f;
    f.db.clock.set(At(2026, 12, 13, 15, 7, 9));
    const int ann = f.db.addPerson({{"EMail", "ann@example.invalid"},
                                    {"AlphaService", "5550100"},
                                    {"NumericService", "5550199"},
                                    {"SMSAddress", "5550123@sms.invalid"},
                                    {"SMSType", "B"}});
    const int bob = f.db.addPerson({{"EMail", "bob@example.invalid"}});
    const int list = f.db.addNotify(QStringLiteral("Ops"), {ann, bob});
    f.db.addEntity({{"EntityName", "First"}});
    const int id = f.db.addEntity(
        {{"EntityName", "Report"}, {"CheckType", 5}, {"NumericCode", "7"}, {"NotifyID", list}});
    f.db.addEntity({{"EntityName", "Last"}});
    f.standOn(id);
    f.n.rules.BuildMessage(QStringLiteral("Sent"));
    f.g().QueueSeq = 10;
    f.n.rules.NotifyPersonnel();

    // Type 5 sends the report in place of the plain e-mail. Ann gets it along with both pages and
    // her SMS, and Bob, who has only an address, gets the report alone, giving five files numbered
    // 11 to 15.
    EXPECT_EQ(f.allFiles(), QStringList({"11.Q00", "kv212.pag", "kv213.pag", "14.Q00", "15.Q00"}));
    const QByteArray report1 = f.spoolFile("11.Q00");
    const QByteArray report2 = f.spoolFile("15.Q00");
    EXPECT_TRUE(
        report1.contains("TO=ann@example.invalid\r\nSUBJECT=Telemond Update @ 12/13/2026 3:07:09 PM\r\n"));
    EXPECT_TRUE(report2.contains("TO=bob@example.invalid\r\n"));
    // The report lists every system in the table, so Last, the third one added, appears as entry
    // 03 with state ?.
    EXPECT_TRUE(report2.contains("03. Last(PING) status:?"));
    EXPECT_TRUE(f.pageFile("kv212.pag").contains("\r\nMESSAGE=Update\r\n"));
    EXPECT_TRUE(f.pageFile("kv213.pag").contains("\r\nMESSAGE=7\r\n"));
    // SMS type B puts the short text, Update, in the body.
    EXPECT_TRUE(f.spoolFile("14.Q00").endsWith("\r\n\r\nUpdate\r\n"));
    // Once the reports are built, rsEntity is back on the Report system.
    EXPECT_EQ(f.g().rsEntity->field("EntityName").toString(), QStringLiteral("Report"));
}

// A member that cannot be evaluated comes first on the list: it is passed over
// with one line naming it, at the lowest log level, and the next member is
// still notified.
struct UnusableMemberCase {
    const char* what;
    QVariantMap person; // empty: no such person
    const char* sql;    // run after the rows exist; %1 the person's key, %2 the list's
    const char* line;   // %1 the person's key, %2 the list's
};

TEST(NotifyPersonnel, AnUnusableMemberIsPassedOverAndTheWalkGoesOn) {
    const UnusableMemberCase cases[] = {
        {"never confirmed",
         {{"PersonName", "New"}, {"StartHour", QVariant()}, {"EndHour", QVariant()}, {"Enabled", QVariant()}},
         "",
         "Not notifying New (person %1) - no notification hours stored."},
        {"text for an hour",
         {{"PersonName", "Odd"}},
         "UPDATE tblPersons SET EndHour = 'late' WHERE PersonID = %1",
         "Not notifying Odd (person %1) - EndHour holds \"late\", which is no hour."},
        {"an hour beyond 16 bits",
         {{"PersonName", "Big"}},
         "UPDATE tblPersons SET StartHour = 70000 WHERE PersonID = %1",
         "Not notifying Big (person %1) - StartHour holds \"70000\", which is no hour."},
        {"no such person", {}, "", "Not notifying person 999 - no such person."},
        {"a member key that is no number",
         {{"PersonName", "Gone"}},
         "UPDATE tblNotifyMap SET PersonID = 'x' WHERE PersonID = %1",
         "Not notifying person \"x\" - no valid person key."},
        {"a member without a key",
         {{"PersonName", "Gone"}},
         "UPDATE tblNotifyMap SET PersonID = NULL WHERE PersonID = %1",
         "Not notifying a member of list %2 - no valid person key."},
    };
    for (const UnusableMemberCase& c : cases) {
        SCOPED_TRACE(c.what);
        NotifyFixture f;
        f.db.clock.set(At(2026, 12, 13, 12, 0, 0));
        QVariantMap bad = c.person;
        bad["EMail"] = "bad@example.invalid";
        // Key 999 stands for a person never added. Otherwise the odd person is added first, so it
        // heads the list ahead of Ann.
        const int first = c.person.isEmpty() ? 999 : f.db.addPerson(bad);
        const int ann = f.db.addPerson({{"PersonName", "Ann"}, {"EMail", "ann@example.invalid"}});
        const int list = f.db.addNotify(QStringLiteral("Ops"), {first, ann});
        // Puts the odd person's key in place of %1 and the list's key in place of %2, in both the
        // SQL and the expected line.
        const auto fill = [&](const char* text) {
            return QString::fromLatin1(text)
                .replace(QLatin1String("%1"), QString::number(first))
                .replace(QLatin1String("%2"), QString::number(list));
        };
        // Only cases with SQL alter the rows, after they exist, by a direct statement on the
        // database.
        if (*c.sql) f.g().dbMain->exec(fill(c.sql));
        f.standOn(f.db.addEntity({{"NotifyID", list}}));
        f.g().MessageText = QStringLiteral("text");
        f.n.rules.NotifyPersonnel();
        // One file only, Ann's: the odd member gets none.
        ASSERT_EQ(f.spoolNames().size(), 1);
        EXPECT_TRUE(f.spoolFile(f.spoolNames()[0]).contains("TO=ann@example.invalid\r\n"));
        EXPECT_EQ(f.newLog(), QStringList({"12:00 text", QStringLiteral("12:00 ") + fill(c.line)}));
        // The walk still ends normally, with process 12 and one call each to stop and HTML.
        EXPECT_EQ(f.g().ProcessState(), 12);
        EXPECT_EQ(f.stopCalls, 1);
        EXPECT_EQ(f.htmlCalls, 1);
    }
}

// Membership rows that do not look like rows of a list, stored by another
// program. A cut in the middle of the table's only page, or of a page in the
// middle of a long table: SQLite reads the lost half as rows of Nulls and
// zeros, without an error. A row without a list, before the first member or
// between members: the field allows Null, and the file is sound.
struct OddMapRows {
    enum Kind { Cut, NoListFirst, NoListBetween };
    const char* what;
    Kind kind;
    int others; // members of the list who are not notified (disabled), between the first and the last
};

// A cut ends the walk at the first row that is no membership, with one line,
// as at a failure to read, and the file is to be read afresh; it does not pass
// over them as rows of another list. A row without a list is a member of no
// list: passed over without a line.
TEST(NotifyPersonnel, OddMembershipRowsAreDamageOnlyWhereSQLiteFindsIt) {
    const OddMapRows cases[] = {
        {"a cut in the only page", OddMapRows::Cut, 0},
        {"a cut in a page in the middle", OddMapRows::Cut, 3000},
        {"a row without a list before the first member", OddMapRows::NoListFirst, 0},
        {"3000 rows without a list between two members", OddMapRows::NoListBetween, 3000},
    };
    for (const OddMapRows& c : cases) {
        SCOPED_TRACE(c.what);
        NotifyFixture f;
        f.db.clock.set(At(2026, 12, 13, 12, 0, 0));
        const int ann = f.db.addPerson({{"PersonName", "Ann"}, {"EMail", "ann@example.invalid"}});
        const int bob = f.db.addPerson({{"PersonName", "Bob"}, {"EMail", "bob@example.invalid"}});
        const int off =
            f.db.addPerson({{"PersonName", "Off"}, {"EMail", "off@example.invalid"}, {"Enabled", false}});
        if (c.kind == OddMapRows::NoListFirst)
            f.g().dbMain->exec(
                QStringLiteral("INSERT INTO tblNotifyMap (NotifyID, PersonID) VALUES (NULL, %1)").arg(ann));
        QList<int> members{ann};
        for (int i = 0; i < c.others; ++i)
            members << off;
        members << bob;
        const int list = f.db.addNotify(QStringLiteral("Ops"), members);
        f.standOn(f.db.addEntity({{"NotifyID", list}}));
        Database& db = *f.g().dbMain;
        if (c.kind == OddMapRows::Cut) {
            // All of it in the file; a later commit keeps the database's size in
            // the log, as with a program that runs.
            db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            f.db.addPerson({{"PersonName", "Later"}});
            // Reads the page size and the numbers of the table's leaf pages in order through
            // SQLite's dbstat virtual table.
            sqlite3_stmt* st = db.prepare(QStringLiteral(
                "SELECT (SELECT page_size FROM pragma_page_size), pageno FROM dbstat WHERE name "
                "= 'tblNotifyMap' AND pagetype = 'leaf' ORDER BY pageno"));
            int pageSize = 0;
            QList<int> leaves;
            while (sqlite3_step(st) == SQLITE_ROW) {
                pageSize = sqlite3_column_int(st, 0);
                leaves << sqlite3_column_int(st, 1);
            }
            sqlite3_finalize(st);
            // With no other members the table fits on one leaf; the 3000 others spread it over
            // several.
            ASSERT_EQ(leaves.size() > 1, c.others > 0);
            // Ends the file halfway into the middle leaf. Page numbers start at 1, so a page
            // begins at (page − 1) × size. For example, with 4096-byte pages and page 5, the file
            // ends at 4 × 4096 + 2048 = 18432.
            const qint64 cut = qint64(leaves[leaves.size() / 2] - 1) * pageSize + pageSize / 2;
            // POSIX truncate shortens the file on disk without going through the open connection.
            ASSERT_EQ(::truncate(QFile::encodeName(f.db.path()).constData(), cut), 0);
        }
        // Another program commits: what SQLite held of the table is read again.
        Database::open(f.db.path())
            ->exec(
                c.kind == OddMapRows::NoListBetween
                    ? QStringLiteral("UPDATE tblNotifyMap SET NotifyID = NULL WHERE PersonID = %1").arg(off)
                    : QStringLiteral("INSERT INTO tblPersons (PersonName) VALUES ('Other')"));

        f.g().MessageText = QStringLiteral("text");
        f.n.rules.NotifyPersonnel();
        // Collects the TO address of each spool file and sorts them, so recipients compare
        // regardless of order.
        QStringList sentTo;
        for (const QString& name : f.spoolNames())
            sentTo
                << QString::fromUtf8(f.spoolFile(name)).section(QStringLiteral("TO="), 1).section('\r', 0, 0);
        sentTo.sort();
        if (c.kind == OddMapRows::Cut) {
            // The message line, then one line naming the list with SQLite's malformed-image error.
            EXPECT_EQ(f.newLog(),
                      QStringList({"12:00 text",
                                   QStringLiteral("12:00 Unable to read the members of notification list "
                                                  "%1: Cannot read tblNotifyMap: database disk image is "
                                                  "malformed")
                                       .arg(list)}));
            // Nobody after the damage: Bob, the last member, is not notified.
            EXPECT_FALSE(sentTo.contains(QStringLiteral("bob@example.invalid")))
                << sentTo.join(' ').toStdString();
            // failedAsAFile is true only in the cut cases, and false where the rows are only odd.
            EXPECT_TRUE(db.failedAsAFile());
        } else {
            EXPECT_EQ(f.newLog(), QStringList{"12:00 text"});
            EXPECT_EQ(sentTo, QStringList({"ann@example.invalid", "bob@example.invalid"}));
            EXPECT_FALSE(db.failedAsAFile());
        }
        // Either way the walk closes as usual, with process 12 and one stop call.
        EXPECT_EQ(f.g().ProcessState(), 12);
        EXPECT_EQ(f.stopCalls, 1);
    }
}

TEST(NotifyPersonnel, TheOverrideNotifiesAPersonWithoutHours) {
    NotifyFixture f;
    f.db.clock.set(At(2026, 12, 13, 12, 0, 0));
    const int unconfirmed = f.db.addPerson(
        {{"EMail", "new@example.invalid"}, {"StartHour", QVariant()}, {"EndHour", QVariant()}});
    const int list = f.db.addNotify(QStringLiteral("Ops"), {unconfirmed});
    f.standOn(f.db.addEntity({{"NotifyID", list}, {"NotifyOverride", true}}));
    f.g().MessageText = QStringLiteral("text");
    f.n.rules.NotifyPersonnel();
    // The system's override lets a member with Null hours be notified, and no line about missing
    // hours is written.
    ASSERT_EQ(f.spoolNames().size(), 1);
    EXPECT_EQ(f.newLog(), QStringList{"12:00 text"});
}

TEST(NotifyPersonnel, OnlyTheListsMembersAndMissingPeopleAreSkipped) {
    NotifyFixture f;
    const int ann = f.db.addPerson({{"EMail", "ann@example.invalid"}});
    const int other = f.db.addPerson({{"EMail", "other@example.invalid"}});
    f.db.addNotify(QStringLiteral("Other"), {other});
    const int list = f.db.addNotify(QStringLiteral("Ops"), {999, ann});
    f.standOn(f.db.addEntity({{"NotifyID", list}}));
    f.g().MessageText = QStringLiteral("text");
    f.n.rules.NotifyPersonnel();
    // Only Ann, the present member of this list, gets a file. The other list's member gets
    // nothing, and key 999 yields no file.
    ASSERT_EQ(f.spoolNames().size(), 1);
    EXPECT_TRUE(f.spoolFile(f.spoolNames()[0]).contains("TO=ann@example.invalid\r\n"));
}

// ---- Page files ------------------------------------------------------------

TEST(PageMgr, NamesContentAndFailures) {
    NotifyFixture f;
    f.g().QueueSeq = 120;
    // From 120 the page takes 121, and the counter ends there.
    f.n.pages.WriteAlphaPage(QString(), QString(), QString());
    EXPECT_EQ(f.pageNames(), QStringList{"kv2121.pag"});
    // Empty service, ID and message still give every line. SERVICE, ID and SOURCE have a space
    // after the equals sign and MESSAGE has none, and the file ends with a lone | line.
    EXPECT_EQ(f.pageFile("kv2121.pag"),
              QByteArray("VERSION=2.0\r\nTYPE=ALPHA\r\nPRIORITY=100\r\nSERVICE= \r\nID= \r\n"
                         "MESSAGE=\r\nSOURCE= Telemond\r\n|\r\n"));
    EXPECT_EQ(f.g().QueueSeq, 121);

    // PageDir is a prefix: without a trailing separator the name joins its last part.
    f.g().settings.PageDir = f.pages.path() + QStringLiteral("/pages");
    f.n.pages.WriteNumericPage(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"));
    EXPECT_TRUE(f.pageNames().contains(QStringLiteral("pageskv2122.pag")));

    // A missing directory: no file, one line naming it, the counter still moves.
    f.g().settings.PageDir = f.pages.path() + QStringLiteral("/missing/");
    f.n.pages.WriteAlphaPage(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"));
    EXPECT_EQ(f.g().QueueSeq, 123);
    // The line names the full path and the pager ID, the second argument, with the system's text
    // for ENOENT.
    EXPECT_EQ(f.newLog(), QStringList{QStringLiteral("23:17 Unable to write page file %1/missing/kv2123.pag "
                                                     "(pager ID 2): %2.")
                                          .arg(f.pages.path(), QString::fromLocal8Bit(strerror(ENOENT)))});
    EXPECT_FALSE(QFile::exists(f.pages.path() + QStringLiteral("/missing/kv2123.pag")));

    // A value cannot add lines of its own, nor a NUL.
    EXPECT_EQ(PageMgr::PageFile(QStringLiteral("ALPHA"), QStringLiteral("1"), QStringLiteral("2"),
                                QStringLiteral("a\r\n|\r\n") + QChar(u'\0') + QStringLiteral("b")),
              QByteArray("VERSION=2.0\r\nTYPE=ALPHA\r\nPRIORITY=100\r\nSERVICE= 1\r\nID= 2\r\nMESSAGE=a|b\r\n"
                         "SOURCE= Telemond\r\n|\r\n"));
}

// A page directory that cannot be written (here: a path through a regular
// file, which stops root as well): each lost page is one line, and the SMS
// e-mail of the same person is still written.
TEST(NotifyPerson, UnwritablePageDirIsSaidAndDoesNotStopTheSms) {
    NotifyFixture f;
    const QString plain = f.pages.path() + QStringLiteral("/plain");
    QFile(plain).open(QIODevice::WriteOnly);
    f.g().settings.PageDir = plain + QLatin1Char('/');
    const int person = f.db.addPerson({{"AlphaService", "1"},
                                       {"AlphaPIN", "77"},
                                       {"NumericService", "2"},
                                       {"NumericPIN", "88"},
                                       {"SMSAddress", "5550123@sms.invalid"},
                                       {"SMSType", "B"}});
    f.g().QueueSeq = 1;
    f.n.rules.NotifyPerson(qint16(person), true);
    // With no e-mail address the numbering starts with the alpha page at 2 and the numeric page at
    // 3. Both fail, yet the SMS e-mail still takes 4.
    EXPECT_EQ(f.spoolNames(), QStringList{"4.Q00"});
    // ENOTDIR, because a part of the path is a regular file.
    const QString why = QString::fromLocal8Bit(strerror(ENOTDIR));
    EXPECT_EQ(
        f.newLog(),
        QStringList(
            {QStringLiteral("23:17 Unable to write page file %1/kv22.pag (pager ID 77): %2.").arg(plain, why),
             QStringLiteral("23:17 Unable to write page file %1/kv23.pag (pager ID 88): %2.")
                 .arg(plain, why)}));
}

// The counter is seeded from the time of day, so a restart may meet the
// numbers of an earlier run: files still waiting for the queue or the paging
// gateway. None is replaced; each new file takes the next free number.
TEST(NotifyPerson, FilesLeftByAnEarlierRunAreNeverReplaced) {
    NotifyFixture f;
    const QDir spool(f.spool.path()), pages(f.pages.path());
    const auto leave = [](const QString& path, const QByteArray& data) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    leave(spool.filePath("121.Q00"), "old spool");
    // A link to nowhere is taken too: the create never follows it.
    ASSERT_TRUE(QFile::link(spool.filePath("elsewhere"), spool.filePath("122.Q00")));
    leave(pages.filePath("kv2124.pag"), "old page");
    leave(pages.filePath("kv2126.pag"), "old page 2");
    const int person = f.db.addPerson({{"EMail", "ann@example.invalid"},
                                       {"AlphaService", "5550100"},
                                       {"NumericService", "5550199"},
                                       {"SMSAddress", "5550123@sms.invalid"},
                                       {"SMSType", "S"}});
    f.g().MessageText = f.g().SMSText = QStringLiteral("text");
    f.g().QueueSeq = 120;
    f.n.rules.NotifyPerson(qint16(person), true);

    // Traced from 120: the e-mail passes 121 and the link at 122 and lands on 123. The alpha page
    // passes 124 for 125, the numeric page passes 126 for 127, and the SMS takes 128. A number is
    // passed over only when the same name exists in that kind's directory.
    EXPECT_EQ(f.allFiles(), QStringList({"121.Q00", "123.Q00", "kv2124.pag", "kv2125.pag", "kv2126.pag",
                                         "kv2127.pag", "128.Q00"}));
    EXPECT_EQ(f.g().QueueSeq, 128);
    EXPECT_EQ(f.spoolFile("121.Q00"), QByteArray("old spool"));
    EXPECT_EQ(f.pageFile("kv2124.pag"), QByteArray("old page"));
    EXPECT_EQ(f.pageFile("kv2126.pag"), QByteArray("old page 2"));
    EXPECT_TRUE(QFileInfo(spool.filePath("122.Q00")).isSymLink());
    // The link's target was never created.
    EXPECT_FALSE(QFile::exists(spool.filePath("elsewhere")));
    EXPECT_TRUE(f.spoolFile("123.Q00").contains("\r\nTO=ann@example.invalid\r\n"));
    EXPECT_TRUE(f.pageFile("kv2125.pag").contains("\r\nTYPE=ALPHA\r\n"));
    EXPECT_TRUE(f.pageFile("kv2127.pag").contains("\r\nTYPE=NUM\r\n"));
    EXPECT_TRUE(f.spoolFile("128.Q00").contains("\r\nTO=5550123@sms.invalid\r\n"));
    // Passing over a taken number writes no log line.
    EXPECT_TRUE(f.newLog().isEmpty());
}

// ---- Update e-mail -----------------------------------------------------------

TEST(UpdateMail, ReportLayout) {
    const UsTexts us; // exact texts
    NotifyFixture f;
    f.db.clock.set(At(2026, 12, 13, 15, 7, 9));
    f.db.addEntity({{"EntityName", "Web"},
                    {"CheckType", 1},
                    {"CurrentState", "Up"},
                    {"NextCheck", At(2026, 12, 14, 0, 0, 0)}});
    const int second =
        f.db.addEntity({{"EntityName", "Mail server"}, {"CheckType", 2}, {"IsDisabled", true}});
    f.db.addEntity({{"EntityName", "Odd"},
                    {"CheckType", 9},
                    {"CurrentState", "Down"},
                    {"NextCheck", At(2026, 12, 13, 15, 12, 0)}});
    f.db.addEntity({{"EntityName", "Old"}, {"IsDisabled", QVariant()}});
    const int bad = f.db.addEntity({{"EntityName", "Bad"}, {"CurrentState", "Up"}});
    f.g().dbMain->exec( // no such day: shown as the text it is
        QStringLiteral("UPDATE tblEntity SET NextCheck = '2026-02-30 10:00:00' WHERE EntityID = %1")
            .arg(bad));
    f.g().ShowMessage(QStringLiteral("first"));
    f.g().ShowTime();
    int selected = -1;
    // The hook records which message-log row the report selects.
    f.n.update.hooks().SelectMessageLine = [&](int row) { selected = row; };
    f.standOn(second);
    // From 41 the report becomes spool file 42.
    f.g().QueueSeq = 41;
    f.n.update.SendUpdateMessage(QStringLiteral("ann@example.invalid"));

    // A rule of 78 dashes separates the report's sections.
    const QString sep(78, QLatin1Char('-'));
    // Systems are numbered with two digits. A disabled system, and one whose IsDisabled is Null,
    // shows disabled for both status and next check. Type 9 shows as invalid. A next check at
    // midnight shows the date alone, and a stored text that is no date appears exactly as stored.
    // The message log follows with its own numbering.
    const QString expected =
        QStringLiteral("VERSION= 3.0\r\nTYPE= EMAIL\r\nTO=ann@example.invalid\r\n"
                       "SUBJECT=Telemond Update @ 12/13/2026 3:07:09 PM\r\n"
                       "DATE=12/13/2026 3:07:09 PM\r\n\r\n"
                       "Telemond Status for 12/13/2026 3:07:09 PM\r\nSYSTEM REPORT\r\n") +
        sep +
        QStringLiteral("\r\n"
                       "01. Web(HTTP) status:Up, Next check: 12/14/2026\r\n"
                       "02. Mail server(SMTP) status:disabled, Next check: disabled\r\n"
                       "03. Odd(invalid) status:Down, Next check: 12/13/2026 3:12:00 PM\r\n"
                       "04. Old(PING) status:disabled, Next check: disabled\r\n"
                       "05. Bad(PING) status:Up, Next check: 2026-02-30 10:00:00\r\n") +
        sep + QStringLiteral("\r\nSTATUS MESSAGE LOG\r\n") + sep +
        QStringLiteral("\r\n 1. 23:17 DB: Version 4 database loaded.\r\n 2. 15:07 first\r\n"
                       " 3. ********** 12/13/2026 3:07:09 PM **********\r\n") +
        sep + QStringLiteral("\r\nTelemond 1.2.1 - Copyright (C) The Telemond developers\r\n");
    EXPECT_EQ(QString::fromUtf8(f.spoolFile("42.Q00")), expected);
    // Row 2 is the last of the three message-log lines, counted from 0.
    EXPECT_EQ(selected, 2);
    // The walk over the table leaves rsEntity back on the system it started on.
    EXPECT_EQ(f.g().rsEntity->field("EntityID").toInt(), second);
}

TEST(UpdateMail, NumberingAndAnEmptyLog) {
    NotifyFixture f;
    for (int i = 0; i < 101; ++i)
        f.db.addEntity({{"EntityName", QStringLiteral("S%1").arg(i + 1)}});
    // A message list that has never held a line: the cursors move to a fresh state.
    GlobalVars g2(f.db.clock);
    // Moves the fixture's recordset into g2. From here on only g2 is used, together with the queue
    // and the mailer built over it.
    g2.rsEntity = std::move(f.g().rsEntity);
    g2.rsEntity->seek(QStringLiteral("="), 1);
    kvSMTP smtp;
    MailQueue queue(g2, smtp);
    // The new queue writes into the fixture's spool directory, where spoolFile reads.
    queue.setQueueDir(f.spool.path());
    UpdateMail update(g2, queue);
    int selected = -1;
    update.hooks().SelectMessageLine = [&](int row) { selected = row; };
    update.SendUpdateMessage(QStringLiteral("a@example.invalid"));
    const QString text = QString::fromUtf8(f.spoolFile(f.spoolNames()[0]));
    // Numbers are padded to two digits, so 01 up to 99, then 100 and 101 written in full.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n01. S1(PING)")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n99. S99(PING)")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n100. S100(PING)")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n101. S101(PING)")));
    const QString sep(78, QLatin1Char('-'));
    // With no messages the log section is empty: the rule under its heading is followed straight
    // by the closing rule.
    EXPECT_TRUE(text.contains(sep + QStringLiteral("\r\nSTATUS MESSAGE LOG\r\n") + sep +
                              QStringLiteral("\r\n") + sep + QStringLiteral("\r\nTelemond ")));
    // With no log line, no row is selected and the hook is never called.
    EXPECT_EQ(selected, -1);

    for (int i = 1; i <= 12; ++i)
        g2.ShowMessage(QStringLiteral("m%1").arg(i));
    update.SendUpdateMessage(QStringLiteral("a@example.invalid"));
    const QString second = QString::fromUtf8(f.spoolFile(f.spoolNames()[1]));
    // Each log line is a space, its number from 1 and a period, with no padding to the widest
    // number.
    EXPECT_TRUE(second.contains(sep + QStringLiteral("\r\n 1. 23:17 m1\r\n")));
    EXPECT_TRUE(second.contains(QStringLiteral("\r\n 12. 23:17 m12\r\n") + sep));
    // The selection is the last row, 11 of rows 0 to 11.
    EXPECT_EQ(selected, 11);
    // The report leaves rsEntity on the first system, where the seek above put it.
    EXPECT_EQ(g2.rsEntity->field("EntityID").toInt(), 1);
}

TEST(UpdateMail, UnwritableQueueReportsAndAdvancesTheCounter) {
    NotifyFixture f;
    f.standOn(f.db.addEntity({}));
    f.n.queue.setQueueDir(f.spool.path() + QStringLiteral("/missing"));
    f.g().QueueSeq = 5;
    f.n.update.SendUpdateMessage(QStringLiteral("a@example.invalid"));
    // The number is used up even though no file was written.
    EXPECT_EQ(f.g().QueueSeq, 6);
    EXPECT_EQ(f.newLog(), QStringList{"23:17 Unable to create spool file for update e-mail."});
}

} // namespace
