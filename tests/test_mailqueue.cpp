#include "NotifyFixture.h"
#include "SmtpSink.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

void setFileTime(const QString& path, const QDateTime& t) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

// ---- Spool writers -----------------------------------------------------------

TEST(MailQueue, SpoolFileNamesAndContent) {
    const UsTexts us; // exact texts
    NotifyFixture f;
    f.db.clock.set(At(2026, 12, 13, 0, 0, 0));
    f.g().QueueSeq = 120;
    f.n.queue.SendEMail(QStringLiteral("ann@example.invalid"), QStringLiteral("Subject"), QString());
    f.n.queue.SendEMail(QStringLiteral("ann@example.invalid"), QString(), QStringLiteral("line 1\r\nline 2"));
    EXPECT_EQ(f.spoolNames(), QStringList({"121.Q00", "122.Q00"}));
    // Midnight: the date alone.
    EXPECT_EQ(f.spoolFile("121.Q00"), QByteArray("VERSION= 3.0\r\nTYPE= EMAIL\r\nTO=ann@example.invalid\r\n"
                                                 "SUBJECT=Subject\r\nDATE=12/13/2026\r\n\r\n\r\n"));
    EXPECT_EQ(f.spoolFile("122.Q00"), QByteArray("VERSION= 3.0\r\nTYPE= EMAIL\r\nTO=ann@example.invalid\r\n"
                                                 "SUBJECT=\r\nDATE=12/13/2026\r\n\r\nline 1\r\nline 2\r\n"));
    // A header value cannot add header lines (or recipients) to the file.
    EXPECT_EQ(MailQueue::spoolFile(QStringLiteral("a@x.invalid\r\nTO=b@x.invalid"),
                                   QStringLiteral("s\r\n\r\nbody"), QStringLiteral("d"), QString()),
              QByteArray(
                  "VERSION= 3.0\r\nTYPE= EMAIL\r\nTO=a@x.invalidTO=b@x.invalid\r\nSUBJECT=sbody\r\nDATE=d\r\n"
                  "\r\n\r\n"));
    // UTF-8 text.
    EXPECT_EQ(
        MailQueue::spoolFile(QStringLiteral("a"), QStringLiteral("Störung"), QStringLiteral("d"), QString()),
        QByteArray("VERSION= 3.0\r\nTYPE= EMAIL\r\nTO=a\r\nSUBJECT=St\xc3\xb6rung\r\nDATE=d\r\n\r\n\r\n"));
}

TEST(MailQueue, WritersReportAFailureAndKeepTheCounterAdvanced) {
    NotifyFixture f;
    f.n.queue.setQueueDir(f.spool.path() + QStringLiteral("/missing"));
    f.g().QueueSeq = 7;
    f.n.queue.SendEMail(QStringLiteral("a"), QStringLiteral("b"), QString());
    f.g().SMSText = QStringLiteral("x");
    f.n.queue.SendSMSMessage(QStringLiteral("5550123@sms.invalid"), QStringLiteral("S"));
    EXPECT_EQ(f.g().QueueSeq, 9);
    EXPECT_EQ(f.newLog(), QStringList({"23:17 Unable to create spool file for e-mail queue.",
                                       "23:17 Unable to create spool file for sms e-mail queue."}));
}

// A spool file cut short by a full disk is reported by its writer and removed,
// so the queue never finds it later as a bad file.
TEST(MailQueue, ASpoolFileCutShortIsRemovedAndNotReportedAgain) {
    NotifyFixture f;
    f.g().settings.MailFrom = QStringLiteral("monitor@example.invalid");
    f.g().settings.SmartHost = QStringLiteral("127.0.0.1:1");
    f.standOn(f.db.addEntity({}));
    f.g().QueueSeq = 7;
    f.g().SMSText = QStringLiteral("x");
    {
        FileSizeLimit full(40); // the header of every spool file is longer
        ASSERT_TRUE(full.set());
        f.n.queue.SendEMail(QStringLiteral("ann@example.invalid"), QStringLiteral("subject"), QString());
        f.n.queue.SendSMSMessage(QStringLiteral("5550123@sms.invalid"), QStringLiteral("S"));
        f.n.update.SendUpdateMessage(QStringLiteral("ann@example.invalid"));
    }
    EXPECT_EQ(f.g().QueueSeq, 10);
    EXPECT_TRUE(f.spoolNames().isEmpty());
    f.n.queue.ScanSystemQueue();
    EXPECT_EQ(f.newLog(), QStringList({"23:17 Unable to create spool file for e-mail queue.",
                                       "23:17 Unable to create spool file for sms e-mail queue.",
                                       "23:17 Unable to create spool file for update e-mail."}));
}

