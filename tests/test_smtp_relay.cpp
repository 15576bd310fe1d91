// The mail queue against a real SMTP server (aiosmtpd) on 127.0.0.1.
#include "AgentPeers.h"
#include "NotifyFixture.h"
#include "SmtpSink.h"
#include "platform/RegionalText.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct RelayFixture : NotifyFixture {
    RelayFixture() {
        g().settings.MailFrom = QStringLiteral("monitor@example.invalid");
        n.simpleSMTP1.setTimeouts(10000, 10000, 30000);
    }
    void writeSpool(const QString& name, const QByteArray& data) {
        QFile file(QDir(spool.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
};

TEST(MailRelay, SendsTheQueueOneFilePerStep) {
    const UsTexts us; // exact texts
    SmtpSink sink;
    ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
    RelayFixture f;
    f.g().settings.SmartHost = sink.host();
    f.g().settings.DebugMode = 6;
    f.db.clock.set(At(2026, 12, 13, 15, 7, 9));
    f.g().QueueSeq = 120;
    // A notification e-mail: the subject is the text, the body one empty line.
    f.n.queue.SendEMail(QStringLiteral("ann@example.invalid"),
                        QStringLiteral("System Web: state changed to Down"), QString());
    f.n.queue.ScanSystemQueue();
    EXPECT_EQ(f.g().ProcessState(), 1);
    EXPECT_TRUE(f.spoolNames().isEmpty());

    // Lower-case header lines, a value holding "=", body lines with leading dots,
    // an empty line and UTF-8 text.
    f.writeSpool(QStringLiteral("900.Q00"), "version= 3.0\r\ntype= email\r\nto= bob@example.invalid \r\n"
                                            "subject=a=b St\xc3\xb6rung\r\ndate=12/14/2026 1:02:03 AM\r\n\r\n"
                                            ".\r\n..two\r\n\r\n.hidden\r\nlast\r\n");
    // The header followed directly by the end of the file: an empty body.
    f.writeSpool(QStringLiteral("901.Q00"),
                 "TO=carol@example.invalid\r\nSUBJECT=\r\nDATE=12/13/2026\r\n\r\n");
    f.n.queue.ScanSystemQueue();
    EXPECT_EQ(f.spoolNames().size(), 1);
    f.n.queue.ScanSystemQueue();
    EXPECT_TRUE(f.spoolNames().isEmpty());

    const QList<Received> got = sink.messages();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].from, QStringLiteral("monitor@example.invalid"));
    EXPECT_EQ(got[0].to, QStringList{"ann@example.invalid"});
    EXPECT_EQ(got[0].header("Subject"), QByteArray("System Web: state changed to Down"));
    EXPECT_EQ(got[0].header("Date"), QByteArray("Sun, 13 Dec 2026 15:07:09 +0000"));
    EXPECT_EQ(got[0].header("From"), QByteArray("monitor@example.invalid"));
    EXPECT_EQ(got[0].header("To"), QByteArray("ann@example.invalid"));
    EXPECT_EQ(got[0].body(), QByteArray("\r\n"));

    // The listing order is the file system's, so find the two by recipient.
    const Received& bob = got[1].to == QStringList{"bob@example.invalid"} ? got[1] : got[2];
    const Received& carol = got[1].to == QStringList{"bob@example.invalid"} ? got[2] : got[1];
    EXPECT_EQ(bob.to, QStringList{"bob@example.invalid"});
    EXPECT_EQ(bob.header("Subject"),
              QByteArray("=?UTF-8?B?") + QByteArray("a=b St\xc3\xb6rung").toBase64() + "?=");
    EXPECT_EQ(bob.header("Date"), QByteArray("Mon, 14 Dec 2026 01:02:03 +0000"));
    EXPECT_EQ(bob.body(), QByteArray(".\r\n..two\r\n\r\n.hidden\r\nlast\r\n"));
    EXPECT_EQ(carol.to, QStringList{"carol@example.invalid"});
    EXPECT_EQ(carol.header("Subject"), QByteArray(""));
    EXPECT_EQ(carol.header("Date"), QByteArray("Sun, 13 Dec 2026 00:00:00 +0000"));
    EXPECT_EQ(carol.body(), QByteArray());
    // Each message has one Message-ID of its own, from the sender's domain.
    QSet<QByteArray> ids;
    for (const Received& r : got) {
        EXPECT_EQ(r.headerCount("Message-ID"), 1);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[a-z0-9.]+@example\\.invalid>$"))
                        .match(QString::fromLatin1(r.header("Message-ID")))
                        .hasMatch())
            << r.header("Message-ID").toStdString();
        ids.insert(r.header("Message-ID"));
    }
    EXPECT_EQ(ids.size(), got.size());

    // A file without a TO line is not sent to the previous recipient.
    f.writeSpool(QStringLiteral("902.Q00"), "SUBJECT=orphan\r\n\r\nbody\r\n");
    f.n.queue.ScanSystemQueue();
    EXPECT_TRUE(f.spoolNames().isEmpty());
    EXPECT_EQ(sink.messages().size(), 3);
    const QStringList notSent = {
        QStringLiteral("15:07 SMTP Error: No recipient address"),
        QStringLiteral("15:07 SMTP: mail to \"\" with subject \"orphan\" was not sent.")};
    EXPECT_EQ(f.newLog().mid(f.newLog().size() - 2), notSent);

    const QStringList log = f.newLog();
    EXPECT_EQ(log.filter(QStringLiteral("Process queue entry: ")).size(), 4);
    EXPECT_TRUE(log.contains(QStringLiteral("15:07 Queue entry 121.Q00 processed successfully.")));
    EXPECT_EQ(log.filter(QStringLiteral(" processed successfully.")).size(), 3);
    // No progress text reaches the log; the only SMTP lines are the orphan's.
    EXPECT_EQ(log.filter(QStringLiteral("SMTP")), notSent);
}

