/*
 * Tests the operating log writer, the once-per-hour failure notices and the hourly down-time logs
 * kept per system. WriteLogEntry appends one tab-separated, quoted, CRLF-ended line per call to
 * settings.LogFile. A failure to write that file, or an HTML page written by HTMLStatusUpdate,
 * reaches g.log at most once per file and hour, as OncePerHour decides. UpdateExtendedLogs walks
 * the entity table through the shared cursor rsEntity, writes one line per system with ExtendedLog
 * set, zeroes MinutesDown after a written line and stamps LastExtendedLog. Each test sets the fake
 * clock before each call, because the dates, hours and minute counts in the expected bytes all
 * come from it.
 */
#include "ExtFilesSupport.h"

#include "notify/ExtFiles.h"
#include "platform/RegionalText.h"
#include "store/Database.h"
#include "store/OncePerHour.h"
#include "store/dbCode.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Field name that add() fills with the system's name before the record is inserted.
const QString kName = QStringLiteral("EntityName");

TEST(WriteLogEntry, AppendsQuotedFieldsAndGeneralDate) {
    const UsTexts us; // exact texts
    TempDb t;
    GlobalVars& g = *t.g;
    g.settings.LogFile = t.dir() + QStringLiteral("/op.log");
    // 23:17:09 shows in the log as 11:17:09 PM, in the US date and time form.
    t.clock.set(At(2026, 12, 13, 23, 17, 9));
    WriteLogEntry(g, QStringLiteral("State"), QStringLiteral("Mail"), QStringLiteral("Down"));
    // The second call runs after the first, so its line must follow the first line in the file.
    t.clock.set(At(2026, 12, 14, 0, 0, 0)); // midnight: the date alone
    WriteLogEntry(g, QStringLiteral("Test"), QStringLiteral("Tab\there \"quoted\" Müller"),
                  QStringLiteral("Sent"));
    // Fields are wrapped in quotes while inner quotes, tabs and non-ASCII text (UTF-8 here) stay
    // as given, so the tab inside the name is not a separator.
    EXPECT_EQ(readBytes(g.settings.LogFile),
              QByteArray("\"State\"\t\"Mail\"\t\"Down\"\t12/13/2026 11:17:09 PM\r\n"
                         "\"Test\"\t\"Tab\there \"quoted\" M\xc3\xbcller\"\t\"Sent\"\t12/14/2026\r\n"));

    // A name cannot add lines, nor carry a NUL into the file.
    t.clock.set(At(2026, 12, 14, 9, 0, 0));
    // Saved so the check below looks only at the bytes this call adds.
    QByteArray before = readBytes(g.settings.LogFile);
    // The CR, LF and NUL characters in every field are dropped, leaving a single line: "State\r\n"
    // becomes "State" and "Do\nwn" becomes "Down".
    WriteLogEntry(g, QStringLiteral("State\r\n"),
                  QStringLiteral("Web\r\n\"State\"\t\"Forged\"\t\"Up\"\t") + QChar(u'\0') +
                      QStringLiteral("x"),
                  QStringLiteral("Do\nwn"));
    EXPECT_EQ(readBytes(g.settings.LogFile).mid(before.size()),
              QByteArray(
                  "\"State\"\t\"Web\"State\"\t\"Forged\"\t\"Up\"\tx\"\t\"Down\"\t12/14/2026 9:00:00 AM\r\n"));

    // A file that cannot be opened is said, once.
    g.settings.LogFile = t.dir() + QStringLiteral("/missing/op.log");
    // Two failing calls at the same clock time must log only one line between them.
    WriteLogEntry(g, QStringLiteral("State"), QStringLiteral("Mail"), QStringLiteral("Up"));
    WriteLogEntry(g, QStringLiteral("State"), QStringLiteral("Mail"), QStringLiteral("Down"));
    // The write does not create the missing directory, so no file appears.
    EXPECT_FALSE(QFile::exists(g.settings.LogFile));
    // The one line holds the clock time as HH:MM, the path and the system text for ENOENT.
    EXPECT_EQ(g.log.lines(),
              QStringList{QStringLiteral("09:00 Unable to write the operating log %1: %2.")
                              .arg(g.settings.LogFile, QString::fromLocal8Bit(strerror(ENOENT)))});
}