// ---- Reading the queue -------------------------------------------------------

TEST(MailQueue, GetQValue) {
    const std::pair<const char*, const char*> cases[] = {
        {"TO=ann@example.invalid", "ann@example.invalid"},
        {"to=  ann@example.invalid  ", "ann@example.invalid"},
        {"SUBJECT=a=b = c", "a=b = c"},
        {"SUBJECT=", ""},
        {"no equals sign ", "no equals sign "},
        {"", ""},
        {"DATE=\t12/13/2026 ", "\t12/13/2026"},
    };
    for (const auto& [line, value] : cases)
        EXPECT_EQ(MailQueue::GetQValue(QString::fromLatin1(line)), QString::fromLatin1(value)) << line;
}

TEST(MailQueue, StatusFilter) {
    const std::pair<const char*, bool> cases[] = {
        {"Sending message", false},
        {"Connected to relay", false},
        {"Connecting to relay", false},
        {"Connect", true},
        {"sending message", true},
        {"Relay replied: 550 no", true},
        {"Sendin", true},
        {"", true},
    };
    for (const auto& [text, logged] : cases) {
        NotifyFixture f;
        f.n.queue.simpleSMTP1_StatusMessage(QString::fromLatin1(text));
        EXPECT_EQ(f.newLog(), logged ? QStringList{QStringLiteral("23:17 SMTP: ") + QString::fromLatin1(text)}
                                     : QStringList{})
            << text;
    }
}

TEST(MailQueue, EmptyQueueOnlySetsScan) {
    NotifyFixture f;
    f.g().settings.DebugMode = 10;
    f.g().SetProcess(12);
    f.n.queue.ScanSystemQueue();
    EXPECT_EQ(f.g().ProcessState(), 1);
    EXPECT_TRUE(f.newLog().isEmpty());

    f.n.queue.setQueueDir(f.spool.path() + QStringLiteral("/missing"));
    f.n.queue.ScanSystemQueue();
    EXPECT_EQ(f.newLog(), QStringList{"23:17 QUEUE Error: unable to scan e-mail queue."});
    EXPECT_EQ(f.g().ProcessState(), 1);
}

TEST(MailQueue, RelaySettingsTooShortDiscardOneFilePerStep) {
    struct Case {
        const char* mailFrom;
        const char* smartHost;
    } cases[] = {{"a", "127.0.0.1"}, {"monitor@example.invalid", "h"}, {"", ""}};
    for (const Case& c : cases) {
        NotifyFixture f;
        f.g().settings.MailFrom = QString::fromLatin1(c.mailFrom);
        f.g().settings.SmartHost = QString::fromLatin1(c.smartHost);
        f.n.queue.SendEMail(QStringLiteral("a@example.invalid"), QStringLiteral("one"), QString());
        f.n.queue.SendEMail(QStringLiteral("a@example.invalid"), QStringLiteral("two"), QString());
        f.n.queue.ScanSystemQueue();
        EXPECT_EQ(f.spoolNames().size(), 1);
        f.n.queue.ScanSystemQueue();
        EXPECT_TRUE(f.spoolNames().isEmpty());
        EXPECT_EQ(f.newLog(), QStringList({"23:17 SMTP: invalid mailfrom/smarthost defined.",
                                           "23:17 SMTP: invalid mailfrom/smarthost defined."}));
        EXPECT_EQ(f.g().ProcessState(), 1);
    }
}

// The queue step skips listing a directory that has not changed since it was
// found empty; a file arriving there, however soon, is still taken next step.
TEST(MailQueue, AFileDroppedIntoAQuietQueueIsTakenAtTheNextStep) {
    for (const bool longQuiet : {true, false}) {
        NotifyFixture f;
        f.g().settings.MailFrom = QStringLiteral("a");
        const QByteArray dir = QFile::encodeName(f.spool.path());
        if (longQuiet) {
            const timeval anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimes(dir.constData(), anHourAgo), 0);
        }
        for (int step = 0; step < 3; ++step)
            f.n.queue.ScanSystemQueue();
        EXPECT_TRUE(f.newLog().isEmpty());
        writeFile(QDir(f.spool.path()).filePath(QStringLiteral("9.Q00")), "TO=a@example.invalid\r\n\r\n");
        f.n.queue.ScanSystemQueue();
        EXPECT_TRUE(f.spoolNames().isEmpty()) << longQuiet;
        EXPECT_EQ(f.newLog(), QStringList{"23:17 SMTP: invalid mailfrom/smarthost defined."});
    }
}