TEST(MailRelay, HeaderValuesCannotAddHeadersOrRecipients) {
    SmtpSink sink;
    ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
    kvSMTP smtp;
    smtp.setTimeouts(10000, 10000, 30000);
    smtp.setSmartHost(sink.host());
    auto send = [&] {
        smtp.Send();
        while (smtp.Busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    smtp.setMailFrom(QStringLiteral("monitor@example.invalid"));
    smtp.setMailTo(QStringLiteral("ann@example.invalid"));
    smtp.setSubject(QStringLiteral("Hi\r\nBcc: eve@example.invalid"));
    smtp.setBodyMode(0);
    smtp.setBody(QStringLiteral("one\ntwo\r.three"));
    send();
    EXPECT_EQ(smtp.ErrorCode(), 0) << smtp.ErrorText().toStdString();
    QList<Received> got = sink.messages();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].to, QStringList{"ann@example.invalid"});
    EXPECT_EQ(got[0].headerCount("Bcc"), 0);
    EXPECT_EQ(got[0].header("Subject"), QByteArray("HiBcc: eve@example.invalid"));
    EXPECT_EQ(got[0].body(), QByteArray("one\r\ntwo\r\n.three\r\n"));

    // A recipient with a line break smuggled in: never a second envelope recipient.
    smtp.setMailTo(QStringLiteral("ann@example.invalid>\r\nRCPT TO:<eve@example.invalid"));
    send();
    got = sink.messages();
    for (const Received& r : got)
        EXPECT_FALSE(r.to.join(',').contains(QStringLiteral("eve@"))) << r.to.join(',').toStdString();
}

enum class Relay { Refusing, Silent, RejectingRecipient };