// A disk that fills in the middle of a line: the failure is said, and the
// part written is taken back, so the next line is not glued onto it.
TEST(WriteLogEntry, ALineCutShortByAFullDiskIsTakenBack) {
    const UsTexts us; // exact texts
    TempDb t;
    GlobalVars& g = *t.g;
    g.settings.LogFile = t.dir() + QStringLiteral("/op.log");
    t.clock.set(At(2026, 12, 13, 9, 0, 0));
    WriteLogEntry(g, QStringLiteral("State"), QStringLiteral("Mail"), QStringLiteral("Down"));
    // The single good line that the file must go back to after the cut write.
    const QByteArray first = readBytes(g.settings.LogFile);
    ASSERT_FALSE(first.isEmpty());
    {
        FileSizeLimit full(rlim_t(first.size() + 10)); // room for a part of the next line
        // If the limit cannot be set, the failure tested here would never happen, so the test
        // stops.
        ASSERT_TRUE(full.set());
        WriteLogEntry(g, QStringLiteral("State"), QStringLiteral("Mail"), QStringLiteral("Up"));
    }
    // The partial bytes written under the limit have been removed, so the file is byte for byte
    // the first line.
    EXPECT_EQ(readBytes(g.settings.LogFile), first);
    // Going past the size limit gives EFBIG, and its text is what the notice reports.
    EXPECT_EQ(g.log.lines(),
              QStringList{QStringLiteral("09:00 Unable to write the operating log %1: %2.")
                              .arg(g.settings.LogFile, QString::fromLocal8Bit(strerror(EFBIG)))});
    // Once the limit is gone, the next line starts right after the first line, with no leftover
    // fragment in between.
    WriteLogEntry(g, QStringLiteral("State"), QStringLiteral("Web"), QStringLiteral("Down"));
    EXPECT_EQ(readBytes(g.settings.LogFile),
              first + QByteArray("\"State\"\t\"Web\"\t\"Down\"\t12/13/2026 9:00:00 AM\r\n"));
}

// Ways an output file cannot be written that stop root as well: a path
// through a regular file (the file cannot be created) and a file that is the
// full device (it opens, and every write fails for want of space).
enum class Broken { ThroughAFile, FullDevice };

struct BrokenCase {
    Broken how;
    // The errno whose system text the failure line must carry for this case.
    int errnum;
};
// ENOTDIR comes from a path through a regular file and ENOSPC from writes to /dev/full.
const BrokenCase kBroken[] = {{Broken::ThroughAFile, ENOTDIR}, {Broken::FullDevice, ENOSPC}};

// The directory to use for `name` in dir, broken as asked.
QString brokenDir(Broken how, const QString& dir, const QString& name) {
    if (how == Broken::ThroughAFile) {
        // Creates an empty regular file named plain. The temporary QFile closes it when it goes
        // out of scope.
        QFile(dir + QStringLiteral("/plain")).open(QIODevice::WriteOnly);
        // Any file under plain/ has a regular file as its parent, so opening it fails with
        // ENOTDIR.
        return dir + QStringLiteral("/plain/");
    }
    // Any earlier file of that name is removed first, because the link call does not replace an
    // existing file.
    QFile::remove(dir + QLatin1Char('/') + name);
    // The symlink opens without error, but every write through it fails with ENOSPC.
    QFile::link(QStringLiteral("/dev/full"), dir + QLatin1Char('/') + name);
    return dir + QLatin1Char('/');
}

