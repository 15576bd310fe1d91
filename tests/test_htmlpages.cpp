/*
 * Checks the HTML status and log pages, written from the database and the message log, against
 * pages rebuilt here line by line. head, row and tail produce the expected lines, and crlfLines
 * joins them so the file read by readBytes can be compared byte for byte. The fixture fixes the
 * clock, opens a temporary database and points both pages into its directory. addSystems adds
 * systems that cover each state, check type and escaping case. Other tests cover disabled output,
 * unwritable files, a failing read, dates in each locale and an outside HTML parser.
 */
#include "ExtFilesSupport.h"

#include "notify/ExtFiles.h"
#include "platform/RegionalText.h"
#include "store/Database.h"
#include "store/dbCode.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Version text built from the compile-time macros, in the form the page footer shows.
QString build() {
    return QStringLiteral("%1.%2.%3")
        .arg(TELEMOND_VERSION_MAJOR)
        .arg(TELEMOND_VERSION_MINOR)
        .arg(TELEMOND_VERSION_PATCH);
}

// Lines up to the tr that opens the header row; any header file lines go between the META charset
// line and the TITLE.
QStringList head(const QString& titleTail, const QString& h2, const QStringList& header = {}) {
    return QStringList{"<HTML>", "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"} +
           header +
           QStringList{"<TITLE>Telemond" + titleTail + "</TITLE>",
                       "<BODY>",
                       "<h1 align=left><font color=#004080>Telemond Web Update</font></h1>",
                       "<h2 align=Left>" + h2 + "</h2>",
                       "<TABLE WIDTH=100% border=1>",
                       "<tr>"};
}

// Footer file lines go after the closing BODY tag and before the closing HTML tag.
QStringList tail(const QString& updated, const QStringList& footer = {}) {
    return QStringList{"</TABLE>",
                       "<p>",
                       "<font color=#004080><I>Last update: " + updated + "</I></font>",
                       "<hr><font color=#004080>Telemond - Copyright (C) The Telemond developers</font>",
                       "<font color=#004080> Build: " + build() + "</font>",
                       "</BODY>"} +
           footer + QStringList{"</HTML>"};
}

// The six column heads, ending with the closing tag for the tr that head opened.
const QStringList kStatusHeads = {"<th bgcolor=#000080><font color=#FFFFFF>Description</font></th>",
                                  "<th bgcolor=#000080><font color=#FFFFFF>Type</font></th>",
                                  "<th bgcolor=#000080><font color=#FFFFFF>Current State</font></th>",
                                  "<th bgcolor=#000080><font color=#FFFFFF>Next Check</font></th>",
                                  "<th bgcolor=#000080><font color=#FFFFFF>Last Check</font></th>",
                                  "<th bgcolor=#000080><font color=#FFFFFF>Last State</font></th>",
                                  "</tr>"};

// The first cell is left-aligned and each later cell is centred; cells must hold at least one
// entry.
QStringList row(const QStringList& cells) {
    QStringList out{"<TR>", "<TD ALIGN=LEFT>" + cells[0] + "</TD>"};
    for (int i = 1; i < cells.size(); ++i)
        out << "<TD ALIGN=CENTER>" + cells[i] + "</TD>";
    return out << "</TR>";
}