TEST(MailRelay, FailuresAreReportedAndTheFileIsDeleted) {
    SmtpSink sink;
    ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
    for (Relay kind : {Relay::Refusing, Relay::Silent, Relay::RejectingRecipient}) {
        SCOPED_TRACE(int(kind));
        RelayFixture f;
        f.n.simpleSMTP1.setTimeouts(2000, 1000, 1500);
        QTcpServer silent; // accepts (the kernel completes the handshake) and never says a word
        QString to = QStringLiteral("ann@example.invalid");
        switch (kind) {
        case Relay::Refusing: {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
            const quint16 port = probe.serverPort();
            probe.close(); // nothing listens there now
            f.g().settings.SmartHost = QStringLiteral("127.0.0.1:%1").arg(port);
            break;
        }
        case Relay::Silent:
            ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
            f.g().settings.SmartHost = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
            break;
        case Relay::RejectingRecipient:
            f.g().settings.SmartHost = sink.host();
            to = QStringLiteral("reject@example.invalid");
            break;
        }
        f.n.queue.SendEMail(to, QStringLiteral("subject"), QStringLiteral("body"));
        f.n.queue.ScanSystemQueue();
        EXPECT_TRUE(f.spoolNames().isEmpty());
        EXPECT_EQ(f.g().ProcessState(), 1);
        EXPECT_NE(f.n.simpleSMTP1.ErrorCode(), 0);
        ASSERT_FALSE(f.n.simpleSMTP1.ErrorText().isEmpty());
        const QStringList log = f.newLog();
        ASSERT_GE(log.size(), 2);
        // The failure, then whom it failed.
        EXPECT_EQ(
            log.mid(log.size() - 2),
            QStringList({QStringLiteral("23:17 SMTP Error: ") + f.n.simpleSMTP1.ErrorText(),
                         QStringLiteral("23:17 SMTP: mail to \"%1\" with subject \"subject\" was not sent.")
                             .arg(to)}));
        if (kind == Relay::RejectingRecipient) {
            EXPECT_EQ(log.filter(QStringLiteral("SMTP: Relay replied: 550 5.1.1 Recipient address rejected"))
                          .size(),
                      1)
                << log.join('\n').toStdString();
        }
    }
    EXPECT_TRUE(sink.messages().isEmpty());
}

// Without a subject (an SMS of type "B") a failed mail is named by the start
// of its text.
TEST(MailRelay, AFailedSmsIsNamedByItsText) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString refusing = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close(); // nothing listens there now
    const struct {
        const char* type;
        const char* named;
    } cases[] = {
        {"S", "with subject \"Router is Down since 10:00, checked from the monitor on the third floor\""},
        {"B", "with text beginning \"Router is Down since 10:00, checked from...\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        RelayFixture f;
        f.g().settings.SmartHost = refusing;
        f.g().SMSText =
            QStringLiteral("Router is Down since 10:00, checked from the monitor on the third floor");
        f.n.queue.SendSMSMessage(QStringLiteral("5550100@sms.example.invalid"), QLatin1String(c.type));
        f.n.queue.ScanSystemQueue();
        EXPECT_EQ(f.newLog().value(f.newLog().size() - 1),
                  QStringLiteral("23:17 SMTP: mail to \"5550100@sms.example.invalid\" %1 was not sent.")
                      .arg(QLatin1String(c.named)));
    }
}