TEST(MailQueue, BadFilesAreLoggedAndDeleted) {
    NotifyFixture f;
    f.g().settings.MailFrom = QStringLiteral("monitor@example.invalid");
    f.g().settings.SmartHost = QStringLiteral("127.0.0.1:1"); // never reached
    f.g().settings.DebugMode = 6;
    const QString noEmptyLine = QDir(f.spool.path()).filePath(QStringLiteral("5.Q00"));
    writeFile(noEmptyLine,
              "VERSION= 3.0\r\nTYPE= EMAIL\r\nTO=a@example.invalid\r\nSUBJECT=x\r\nDATE=12/13/2026");
    f.n.queue.ScanSystemQueue();
    EXPECT_FALSE(QFile::exists(noEmptyLine));

    // Nothing in the header says whose it was.
    const QString anonymous = QDir(f.spool.path()).filePath(QStringLiteral("6.Q00"));
    writeFile(anonymous, "VERSION= 3.0\r\nTYPE= EMAIL\r\nDATE=12/13/2026");
    f.n.queue.ScanSystemQueue();
    EXPECT_FALSE(QFile::exists(anonymous));

    // A file that cannot be opened: a link to itself.
    const QString loop = QDir(f.spool.path()).filePath(QStringLiteral("loop.Q00"));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop.Q00"), loop));
    EXPECT_TRUE(f.n.queue.ProcessQEntry(QStringLiteral("loop.Q00")));
    EXPECT_FALSE(QFileInfo(loop).isSymLink());

    EXPECT_EQ(f.newLog(),
              QStringList({"23:17 Process queue entry: 5.Q00",
                           "23:17 QUEUE Error: bad file found - 5.Q00; mail to "
                           "\"a@example.invalid\" with subject \"x\" was not sent.",
                           "23:17 Process queue entry: 6.Q00", "23:17 QUEUE Error: bad file found - 6.Q00",
                           "23:17 QUEUE Error: bad file found - loop.Q00"}));
    EXPECT_EQ(f.g().ProcessState(), 1);
}

// ---- Two copies of the program on one queue --------------------------------------

// Each copy's queue step comes with its own ticks, also while the other waits
// for the relay: here the second copy's ticks run inside the first copy's
// waits. Every mail reaches the relay once, and neither copy has a line about
// the files the other took.
TEST(MailQueue, TwoCopiesOnOneQueueSendEachMailOnce) {
    SmtpSink sink(0.05); // each send spans several ticks of the other copy
    ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
    NotifyFixture a, b;
    b.n.queue.setQueueDir(a.spool.path());
    for (NotifyFixture* f : {&a, &b}) {
        f->g().settings.SmartHost = sink.host();
        f->g().settings.DebugMode = 6;
    }
    a.g().settings.MailFrom = QStringLiteral("a@example.invalid");
    b.g().settings.MailFrom = QStringLiteral("b@example.invalid");
    constexpr int kMails = 6;
    for (int i = 0; i < kMails; ++i)
        a.n.queue.SendEMail(QStringLiteral("ops@example.invalid"), QStringLiteral("mail %1").arg(i),
                            QString());
    ASSERT_EQ(a.spoolNames().size(), kMails);

    bool inStep = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (inStep) return;
        inStep = true;
        b.n.queue.ScanSystemQueue();
        inStep = false;
    });
    tick.start(10);
    QElapsedTimer limit;
    limit.start();
    while (!a.spoolNames().isEmpty() && limit.elapsed() < 120000)
        a.n.queue.ScanSystemQueue();
    tick.stop();

    QMap<QString, QStringList> sentBy; // subject: the copies that sent it
    for (const Received& r : sink.messages())
        sentBy[QString::fromUtf8(r.header("Subject"))] << r.from;
    ASSERT_EQ(sentBy.size(), kMails);
    int fromB = 0;
    for (auto it = sentBy.cbegin(); it != sentBy.cend(); ++it) {
        EXPECT_EQ(it.value().size(), 1)
            << it.key().toStdString() << ": " << it.value().join(' ').toStdString();
        fromB += it.value().contains(QStringLiteral("b@example.invalid")) ? 1 : 0;
    }
    EXPECT_GT(fromB, 0);
    EXPECT_LT(fromB, kMails);
    // Each copy's lines name the files it sent, nothing else.
    QStringList lines = a.newLog() + b.newLog();
    EXPECT_EQ(lines.filter(QStringLiteral(" processed successfully.")).size(), kMails);
    EXPECT_EQ(lines.filter(QStringLiteral("Process queue entry: ")).size(), kMails);
    EXPECT_EQ(lines.size(), 2 * kMails) << lines.join('\n').toStdString();
}