class HtmlPages : public ::testing::Test {
protected:
    UsTexts us; // the pages are compared as exact texts
    // The fixed clock time shows as 11:17:09 PM in the Last update footer and as the 23:17 prefix
    // of log lines.
    void SetUp() override {
        t.clock.set(At(2026, 12, 13, 23, 17, 9));
        ASSERT_TRUE(t.open());
        Settings& s = g().settings;
        s.HTMLEnabled = true;
        s.HTMLStatus = t.dir() + QStringLiteral("/status.html");
        s.HTMLLog = t.dir() + QStringLiteral("/log.html");
    }
    GlobalVars& g() { return *t.g; }
    // Four systems in key order; the second is down, one has no state at all.
    void addSystems() {
        web = t.addEntity({{"EntityName", QStringLiteral("Web & <Mail>") + QChar(u'\0')}, // a NUL is dropped
                           {"CheckType", 1},
                           {"CurrentState", "Up"},
                           {"NextCheck", At(2026, 12, 13, 23, 20, 0)},
                           {"LastCheck", At(2026, 12, 13, 23, 15, 0)},
                           {"LastState", "Up"}});
        // Router's tab and quotes are written to the page as they are, unescaped.
        router = t.addEntity({{"EntityName", "Router\t\"core\""},
                              {"CheckType", 0},
                              {"CurrentState", "Down"},
                              {"NextCheck", At(2026, 12, 13, 23, 18, 0)},
                              {"LastCheck", At(2026, 12, 13, 23, 13, 0)},
                              {"LastState", "Up"}});
        // A system with no current state never appears on the page.
        t.addEntity({{"EntityName", "Unknown"}, {"CurrentState", QVariant()}});
        // Backup is disabled, so it shows Disabled for both its state and its next check, and its
        // midnight last check shows as the date alone.
        backup = t.addEntity({{"EntityName", "Backup"},
                              {"CheckType", 3},
                              {"IsDisabled", true},
                              {"CurrentState", "Up"},
                              {"NextCheck", At(2026, 12, 14, 1, 0, 0)},
                              {"LastCheck", At(2026, 12, 13, 0, 0, 0)},
                              {"LastState", "Down"}});
        // Check type 99 shows as invalid, and the null times and null last state show as empty
        // cells.
        queue = t.addEntity({{"EntityName", "Queue"},
                             {"CheckType", 99},
                             {"CurrentState", "?"},
                             {"NextCheck", QVariant()},
                             {"LastCheck", QVariant()},
                             {"LastState", QVariant()}});
    }
    // Router comes first because it is down; the others follow in key order, without the stateless
    // system, and Web's name comes back escaped.
    QStringList expectedRows() {
        return row({"Router\t\"core\"", "PING", "Down", "12/13/2026 11:18:00 PM", "12/13/2026 11:13:00 PM",
                    "Up"}) +
               row({"Web &amp; &lt;Mail&gt;", "HTTP", "Up", "12/13/2026 11:20:00 PM",
                    "12/13/2026 11:15:00 PM", "Up"}) +
               row({"Backup", "FILE", "Disabled", "Disabled", "12/13/2026", "Down"}) +
               row({"Queue", "invalid", "?", "", "", ""});
    }
    // Key of the record the entity cursor stands on, used to show that writing a page leaves the
    // cursor where it was.
    int currentKey() { return g().rsEntity->field(QStringLiteral("EntityID")).toInt(); }

    TempDb t;
    int web = 0, router = 0, backup = 0, queue = 0;
};

TEST_F(HtmlPages, StatusPageListsDownSystemsFirstWithHeaderAndFooter) {
    addSystems();
    QFile header(t.dir() + "/header.txt"), footer(t.dir() + "/footer.txt");
    ASSERT_TRUE(header.open(QIODevice::WriteOnly) && footer.open(QIODevice::WriteOnly));
    // The header lines end in CRLF, CR and LF. Each ending splits a line, the page rewrites all
    // three as CRLF, and the header's & and <b> are copied unescaped.
    header.write("<!-- one -->\r\n<!-- two & <b> -->\r<!-- three -->\n");
    footer.write("<div>Site footer</div>");
    header.close();
    footer.close();
    g().settings.HTMLHeader = header.fileName();
    g().settings.HTMLFooter = footer.fileName();
    const QStringList hdr{"<!-- one -->", "<!-- two & <b> -->", "<!-- three -->"};
    const QStringList ftr{"<div>Site footer</div>"};

    g().rsEntity->seek(QStringLiteral("="), backup); // an editor stands on Backup
    HTMLStatusUpdate(g());
    EXPECT_EQ(g().LastHTMLUpdate, At(2026, 12, 13, 23, 17, 9));
    EXPECT_EQ(currentKey(), backup);
    EXPECT_EQ(readBytes(g().settings.HTMLStatus),
              crlfLines(head(" System Operating Status", "Systems Operating Status", hdr) + kStatusHeads +
                        expectedRows() + tail("12/13/2026 11:17:09 PM", ftr)));
    // The log page holds whatever single line the log has at this point.
    const QStringList logLines = g().log.lines();
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_EQ(readBytes(g().settings.HTMLLog),
              crlfLines(head(" Operating Log", "System Operating Log", hdr) +
                        QStringList{"<th bgcolor=#000080><font color=#FFFFFF>Log Time / Entry</font></th>",
                                    "</tr>", "<tr><td>", logLines[0], "</td></tr>"} +
                        tail("12/13/2026 11:17:09 PM", ftr)));
}

TEST_F(HtmlPages, LogPageEscapesMessagesAndAnEmptyLogHasOnlyTheHeaderRow) {
    g().ShowMessage(QStringLiteral("a < b & c > d"));
    WriteHTMLLog(g());
    const QByteArray page = readBytes(g().settings.HTMLLog);
    // The message gets its 23:17 prefix, and its three special characters are escaped.
    EXPECT_TRUE(page.contains("\r\n<tr><td>\r\n23:17 a &lt; b &amp; c &gt; d\r\n</td></tr>\r\n</TABLE>\r\n"))
        << page.data();

    // A fresh GlobalVars on the same clock has an empty log; no header or footer file was set in
    // this test, so the copied settings add none.
    GlobalVars empty(t.clock);
    empty.settings = g().settings;
    empty.settings.HTMLLog = t.dir() + QStringLiteral("/empty.html");
    WriteHTMLLog(empty);
    EXPECT_EQ(readBytes(empty.settings.HTMLLog),
              crlfLines(head(" Operating Log", "System Operating Log") +
                        QStringList{"<th bgcolor=#000080><font color=#FFFFFF>Log Time / Entry</font></th>",
                                    "</tr>"} +
                        tail("12/13/2026 11:17:09 PM")));
}