// A relay that stores the message and answers its end only after a limit has
// passed (a slow content filter): the mail may well have been delivered, and
// the log does not say it was not sent. Limits scaled down from the defaults.
TEST(MailRelay, AnEndOfMessageConfirmedTooLateIsNotCalledUnsent) {
    const struct {
        const char* limit;
        int replyMs, totalMs;
        double endDelay;
    } cases[] = {
        {"each reply", 1000, 30000, 2.5},
        {"the whole send", 10000, 2000, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        SmtpSink sink(0, c.endDelay);
        ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
        RelayFixture f;
        f.n.simpleSMTP1.setTimeouts(1000, c.replyMs, c.totalMs);
        f.g().settings.SmartHost = sink.host();
        f.n.queue.SendEMail(QStringLiteral("ann@example.invalid"), QStringLiteral("Router is Down"),
                            QString());
        f.n.queue.ScanSystemQueue();
        EXPECT_TRUE(f.spoolNames().isEmpty());
        EXPECT_EQ(f.n.simpleSMTP1.ErrorCode(), kvSMTP::ErrUnconfirmed);
        EXPECT_EQ(sink.messages().size(), 1); // the relay had it
        const QStringList log = f.newLog();
        ASSERT_GE(log.size(), 2);
        EXPECT_EQ(log.mid(log.size() - 2),
                  QStringList({QStringLiteral("23:17 SMTP Error: ") + f.n.simpleSMTP1.ErrorText(),
                               QStringLiteral("23:17 SMTP: the relay did not confirm the mail to "
                                              "\"ann@example.invalid\" with subject \"Router is Down\"; it "
                                              "may have been delivered.")}));
    }
}

// Spool files left by a run under other regional settings, read under those
// of C.UTF-8: each is sent, dated as written. Where several locales read a
// text differently, the reading nearest the file's time wins; a date that
// nothing reads gives the file's time, said in one line.
TEST(MailRelay, SpoolFilesFromOtherRegionalSettingsAreSent) {
    SmtpSink sink;
    ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
    RelayFixture f;
    f.g().settings.SmartHost = sink.host();
    const QDateTime fileTime = At(2026, 12, 14, 9, 30);
    const auto writtenIn = [](const QLocale& loc, const QDateTime& t) {
        const ScopedLocale scoped(loc);
        return Regional::GeneralDate(t);
    };
    const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
    const struct {
        const char* to;
        QString date;
        QDateTime sent;
    } cases[] = {
        {"us@example.invalid", writtenIn(us, At(2026, 12, 13, 23, 17, 9)), At(2026, 12, 13, 23, 17, 9)},
        // Day and month could change places in other locales' forms.
        {"us-early@example.invalid", writtenIn(us, At(2026, 12, 11, 1, 2, 3)), At(2026, 12, 11, 1, 2, 3)},
        {"us-midnight@example.invalid", writtenIn(us, At(2026, 12, 13)), At(2026, 12, 13)},
        {"de@example.invalid", writtenIn(de, At(2026, 12, 13, 23, 17, 9)), At(2026, 12, 13, 23, 17, 9)},
        {"de-early@example.invalid", writtenIn(de, At(2026, 12, 11, 1, 2, 3)), At(2026, 12, 11, 1, 2, 3)},
        {"iso@example.invalid", QStringLiteral("2026-12-13T23:17:09"), At(2026, 12, 13, 23, 17, 9)},
        {"none@example.invalid", QStringLiteral("not a date"), fileTime},
    };
    int seq = 1;
    for (const auto& c : cases) {
        const QString path = QDir(f.spool.path()).filePath(QStringLiteral("%1.Q00").arg(seq++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("VERSION= 3.0\r\nTYPE= EMAIL\r\nTO=" + QByteArray(c.to) +
                   "\r\nSUBJECT=Down\r\nDATE=" + c.date.toUtf8() + "\r\n\r\n\r\n");
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(fileTime, QFileDevice::FileModificationTime));
    }

    const ScopedLocale plainC(QLocale::c());
    for (size_t i = 0; i < std::size(cases); ++i)
        f.n.queue.ScanSystemQueue();
    EXPECT_TRUE(f.spoolNames().isEmpty());
    const QStringList log = f.newLog();
    EXPECT_TRUE(log.filter(QStringLiteral("bad file")).isEmpty()) << log.join('\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("QUEUE: ")),
              QStringList{QStringLiteral("23:17 QUEUE: the date \"not a date\" of 7.Q00 cannot be read; the "
                                         "mail is dated by the file's time.")});
    const QList<Received> got = sink.messages();
    ASSERT_EQ(got.size(), qsizetype(std::size(cases)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const auto it = std::find_if(got.begin(), got.end(), [&](const Received& r) {
            return r.to == QStringList{QLatin1String(c.to)};
        });
        ASSERT_NE(it, got.end());
        EXPECT_EQ(it->header("Date"), kvSMTP::rfc5322Date(c.sent)) << c.date.toStdString();
    }
}

TEST(MailRelay, EnvelopeAddressesThatCouldAddParametersAreRefused) {
    SmtpSink sink;
    ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"monitor@example.invalid", "c@example.invalid> NOTIFY=SUCCESS ORCPT=rfc822;c@example.invalid"},
        {"monitor@example.invalid", "<c@example.invalid>"},
        {"monitor@example.invalid", "c @example.invalid"},
        {"monitor@example.invalid", "c@example.invalid\tx"},
        {"monitor@example.invalid", "c@exa\x01mple.invalid"},
        {"monitor@example.invalid> SIZE=1", "c@example.invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        RelayFixture f;
        f.g().settings.SmartHost = sink.host();
        f.g().settings.MailFrom = QString::fromLatin1(c.from);
        f.n.queue.SendEMail(QString::fromLatin1(c.to), QStringLiteral("subject"), QStringLiteral("body"));
        f.n.queue.ScanSystemQueue();
        EXPECT_TRUE(f.spoolNames().isEmpty()); // deleted as any failed send
        EXPECT_EQ(f.n.simpleSMTP1.ErrorCode(), kvSMTP::ErrBadAddress);
        const QStringList log = f.newLog();
        ASSERT_GE(log.size(), 2);
        const QString error = log[log.size() - 2];
        EXPECT_TRUE(error.startsWith(QStringLiteral("23:17 SMTP Error: Invalid "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("may not hold <, >, blanks or control characters")));
        EXPECT_TRUE(log.last().endsWith(QStringLiteral(" with subject \"subject\" was not sent.")))
            << log.last().toStdString();
    }
    EXPECT_TRUE(sink.messages().isEmpty());
}

// Limits scaled down from the defaults: the connect limit covers the TCP
// connection only, so a relay slower than it on every reply still delivers.
TEST(MailRelay, ARelaySlowOnEveryReplyDelivers) {
    SmtpSink sink(1.2);
    ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
    kvSMTP smtp;
    smtp.setTimeouts(1000, 3000, 30000);
    smtp.setSmartHost(sink.host());
    smtp.setMailFrom(QStringLiteral("monitor@example.invalid"));
    smtp.setMailTo(QStringLiteral("ann@example.invalid"));
    smtp.setSubject(QStringLiteral("slow"));
    smtp.setBody(QStringLiteral("body"));
    smtp.Send();
    while (smtp.Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(smtp.ErrorCode(), 0) << smtp.ErrorText().toStdString();
    EXPECT_EQ(sink.messages().size(), 1);
}

TEST(MailRelay, ARelayThatNeverAnswersEndsWithinTheLimits) {
    const struct {
        int replyMs, totalMs, atMostMs;
    } cases[] = {
        {1000, 30000, 5000}, // the reply limit ends it
        {60000, 2000, 5000}, // the whole-send limit ends it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replyMs);
        QTcpServer silent; // the kernel completes the handshake; nobody says a word
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
        kvSMTP smtp;
        smtp.setTimeouts(1000, c.replyMs, c.totalMs);
        smtp.setSmartHost(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        smtp.setMailFrom(QStringLiteral("monitor@example.invalid"));
        smtp.setMailTo(QStringLiteral("ann@example.invalid"));
        QElapsedTimer took;
        took.start();
        smtp.Send();
        while (smtp.Busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_LT(took.elapsed(), c.atMostMs);
        EXPECT_NE(smtp.ErrorCode(), 0);
    }
}

// A relay that answers a byte a second: each reply takes `replySecs`, well
// inside the reply limit, but the dialogue never reaches its end in the
// whole-send limit. It gives up after `lastSecs`.
class TricklingRelay {
public:
    TricklingRelay(int replySecs, int lastSecs) : m_replySecs(replySecs) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                m_client = s;
                m_pending = reply("220");
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                    m_line += s->readAll();
                    for (qsizetype end; (end = m_line.indexOf('\n')) >= 0; m_line.remove(0, end + 1))
                        m_pending += reply(m_line.startsWith("DATA") ? "354" : "250");
                });
            }
        });
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            if (!m_client || m_pending.isEmpty()) return;
            m_client->write(m_pending.left(1));
            m_pending.remove(0, 1);
        });
        m_tick.start(1000);
        QTimer::singleShot(lastSecs * 1000, &m_server, [this] {
            m_tick.stop();
            if (m_client) m_client->abort();
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QByteArray reply(const QByteArray& code) const {
        return code + ' ' + QByteArray(m_replySecs - 6, 'z') + "\r\n";
    }
    int m_replySecs;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_pending, m_line;
    QTimer m_tick;
};

// The relay control as the program has it (no limits of the test's own):
// a relay that cannot be reached, one that never answers and one that answers
// a byte a second each end the send at their own limit, with the failure in
// the message log and the spool file gone. The three sends overlap, so the
// test lasts as long as the longest limit.
TEST(MailRelay, HostileRelaysEndEachSendAtItsLimit) {
    SilentPort dropping; // SYNs dropped
    ASSERT_NE(dropping.port(), 0);
    QTcpServer silent; // the kernel completes the handshake; nobody says a word
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    TricklingRelay trickling(24, 80);
    ASSERT_NE(trickling.port(), 0);

    struct Case {
        const char* name;
        quint16 port;
        int limitMs;
        NotifyFixture f{};
        qint64 tookMs = -1;
    } cases[] = {
        // Longest first: each later send starts inside the wait of the one before.
        {"byte a second: the whole send", trickling.port(), 60000},
        {"silent: one reply", silent.serverPort(), 30000},
        {"SYNs dropped: the connection", dropping.port(), 10000},
    };
    QElapsedTimer clock;
    clock.start();
    std::function<void(size_t)> send = [&](size_t i) {
        Case& c = cases[i];
        c.f.g().settings.MailFrom = QStringLiteral("monitor@example.invalid");
        c.f.g().settings.SmartHost = QStringLiteral("127.0.0.1:%1").arg(c.port);
        c.f.n.queue.SendEMail(QStringLiteral("ann@example.invalid"), QStringLiteral("Down"), QString());
        if (i + 1 < std::size(cases)) QTimer::singleShot(0, [&send, i] { send(i + 1); });
        c.f.n.queue.ScanSystemQueue();
        c.tookMs = clock.elapsed();
    };
    send(0);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordProperty(c.name, int(c.tookMs));
        EXPECT_GT(c.tookMs, c.limitMs - 1000);
        EXPECT_LT(c.tookMs, c.limitMs + 2500);
        EXPECT_TRUE(c.f.spoolNames().isEmpty());
        EXPECT_EQ(c.f.g().ProcessState(), 1);
        EXPECT_NE(c.f.n.simpleSMTP1.ErrorCode(), 0);
        const QStringList log = c.f.newLog();
        ASSERT_GE(log.size(), 2);
        EXPECT_EQ(log.mid(log.size() - 2),
                  QStringList({QStringLiteral("23:17 SMTP Error: ") + c.f.n.simpleSMTP1.ErrorText(),
                               QStringLiteral("23:17 SMTP: mail to \"ann@example.invalid\" with subject "
                                              "\"Down\" was not sent.")}));
    }
}

// The same limits lose no mail from a healthy relay: it delivers in a small
// part of a second.
TEST(MailRelay, AHealthyRelayDeliversWellInsideTheLimits) {
    SmtpSink sink;
    ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
    NotifyFixture f;
    f.g().settings.MailFrom = QStringLiteral("monitor@example.invalid");
    f.g().settings.SmartHost = sink.host();
    f.n.queue.SendEMail(QStringLiteral("ann@example.invalid"), QStringLiteral("Down"),
                        QStringLiteral("body"));
    QElapsedTimer took;
    took.start();
    f.n.queue.ScanSystemQueue();
    RecordProperty("deliveredMs", int(took.elapsed()));
    EXPECT_LT(took.elapsed(), 2000);
    EXPECT_EQ(f.n.simpleSMTP1.ErrorCode(), 0) << f.n.simpleSMTP1.ErrorText().toStdString();
    EXPECT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(f.spoolNames().isEmpty());
}

} // namespace