// A failing file gives one line naming it and why, once an hour however
// often it fails; pages and the operating log alike.
TEST(OutputFailures, OneLinePerFileAndHour) {
    const UsTexts us; // exact texts
    for (const BrokenCase& c : kBroken) {
        SCOPED_TRACE(int(c.how));
        TempDb t;
        ASSERT_TRUE(t.open());
        GlobalVars& g = *t.g;
        // Lines already logged, for example while the database opened, are skipped by taking
        // mid(start).
        const int start = int(g.log.lines().size());
        const QString dir = t.dir() + QStringLiteral("/out");
        QDir().mkpath(dir);
        // Both the operating log and the status page are broken the same way, each under its own
        // name.
        g.settings.LogFile = brokenDir(c.how, dir, QStringLiteral("op.log")) + QStringLiteral("op.log");
        g.settings.HTMLStatus =
            brokenDir(c.how, dir, QStringLiteral("status.html")) + QStringLiteral("status.html");
        // This page stays writable, which shows that one failing page does not stop the others.
        g.settings.HTMLLog = dir + QStringLiteral("/log.html");
        g.settings.HTMLEnabled = true;
        t.clock.set(At(2026, 12, 13, 10, 0, 0));
        // Three passes within the 10 o'clock hour, at minutes 0, 20 and 59, must log each file
        // only once.
        for (int minute : {0, 20, 59}) {
            t.clock.set(At(2026, 12, 13, 10, minute, 0));
            WriteLogEntry(g, QStringLiteral("State"), QStringLiteral("Mail"), QStringLiteral("Down"));
            HTMLStatusUpdate(g);
        }
        const QString why = QString::fromLocal8Bit(strerror(c.errnum));
        const QString opLine =
            QStringLiteral("Unable to write the operating log %1: %2.").arg(g.settings.LogFile, why);
        const QString pageLine =
            QStringLiteral("Unable to write HTML page %1: %2.").arg(g.settings.HTMLStatus, why);
        // The stamp is 10:00 because the first failure is the one said; the failures at 10:20 and
        // 10:59 add nothing.
        EXPECT_EQ(g.log.lines().mid(start), QStringList({"10:00 " + opLine, "10:00 " + pageLine}));
        EXPECT_TRUE(readBytes(g.settings.HTMLLog).endsWith("</HTML>\r\n")); // the other page is written
        // At 11:00 the operating log fails again and is said again. The status page is not
        // rewritten this hour, so it gets no new line.
        t.clock.set(At(2026, 12, 13, 11, 0, 0));
        WriteLogEntry(g, QStringLiteral("State"), QStringLiteral("Mail"), QStringLiteral("Up"));
        EXPECT_EQ(g.log.lines().mid(start),
                  QStringList({"10:00 " + opLine, "10:00 " + pageLine, "11:00 " + opLine}));
    }
}

// Thousands of failing files: each is said once within its hour, whatever
// the sweeps of old keys do, and again after the hour or a clock set back.
TEST(OutputFailures, OncePerHourHoldsForEveryKey) {
    // One tracker shared by all 5000 keys, so entries for old keys may be swept while newer ones
    // are added.
    OncePerHour said;
    const QDateTime t0 = At(2026, 12, 13, 10, 0, 0);
    const int keys = 5000;
    auto key = [](int i) { return QStringLiteral("/logs/System %1.log").arg(i); };
    for (int i = 0; i < keys; ++i)
        ASSERT_TRUE(said.first(key(i), t0.addSecs(i / 10)));
    for (int i = 0; i < keys; ++i)
        ASSERT_FALSE(said.first(key(i), t0.addSecs(3599))) << i;
    // Key 7 was first seen at t0 (7/10 is 0), so 3607 seconds later starts a new hour and the key
    // is said again.
    EXPECT_TRUE(said.first(key(7), t0.addSecs(3600 + 7)));
    // That new sighting starts the key's next hour, so one second later it is silent.
    EXPECT_FALSE(said.first(key(7), t0.addSecs(3600 + 8)));
    // A time earlier than the recorded sighting counts as new, so a clock set back does not
    // silence a key.
    EXPECT_TRUE(said.first(key(8), t0.addSecs(-1))); // clock set back
}

class DownTimeLog : public ::testing::Test {
protected:
    // The clock is set at 14:30 and the last pass at 14:00, so each test's first pass at 15:00 or
    // later falls in a new hour.
    void SetUp() override {
        t.clock.set(At(2026, 12, 13, 14, 30, 0));
        logDir = t.dir() + QStringLiteral("/logs/");
        QDir().mkpath(logDir);
        ASSERT_TRUE(t.open());
        // The path keeps its final slash, and file names are appended straight to it.
        g().settings.LogPath = logDir;
        g().LastExtendedLog = At(2026, 12, 13, 14, 0, 0);
    }
    GlobalVars& g() { return *t.g; }
    int add(const QString& name, const QVariantMap& more) {
        QVariantMap f = more;
        f[kName] = name;
        return t.addEntity(f);
    }
    // Seeking moves the shared cursor, so calling this after a pass changes the record that
    // currentKey reports.
    QVariant fieldOf(int id, const char* field) {
        TableCursor& rs = *g().rsEntity;
        rs.seek(QStringLiteral("="), id);
        return rs.field(QString::fromLatin1(field));
    }
    QByteArray logOf(const QString& name) { return readBytes(logDir + name + QStringLiteral(".log")); }
    // Key of the record the shared cursor stands on, used to check that a pass puts the cursor
    // back.
    int currentKey() { return g().rsEntity->field(QStringLiteral("EntityID")).toInt(); }