TEST_F(HtmlPages, NoSystemsGiveACompleteStatusPage) {
    HTMLStatusUpdate(g());
    EXPECT_EQ(readBytes(g().settings.HTMLStatus),
              crlfLines(head(" System Operating Status", "Systems Operating Status") + kStatusHeads +
                        tail("12/13/2026 11:17:09 PM")));
}

TEST_F(HtmlPages, NothingWrittenWhenDisabledOrWithoutDatabase) {
    struct Case {
        const char* what;
        bool enabled;
        bool dbOpen;
    } cases[] = {{"disabled", false, true}, {"no database", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g().settings.HTMLEnabled = c.enabled;
        g().DBOpen = c.dbOpen;
        // Advancing an hour for each case makes every expected stamp a new time, so a case cannot
        // pass on the previous case's value.
        t.clock.advanceSecs(3600);
        HTMLStatusUpdate(g());
        // The stamp moves on even though no page is written.
        EXPECT_EQ(g().LastHTMLUpdate, t.clock.now());
        EXPECT_FALSE(QFile::exists(g().settings.HTMLStatus));
        EXPECT_FALSE(QFile::exists(g().settings.HTMLLog));
    }
    // The second case leaves DBOpen false, so it is set back for the fixture.
    g().DBOpen = true;
}

TEST_F(HtmlPages, UnwritablePageStillWritesTheOther) {
    addSystems();
    const QString missing = t.dir() + QStringLiteral("/missing/page.html");
    g().settings.HTMLStatus = missing;
    HTMLStatusUpdate(g());
    // A page in a directory that does not exist cannot be created, so only the log page appears.
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_TRUE(readBytes(g().settings.HTMLLog).endsWith("</HTML>\r\n"));

    g().settings.HTMLStatus = t.dir() + QStringLiteral("/status.html");
    g().settings.HTMLLog = missing;
    g().settings.HTMLHeader = t.dir() + QStringLiteral("/no-such-header.txt"); // skipped quietly
    HTMLStatusUpdate(g());
    EXPECT_EQ(readBytes(g().settings.HTMLStatus),
              crlfLines(head(" System Operating Status", "Systems Operating Status") + kStatusHeads +
                        expectedRows() + tail("12/13/2026 11:17:09 PM")));
    // Each page that could not be written is said, once an hour per file: the
    // log page failing on the same file adds nothing; the missing header is no
    // failure.
    const QString why = QString::fromLocal8Bit(strerror(ENOENT));
    // mid(1) skips the log's first line. After it stands only the status page's failure, because
    // the second call failed again on the same file, this time as the log page.
    EXPECT_EQ(g().log.lines().mid(1),
              QStringList({QStringLiteral("23:17 Unable to write HTML page %1: %2.").arg(missing, why)}));
    g().settings.HTMLLog = t.dir() + QStringLiteral("/missing/log.html");
    HTMLStatusUpdate(g());
    // A different missing file counts as a new failure, so exactly one more line is added.
    EXPECT_EQ(g().log.lines().size(), 3);
    EXPECT_EQ(g().log.lines().last(),
              QStringLiteral("23:17 Unable to write HTML page %1: %2.").arg(g().settings.HTMLLog, why));
}

TEST_F(HtmlPages, FailureInTheWalkCutsThePageShortAndRestoresTheCursor) {
    addSystems();
    // More systems than one read-ahead holds, so the walk reads twice; the
    // down system at the end is never reached.
    for (int i = 0; i < 600; ++i)
        t.addEntity({{"EntityName", QStringLiteral("S%1").arg(i)}, {"CurrentState", "Up"}});
    t.addEntity({{"EntityName", "Late"}, {"CurrentState", "Down"}});
    g().rsEntity->seek(QStringLiteral("="), queue);
    {
        // The second read of the walk fails, and the guard's scope ends before the cursor is
        // checked.
        FailNthWalkRead fail(*g().dbMain, 2);
        WriteHTMLStatus(g());
        EXPECT_TRUE(fail.fired());
    }
    EXPECT_EQ(currentKey(), queue);
    const QStringList down =
        row({"Router\t\"core\"", "PING", "Down", "12/13/2026 11:18:00 PM", "12/13/2026 11:13:00 PM", "Up"});
    // The page stops after the Router row, with no closing table or footer, and the late down
    // system never appears.
    EXPECT_EQ(readBytes(g().settings.HTMLStatus),
              crlfLines(head(" System Operating Status", "Systems Operating Status") + kStatusHeads + down));
}

TEST_F(HtmlPages, PageDatesReadBackInEveryTestedLocale) {
    const LocalZone zone("Europe/Berlin"); // 02:00 to 03:00 skipped on 29 March 2026
    // The first time lies in the hour the zone skips and the third is midnight; each one must read
    // back unchanged.
    const QDateTime next[] = {At(2026, 3, 29, 2, 30, 15), At(2026, 12, 14, 21, 5, 9), At(2026, 7, 1)};
    for (const QDateTime& n : next)
        t.addEntity({{"EntityName", "S"}, {"CurrentState", "Up"}, {"NextCheck", n}, {"LastCheck", n}});
    const int impossible = t.addEntity({{"EntityName", "Impossible"}, {"CurrentState", "Up"}});
    // The impossible date goes into the table as raw text, bypassing addEntity.
    g().dbMain->exec(
        QStringLiteral("UPDATE tblEntity SET NextCheck = '2026-02-30 10:00:00' WHERE EntityID = %1")
            .arg(impossible));
    for (const QLocale& loc : RegionalLocales()) {
        const ScopedLocale scoped(loc);
        SCOPED_TRACE(loc.name().toStdString());
        HTMLStatusUpdate(g());
        const QStringList lines =
            QString::fromUtf8(readBytes(g().settings.HTMLStatus)).split(QStringLiteral("\r\n"));
        // Each status row spans eight lines: its six cells plus the closing and opening tr between
        // rows. From a description cell, +3 is Next Check and +4 is Last Check.
        const qsizetype first = lines.indexOf(QStringLiteral("<TD ALIGN=LEFT>S</TD>"));
        ASSERT_GE(first, 0);
        for (int k = 0; k < 3; ++k) {
            for (int col : {3, 4}) { // Next Check, Last Check
                QString cell = lines[first + k * 8 + col];
                // Cuts off the 17 characters of the opening tag and the 5 of the closing one.
                cell = cell.mid(17, cell.size() - 17 - 5); // inside <TD ALIGN=CENTER>...</TD>
                const auto back = Regional::ParseDateTime(cell);
                ASSERT_TRUE(back) << cell.toStdString();
                EXPECT_EQ(back->date(), next[k].date()) << cell.toStdString();
                EXPECT_EQ(back->time(), next[k].time()) << cell.toStdString();
            }
        }
        // The fourth row from the first S row is Impossible, and in every locale its unreadable
        // Next Check is shown as its stored text.
        EXPECT_EQ(lines[first + 3 * 8 + 3], QStringLiteral("<TD ALIGN=CENTER>2026-02-30 10:00:00</TD>"));
    }
}

TEST_F(HtmlPages, StatusPageParsesCleanly) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    addSystems();
    t.addEntity({{"EntityName", "Café <b>bold</b> & \"more\""}, {"CurrentState", "Up"}});
    g().ShowMessage(QStringLiteral("<script>alert(1)</script>"));
    HTMLStatusUpdate(g());

    auto parse = [&](const QString& page) {
        QProcess p;
        // The script named by TELEMOND_CHECK_HTML parses the page and prints a JSON object with
        // its title, charset and table rows; a nonzero exit fails the test and shows the script's
        // error output.
        p.start(python, {QStringLiteral(TELEMOND_CHECK_HTML), page});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    };
    const QJsonObject status = parse(g().settings.HTMLStatus);
    EXPECT_EQ(status["title"].toString(), QStringLiteral("Telemond System Operating Status"));
    EXPECT_EQ(status["charset"].toString(), QStringLiteral("utf-8")); // so "Café" is not guessed at
    QStringList names;
    for (const QJsonValue& r : status["rows"].toArray()) {
        const QJsonArray cells = r.toArray();
        ASSERT_EQ(cells.size(), 6);
        names << cells[0].toString();
    }
    // The header row counts as a row, the stateless system is absent, and parsing gives back the
    // names unescaped.
    EXPECT_EQ(names, QStringList({"Description", "Router\t\"core\"", "Web & <Mail>", "Backup", "Queue",
                                  "Café <b>bold</b> & \"more\""}));

    const QJsonObject log = parse(g().settings.HTMLLog);
    EXPECT_EQ(log["charset"].toString(), QStringLiteral("utf-8"));
    const QJsonArray logRows = log["rows"].toArray();
    // The head row, one earlier log line and the message, which comes last; parsing yields the
    // message as it was written, so the file held it escaped.
    ASSERT_EQ(logRows.size(), 3);
    EXPECT_EQ(logRows[2].toArray()[0].toString().trimmed(),
              QStringLiteral("23:17 <script>alert(1)</script>"));
}

} // namespace