// A spool file another copy is sending (it holds the file's lock) is passed
// over without a line, and taken once let go of.
TEST(MailQueue, AFileHeldByAnotherCopyIsPassedOver) {
    NotifyFixture f;
    f.g().settings.MailFrom = QStringLiteral("a"); // each file taken is discarded with its line
    f.g().settings.DebugMode = 6;
    f.n.queue.SendEMail(QStringLiteral("a@example.invalid"), QStringLiteral("s"), QString());
    ASSERT_EQ(f.spoolNames().size(), 1);
    const QString name = f.spoolNames()[0];
    const int other = ::open(QFile::encodeName(f.n.queue.spoolPath(name)).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    f.n.queue.ScanSystemQueue();
    f.n.queue.ScanSystemQueue();
    EXPECT_TRUE(f.n.queue.ProcessQEntry(name));
    EXPECT_TRUE(f.newLog().isEmpty()) << f.newLog().join('\n').toStdString();
    EXPECT_EQ(f.spoolNames(), QStringList{name});

    ::close(other);
    f.n.queue.ScanSystemQueue();
    EXPECT_TRUE(f.spoolNames().isEmpty());
    EXPECT_EQ(f.newLog(), QStringList({"23:17 Process queue entry: " + name,
                                       "23:17 SMTP: invalid mailfrom/smarthost defined."}));
}

// A file listed and then sent and removed by another copy before this one
// reads it: nothing to do and nothing to say.
TEST(MailQueue, AFileGoneSinceItWasListedIsNoError) {
    NotifyFixture f;
    f.g().settings.MailFrom = QStringLiteral("monitor@example.invalid");
    f.g().settings.SmartHost = QStringLiteral("127.0.0.1:1"); // never reached
    f.g().settings.DebugMode = 6;
    f.n.queue.SendEMail(QStringLiteral("a@example.invalid"), QStringLiteral("s"), QString());
    const QStringList listed = QDir(f.spool.path()).entryList({QStringLiteral("*.Q00")}, QDir::Files);
    ASSERT_EQ(listed.size(), 1);
    ASSERT_TRUE(QFile::remove(QDir(f.spool.path()).filePath(listed[0])));
    f.g().SetProcess(12);
    EXPECT_TRUE(f.n.queue.ProcessQEntry(listed[0]));
    f.n.queue.ScanSystemQueue();
    EXPECT_TRUE(f.newLog().isEmpty()) << f.newLog().join('\n').toStdString();
    EXPECT_EQ(f.g().ProcessState(), 1);
}

TEST(MailQueue, SpoolDateReadsBackInEveryTestedLocale) {
    for (const QLocale& loc : RegionalLocales()) {
        const ScopedLocale scoped(loc);
        SCOPED_TRACE(loc.name().toStdString());
        for (const QDateTime& now : {At(2026, 1, 5, 9, 7, 3), At(2026, 12, 14, 21, 45, 59), At(2026, 6, 1)}) {
            NotifyFixture f;
            f.g().settings.MailFrom = QStringLiteral("monitor@example.invalid");
            f.g().settings.SmartHost = QStringLiteral("127.0.0.1:1"); // refused at once
            f.db.clock.set(now);
            f.n.queue.SendEMail(QStringLiteral("a@example.invalid"), QStringLiteral("s"),
                                QStringLiteral("b"));
            const QByteArray spooled = f.spoolFile(f.spoolNames().value(0));
            // Written at the clock's time, as the file's own time says: an
            // ambiguous date is read nearest that time.
            setFileTime(QDir(f.spool.path()).filePath(f.spoolNames().value(0)), now);
            f.n.queue.ScanSystemQueue();
            EXPECT_TRUE(f.newLog().filter(QStringLiteral("bad file")).isEmpty())
                << spooled.toStdString() << f.newLog().join('\n').toStdString();
            EXPECT_EQ(f.n.simpleSMTP1.DateHeader(), now) << spooled.toStdString();
        }
    }
}

// A spool date that reads as different dates in different forms is the one
// nearest the file's time, the current locale's reading among them, but not
// one more than a day after it (a copied file's time is the copy's); a date
// that reads one way only keeps it whatever the file's time.
TEST(MailQueue, AnAmbiguousSpoolDateIsReadNearestTheFileTime) {
    const UsTexts us; // reads "1/12/2026" as 12 January
    const struct {
        const char* date;
        QDateTime fileTime, sent;
    } cases[] = {
        // Australian English: 1 December.
        {"1/12/2026 9:17:09 AM", At(2026, 12, 1, 9, 17, 10), At(2026, 12, 1, 9, 17, 9)},
        {"1/12/2026 9:17:09 AM", At(2026, 1, 12, 9, 17, 10), At(2026, 1, 12, 9, 17, 9)},
        {"12/13/2026 11:17:09 PM", At(2025, 6, 1), At(2026, 12, 13, 23, 17, 9)},
        // Copied 16 days after it was written: not 3 April.
        {"3/4/2026 10:05:06 AM", At(2026, 3, 20, 9, 0), At(2026, 3, 4, 10, 5, 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        NotifyFixture f;
        f.g().settings.MailFrom = QStringLiteral("monitor@example.invalid");
        f.g().settings.SmartHost = QStringLiteral("127.0.0.1:1"); // refused at once
        const QString path = QDir(f.spool.path()).filePath(QStringLiteral("5.Q00"));
        writeFile(path, "VERSION= 3.0\r\nTYPE= EMAIL\r\nTO=a@example.invalid\r\nSUBJECT=Down\r\nDATE=" +
                            QByteArray(c.date) + "\r\n\r\n\r\n");
        setFileTime(path, c.fileTime);
        f.n.queue.ScanSystemQueue();
        EXPECT_TRUE(f.newLog().filter(QStringLiteral("QUEUE")).isEmpty())
            << f.newLog().join('\n').toStdString();
        EXPECT_EQ(f.n.simpleSMTP1.DateHeader(), c.sent);
    }
}

// ---- Files written whole ------------------------------------------------------

// The test hooks are process-wide: each test leaves them empty.
struct HooksCleared {
    HooksCleared() = default;
    ~HooksCleared() { NotifyFiles::NewQueueFile::testHooks() = {}; }
    Q_DISABLE_COPY_MOVE(HooksCleared)
};

// The numbered files in a fixture's spool and page directories, as the queue
// and a paging gateway list them.
QStringList numberedFiles(const NotifyFixture& f) {
    return QDir(f.spool.path()).entryList({QStringLiteral("*.Q00")}, QDir::Files | QDir::Hidden) +
           QDir(f.pages.path()).entryList({QStringLiteral("*.pag")}, QDir::Files | QDir::Hidden);
}

// Every writer's file is whole under a temporary name before it gets its
// number: another copy's queue step in between (here held wide open) finds
// nothing to take, nor does a gateway listing the page files, and the file
// then numbered is the whole one. Nothing else is left in the directory.
TEST(NewQueueFile, AFileIsNumberedOnlyOnceWhole) {
    const struct {
        const char* writer;
        void (*write)(NotifyFixture&);
        const char* name;
    } cases[] = {
        {"mail",
         [](NotifyFixture& f) {
             f.n.queue.SendEMail(QStringLiteral("a@example.invalid"), QStringLiteral("s"),
                                 QStringLiteral("b"));
         },
         "8.Q00"},
        {"update mail",
         [](NotifyFixture& f) { f.n.update.SendUpdateMessage(QStringLiteral("a@example.invalid")); },
         "8.Q00"},
        {"page",
         [](NotifyFixture& f) {
             f.n.pages.WriteAlphaPage(QStringLiteral("5550100"), QStringLiteral("77"),
                                      QStringLiteral("down"));
         },
         "kv28.pag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        const HooksCleared cleared;
        NotifyFixture a, b; // two copies of the program on one queue
        b.n.queue.setQueueDir(a.spool.path());
        b.g().settings.MailFrom = QStringLiteral("a"); // a file b takes is discarded with its line
        b.g().settings.DebugMode = 6;
        a.standOn(a.db.addEntity({}));
        a.g().QueueSeq = 7;
        QString temporary;
        QByteArray whole;
        NotifyFiles::NewQueueFile::testHooks().beforeNumbered = [&](const QString& t) {
            temporary = t;
            whole = NotifyFixture::read(t);
            b.n.queue.ScanSystemQueue();
            EXPECT_TRUE(b.n.queue.ProcessQEntry(QStringLiteral("8.Q00")));
            EXPECT_TRUE(numberedFiles(a).isEmpty()) << numberedFiles(a).join(' ').toStdString();
        };
        c.write(a);
        EXPECT_TRUE(b.newLog().isEmpty()) << b.newLog().join('\n').toStdString();
        EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(QStringLiteral("telemond-writing-")))
            << temporary.toStdString();
        EXPECT_EQ(a.allFiles(), QStringList{QString::fromLatin1(c.name)});
        const QString numbered = QFileInfo(temporary).dir().filePath(QString::fromLatin1(c.name));
        EXPECT_FALSE(whole.isEmpty());
        EXPECT_EQ(NotifyFixture::read(numbered), whole);
        EXPECT_TRUE(a.newLog().isEmpty()) << a.newLog().join('\n').toStdString();
    }
}

// Where the file system has no hard links, the file is renamed to its number,
// which never replaces an existing name either; where it has neither, no file
// is written and the message log says why, once an hour for the directory.
// (Stand-ins for the calls: no such file system can be had for a test here.)
TEST(NewQueueFile, WithoutHardLinksAFileIsRenamedToItsNumber) {
    const auto refuse = [](int err) {
        return [err](const char*, const char*) {
            errno = err;
            return -1;
        };
    };
    const struct {
        int linkError;
        int renameError; // 0: the real rename
        QStringList files;
    } cases[] = {
        {EPERM, 0, {"7.Q00", "8.Q00", "9.Q00"}},
        {EOPNOTSUPP, 0, {"7.Q00", "8.Q00", "9.Q00"}},
        {EPERM, EINVAL, {"7.Q00"}},
        {ENOSYS, ENOSYS, {"7.Q00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.linkError << " " << c.renameError);
        const HooksCleared cleared;
        NotifyFiles::NewQueueFile::testHooks().link = refuse(c.linkError);
        if (c.renameError) NotifyFiles::NewQueueFile::testHooks().renameNoReplace = refuse(c.renameError);
        NotifyFixture f;
        writeFile(f.n.queue.spoolPath(QStringLiteral("7.Q00")), "left by an earlier run");
        f.g().QueueSeq = 6;
        for (int i = 0; i < 2; ++i)
            f.n.queue.SendEMail(QStringLiteral("a@example.invalid"), QStringLiteral("s"), QString());
        EXPECT_EQ(f.spoolNames(), c.files);
        EXPECT_EQ(f.spoolFile(QStringLiteral("7.Q00")), QByteArray("left by an earlier run"));
        const QString failed = QStringLiteral("23:17 Unable to create spool file for e-mail queue.");
        EXPECT_EQ(f.newLog(),
                  c.renameError
                      ? QStringList({QStringLiteral("23:17 Unable to write files in %1: the file system "
                                                    "has neither hard links nor renames that keep an "
                                                    "existing file.")
                                         .arg(f.spool.path()),
                                     failed, failed})
                      : QStringList());
    }
}

// ---- The relay control's own rules ---------------------------------------------

TEST(kvSMTP, RelayUrl) {
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.1", "smtp://127.0.0.1:25"},
        {" 127.0.0.1:2525 ", "smtp://127.0.0.1:2525"},
        {"relay.example.invalid", "smtp://relay.example.invalid:25"},
        {"[::1]:587", "smtp://[::1]:587"},
        {"[::1]", "smtp://[::1]:25"},
        {"::1", "smtp://[::1]:25"},
        {"host:0", ""},
        {"host:65536", ""},
        {"host:x", ""},
        {"host:", ""},
        {":25", ""},
        {"", ""},
        {"a b", ""},
        {"user@host", ""},
        {"host/path", ""},
        {"[::1", ""},
        {"[::1]x", ""},
    };
    for (const auto& [host, url] : cases)
        EXPECT_EQ(kvSMTP::relayUrl(QString::fromLatin1(host)), QByteArray(url)) << host;
}

TEST(kvSMTP, HeaderBlock) {
    kvSMTP smtp;
    smtp.setMailFrom(QStringLiteral("monitor@example.invalid"));
    smtp.setMailTo(QStringLiteral("ann@example.invalid\r\nBcc: eve@example.invalid"));
    smtp.setSubject(QStringLiteral("Down\r\nBcc: eve@example.invalid"));
    smtp.setDateHeader(At(2026, 12, 13, 15, 7, 9));
    // Every block has a Message-ID of its own, from the sender's domain.
    const QByteArray block = smtp.headerBlock();
    const QRegularExpression idLine(QStringLiteral("\r\nMessage-ID: (<[a-z0-9.]+@example\\.invalid>)\r\n"));
    const QRegularExpressionMatch id = idLine.match(QString::fromLatin1(block));
    ASSERT_TRUE(id.hasMatch()) << block.toStdString();
    const QRegularExpressionMatch again = idLine.match(QString::fromLatin1(smtp.headerBlock()));
    ASSERT_TRUE(again.hasMatch());
    EXPECT_NE(id.captured(1), again.captured(1));
    EXPECT_EQ(QString::fromLatin1(block).remove(id.capturedStart(0) + 2, id.capturedLength(0) - 2),
              QStringLiteral("Date: Sun, 13 Dec 2026 15:07:09 +0000\r\n"
                             "From: monitor@example.invalid\r\n"
                             "To: ann@example.invalidBcc: eve@example.invalid\r\n"
                             "Subject: DownBcc: eve@example.invalid\r\n"
                             "MIME-Version: 1.0\r\n"
                             "Content-Type: text/plain; charset=UTF-8\r\n"
                             "Content-Transfer-Encoding: 8bit\r\n\r\n"));
    // The host part: the sender's domain (in its ACE form), else this computer's name.
    EXPECT_TRUE(kvSMTP::newMessageId(QStringLiteral("m@B\u00fccher.example.invalid"))
                    .endsWith("@xn--bcher-kva.example.invalid>"));
    const QByteArray local = kvSMTP::newMessageId(QStringLiteral("monitor"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[a-z0-9.]+@[a-z0-9.-]+>$"))
                    .match(QString::fromLatin1(local))
                    .hasMatch())
        << local.toStdString();
    EXPECT_FALSE(local.contains("example")) << local.toStdString();
    smtp.setSubject(QStringLiteral("Störung"));
    EXPECT_TRUE(smtp.headerBlock().contains("\r\nSubject: =?UTF-8?B?U3TDtnJ1bmc=?=\r\n"));
    // Long subjects are folded before a blank.
    smtp.setSubject(QString(60, QLatin1Char('a')) + QLatin1Char(' ') + QString(30, QLatin1Char('b')));
    EXPECT_TRUE(smtp.headerBlock().contains(QByteArray("\r\nSubject: ") + QByteArray(60, 'a') + "\r\n " +
                                            QByteArray(30, 'b') + "\r\n"));
    EXPECT_EQ(kvSMTP::rfc5322Date(QDateTime(QDate(2027, 1, 4), QTime(9, 5, 0), Qt::OffsetFromUTC, -5 * 3600)),
              QByteArray("Mon, 4 Jan 2027 09:05:00 -0500"));
}

TEST(kvSMTP, UnusableSettingsFailWithoutBlocking) {
    struct Case {
        const char* host;
        const char* from;
        const char* to;
        qint16 code;
    } cases[] = {{"bad host", "a@example.invalid", "b@example.invalid", kvSMTP::ErrInvalidHost},
                 {"127.0.0.1", "", "b@example.invalid", kvSMTP::ErrNoAddress},
                 {"127.0.0.1", "a@example.invalid", "\r\n", kvSMTP::ErrNoAddress}};
    for (const Case& c : cases) {
        kvSMTP smtp;
        smtp.setSmartHost(QString::fromLatin1(c.host));
        smtp.setMailFrom(QString::fromLatin1(c.from));
        smtp.setMailTo(QString::fromLatin1(c.to));
        smtp.Send();
        EXPECT_TRUE(smtp.Busy()); // the outcome arrives through the event loop
        while (smtp.Busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_EQ(smtp.ErrorCode(), c.code) << c.host;
        EXPECT_FALSE(smtp.ErrorText().isEmpty());
    }
}

} // namespace