    TempDb t;
    QString logDir;
};

TEST_F(DownTimeLog, MinutesAcrossHourlyPasses) {
    const QVariantMap down{{"ExtendedLog", true}, {"CurrentState", "Down"}, {"MinutesDown", 0}};
    const int mail = add("Mail", [&] {
        auto f = down;
        // Down since 14:20:30, so the 15:00:01 pass writes 40 minutes for Mail.
        f["LastTimeDown"] = At(2026, 12, 13, 14, 20, 30);
        return f;
    }());
    const int web = add("Web", {{"ExtendedLog", true}, {"CurrentState", "Up"}, {"MinutesDown", 15}});
    const int off = add("Off", {{"ExtendedLog", false}, {"CurrentState", "Up"}, {"MinutesDown", 7}});
    // A null ExtendedLog is treated like false: no line is written and the count is kept.
    const int old = add("Old", {{"ExtendedLog", QVariant()}, {"CurrentState", "Up"}, {"MinutesDown", 3}});
    // A null MinutesDown counts as 0, and Fresh's line shows only that, with no minutes added from
    // a LastTimeDown.
    const int fresh =
        add("Fresh", {{"ExtendedLog", true}, {"CurrentState", "Down"}, {"MinutesDown", QVariant()}});
    const int slash = add("a/b", {{"ExtendedLog", true}, {"CurrentState", "Up"}, {"MinutesDown", 5}});
    const int dots = add("..", {{"ExtendedLog", true}, {"CurrentState", "Up"}, {"MinutesDown", 6}});
    // Names that are no file names as they stand.
    const QChar nul(u'\0');
    const int empty = add(QString(), {{"ExtendedLog", true}, {"CurrentState", "Up"}, {"MinutesDown", 1}});
    const int lf = add("Two\nlines", {{"ExtendedLog", true}, {"CurrentState", "Up"}, {"MinutesDown", 2}});
    add(QStringLiteral("Nul") + nul + QStringLiteral("\r%"),
        {{"ExtendedLog", true}, {"CurrentState", "Up"}, {"MinutesDown", 4}});
    add(".hidden", {{"ExtendedLog", true}, {"CurrentState", "Up"}, {"MinutesDown", 8}});
    const int huge = add("Huge", [&] {
        auto f = down;
        // The stored count plus six weeks down overflows, and the line caps it at 32767.
        f["MinutesDown"] = 32000;
        f["LastTimeDown"] = At(2026, 11, 1, 0, 0, 0);
        return f;
    }());

    g().rsEntity->seek(QStringLiteral("="), web); // an editor stands on Web
    t.clock.set(At(2026, 12, 13, 15, 0, 1));
    UpdateExtendedLogs(g());
    // The pass puts the cursor back on the record where the editor left it.
    EXPECT_EQ(currentKey(), web);
    EXPECT_EQ(g().LastExtendedLog, At(2026, 12, 13, 15, 0, 1));

    // The columns are a two-digit-year date, the minutes and the hour of the pass padded with
    // spaces.
    EXPECT_EQ(logOf("Mail"), QByteArray("12/13/26\t40\t 15 \r\n"));
    EXPECT_EQ(logOf("Web"), QByteArray("12/13/26\t15\t 15 \r\n"));
    EXPECT_EQ(logOf("Fresh"), QByteArray("12/13/26\t0\t 15 \r\n"));
    EXPECT_EQ(logOf("Huge"), QByteArray("12/13/26\t32767\t 15 \r\n")); // the count saturates
    // After a written line the count goes back to 0. For a system still down, LastTimeDown moves
    // to the pass time, so the next hour counts from there.
    EXPECT_EQ(fieldOf(mail, "MinutesDown"), QVariant(0));
    EXPECT_EQ(fieldOf(mail, "LastTimeDown"), QVariant(At(2026, 12, 13, 15, 0, 1)));
    EXPECT_EQ(fieldOf(web, "MinutesDown"), QVariant(0));
    EXPECT_EQ(fieldOf(fresh, "LastTimeDown"), QVariant(At(2026, 12, 13, 15, 0, 1)));
    EXPECT_EQ(fieldOf(huge, "MinutesDown"), QVariant(0));
    // Extended log off (or never set): no line, the count keeps growing.
    EXPECT_EQ(fieldOf(off, "MinutesDown"), QVariant(7));
    EXPECT_EQ(fieldOf(old, "MinutesDown"), QVariant(3));
    // Every name has a file of its own, inside LogPath and not hidden.
    EXPECT_EQ(fieldOf(slash, "MinutesDown"), QVariant(0));
    EXPECT_EQ(fieldOf(dots, "MinutesDown"), QVariant(0));
    EXPECT_EQ(fieldOf(empty, "MinutesDown"), QVariant(0));
    EXPECT_EQ(fieldOf(lf, "MinutesDown"), QVariant(0));
    const QStringList files = QDir(logDir).entryList(
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Each name is escaped into one plain file name: a slash, NUL, CR, LF and % become %XX, a
    // leading dot becomes %2E so the file is not hidden, and the empty name becomes "%".
    EXPECT_EQ(files, QStringList({"%.log", "%2E..log", "%2Ehidden.log", "Fresh.log", "Huge.log", "Mail.log",
                                  "Nul%00%0D%25.log", "Two%0Alines.log", "Web.log", "a%2Fb.log"}));
    EXPECT_EQ(logOf("%"), QByteArray("12/13/26\t1\t 15 \r\n"));
    EXPECT_EQ(logOf("a%2Fb"), QByteArray("12/13/26\t5\t 15 \r\n"));
    EXPECT_EQ(logOf("Two%0Alines"), QByteArray("12/13/26\t2\t 15 \r\n"));
    // No file escapes LogPath into its parent directory, not even for ".." or "a/b".
    EXPECT_EQ(QDir(t.dir()).entryList({"*.log"}, QDir::Files), QStringList());

    // Same hour again: nothing.
    t.clock.set(At(2026, 12, 13, 15, 59, 59));
    // 15:59:59 is in the same hour as the last pass, so no line is written.
    UpdateExtendedLogs(g());
    EXPECT_EQ(logOf("Mail"), QByteArray("12/13/26\t40\t 15 \r\n"));

    // Web went down at 15:10 and came back at 15:25 (the result recording added 15).
    g().rsEntity->seek(QStringLiteral("="), web);
    // Added through edit, setField and update, as recording a result would do it.
    g().rsEntity->edit();
    g().rsEntity->setField(QStringLiteral("MinutesDown"), 15);
    g().rsEntity->update();
    t.clock.set(At(2026, 12, 13, 16, 0, 0));
    UpdateExtendedLogs(g());
    // From 15:00:01 to 16:00:00 gives Mail 60 minutes for the hour-16 line.
    EXPECT_EQ(logOf("Mail"), QByteArray("12/13/26\t40\t 15 \r\n12/13/26\t60\t 16 \r\n"));
    EXPECT_EQ(logOf("Web"), QByteArray("12/13/26\t15\t 15 \r\n12/13/26\t15\t 16 \r\n"));
    // Off's count is still 7, so a pass leaves systems with the extended log turned off untouched,
    // hour after hour.
    EXPECT_EQ(fieldOf(off, "MinutesDown"), QVariant(7));
}

// A down-time line that cannot be written is said, and its minutes stay in
// MinutesDown for the next line.
TEST_F(DownTimeLog, AnUnwritableLineKeepsItsMinutes) {
    for (const BrokenCase& c : kBroken) {
        SCOPED_TRACE(int(c.how));
        const QString dir = t.dir() + QStringLiteral("/broken%1").arg(int(c.how));
        QDir().mkpath(dir);
        const int mail = add("Mail", {{"ExtendedLog", true},
                                      {"CurrentState", "Down"},
                                      {"MinutesDown", 4},
                                      {"LastTimeDown", At(2026, 12, 13, 14, 20, 30)}});
        // The Mail.log file in the directory is the broken one, so writing the line fails.
        g().settings.LogPath = brokenDir(c.how, dir, QStringLiteral("Mail.log"));
        g().LastExtendedLog = At(2026, 12, 13, 14, 0, 0);
        const int start = int(g().log.lines().size());
        t.clock.set(At(2026, 12, 13, 15, 0, 1));
        UpdateExtendedLogs(g());
        // The 4 minutes already stored plus 40 for 14:20:30 to 15:00:01 stay stored as 44.
        EXPECT_EQ(fieldOf(mail, "MinutesDown"), QVariant(44));
        // LastTimeDown still moves to the pass time, so those 40 minutes are not counted a second
        // time.
        EXPECT_EQ(fieldOf(mail, "LastTimeDown"), QVariant(At(2026, 12, 13, 15, 0, 1)));
        EXPECT_EQ(
            g().log.lines().mid(start),
            QStringList{QStringLiteral("15:00 Unable to write down-time log %1Mail.log: %2. Its minutes are "
                                       "kept for the next line.")
                            .arg(g().settings.LogPath, QString::fromLocal8Bit(strerror(c.errnum)))});

        // Writable again: the next hour's line holds both hours.
        g().settings.LogPath = logDir;
        t.clock.set(At(2026, 12, 13, 16, 0, 1));
        UpdateExtendedLogs(g());
        // 44 carried minutes plus 60 for the hour up to 16:00:01 give 104 on one line.
        EXPECT_EQ(logOf("Mail"), QByteArray("12/13/26\t104\t 16 \r\n"));
        EXPECT_EQ(fieldOf(mail, "MinutesDown"), QVariant(0));
        // The successful pass adds no further lines to the log.
        EXPECT_EQ(g().log.lines().size(), start + 1);

        // Another system, another case: start afresh.
        g().rsEntity->seek(QStringLiteral("="), mail);
        // Deleted so the next case's add("Mail") gives the only Mail record.
        g().rsEntity->deleteRecord();
        QFile::remove(logDir + QStringLiteral("Mail.log"));
    }
}

// The options dialog adds the final "/"; a value written by hand without it
// names the same directory, and one with it is used as it stands.
TEST_F(DownTimeLog, LogPathIsADirectoryWithOrWithoutItsFinalSlash) {
    add("Mail", {{"ExtendedLog", true}, {"CurrentState", "Up"}, {"MinutesDown", 3}});
    int hour = 15;
    // Once with the final slash and once without it. Both must put Mail.log inside logDir.
    for (const QString& path : {logDir, logDir.chopped(1)}) {
        SCOPED_TRACE(path.toStdString());
        QFile::remove(logDir + QStringLiteral("Mail.log"));
        g().settings.LogPath = path;
        // hour++ puts each pass in a new hour, since a second pass in the same hour would write
        // nothing.
        t.clock.set(At(2026, 12, 13, hour++, 0, 1));
        UpdateExtendedLogs(g());
        EXPECT_EQ(QDir(logDir).entryList(QDir::Files), QStringList{"Mail.log"});
        EXPECT_EQ(QDir(t.dir()).entryList({"*.log"}, QDir::Files), QStringList());
    }
}

TEST_F(DownTimeLog, NothingWithoutLogPathOrDatabase) {
    const int id = add("Mail", {{"ExtendedLog", true}, {"CurrentState", "Up"}, {"MinutesDown", 9}});
    t.clock.set(At(2026, 12, 13, 15, 0, 0));
    // With an empty LogPath the pass returns without writing, and LastExtendedLog keeps 14:00.
    g().settings.LogPath.clear();
    UpdateExtendedLogs(g());
    EXPECT_EQ(g().LastExtendedLog, At(2026, 12, 13, 14, 0, 0));
    EXPECT_EQ(fieldOf(id, "MinutesDown"), QVariant(9));

    g().settings.LogPath = logDir;
    // The same happens with the database marked closed. The flag is set back so fieldOf can read
    // the record.
    g().DBOpen = false;
    UpdateExtendedLogs(g());
    g().DBOpen = true;
    EXPECT_EQ(g().LastExtendedLog, At(2026, 12, 13, 14, 0, 0));
    EXPECT_EQ(fieldOf(id, "MinutesDown"), QVariant(9));
    EXPECT_TRUE(logOf("Mail").isEmpty());
}

TEST_F(DownTimeLog, FirstHourAfterMidnightMatchesTheZeroDate) {
    add("Mail", {{"ExtendedLog", true},
                 {"CurrentState", "Down"},
                 {"MinutesDown", 0},
                 {"LastTimeDown", At(2026, 12, 13, 23, 30, 0)}});
    // Both a null time and the zero date mean no pass has run yet. At 00:00:05 they must not
    // trigger a line or be overwritten.
    for (const QDateTime& start : {QDateTime(), Regional::ZeroDate()}) {
        SCOPED_TRACE(start.isValid() ? "zero date" : "never set");
        g().LastExtendedLog = start;
        t.clock.set(At(2026, 12, 14, 0, 0, 5));
        UpdateExtendedLogs(g());
        EXPECT_EQ(g().LastExtendedLog, start);
        EXPECT_TRUE(logOf("Mail").isEmpty());
    }
    t.clock.set(At(2026, 12, 14, 1, 0, 2));
    UpdateExtendedLogs(g());
    // From 23:30 to 01:00:02 gives 90 minutes, written with hour 1 in the last column.
    EXPECT_EQ(logOf("Mail"), QByteArray("12/14/26\t90\t 1 \r\n"));
}

TEST_F(DownTimeLog, BadRecordIsLeftUnchangedAndOthersGoOn) {
    const int bad = add("Bad", {{"ExtendedLog", true}, {"CurrentState", "Up"}, {"MinutesDown", 0}});
    const int good = add("Good", {{"ExtendedLog", true}, {"CurrentState", "Up"}, {"MinutesDown", 4}});
    // Text stored in a number column, which the pass cannot read as minutes.
    g().dbMain->exec(
        QStringLiteral("UPDATE tblEntity SET MinutesDown = 'lots' WHERE EntityID = %1").arg(bad));
    g().rsEntity->seek(QStringLiteral("="), good);
    t.clock.set(At(2026, 12, 13, 15, 0, 0));
    UpdateExtendedLogs(g());
    // The bad record is neither zeroed nor written, and the walk goes on to Good.
    EXPECT_EQ(fieldOf(bad, "MinutesDown"), QVariant(QStringLiteral("lots")));
    EXPECT_TRUE(logOf("Bad").isEmpty());
    EXPECT_EQ(logOf("Good"), QByteArray("12/13/26\t4\t 15 \r\n"));
}

TEST_F(DownTimeLog, FailedWalkStillStampsTheHourAndRestoresTheCursor) {
    // More systems than one read-ahead holds, so the walk reads twice.
    const int first = add("First", {{"ExtendedLog", true}, {"CurrentState", "Up"}, {"MinutesDown", 1}});
    int middle = 0, last = 0;
    // 600 records without ExtendedLog push Last past the first read-ahead.
    for (int i = 0; i < 600; ++i)
        middle = add(QStringLiteral("S%1").arg(i), {{"CurrentState", "Up"}});
    last = add("Last", {{"ExtendedLog", true}, {"CurrentState", "Up"}, {"MinutesDown", 2}});
    // The cursor is placed on a record 300 keys back from the last S record, partway through the
    // walk.
    middle -= 300;
    g().rsEntity->seek(QStringLiteral("="), middle);
    t.clock.set(At(2026, 12, 13, 15, 0, 0));
    {
        // The second read of the walk fails, so First is handled before the failure and Last is
        // never reached.
        FailNthWalkRead fail(*g().dbMain, 2);
        UpdateExtendedLogs(g());
        EXPECT_TRUE(fail.fired());
    }
    EXPECT_EQ(currentKey(), middle);
    // Even a walk that fails stamps the hour, so the next pass in this hour writes nothing.
    EXPECT_EQ(g().LastExtendedLog, At(2026, 12, 13, 15, 0, 0));
    EXPECT_EQ(logOf("First"), QByteArray("12/13/26\t1\t 15 \r\n"));
    EXPECT_TRUE(logOf("Last").isEmpty());
    // Last's minutes are still stored, ready for the next hour's line.
    EXPECT_EQ(fieldOf(last, "MinutesDown"), QVariant(2));
    EXPECT_EQ(fieldOf(first, "MinutesDown"), QVariant(0));
}

} // namespace
