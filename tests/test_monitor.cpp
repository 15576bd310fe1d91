// The whole program behind its main window: a due TEST system is "checked",
// written to the operating log, notified through page and mail files, the mail
// is sent (to a closed port here) and the pages are rewritten.
#include "TestSupport.h"

#include "mainwin/Monitor.h"
#include "mainwin/frmMain.h"
#include "platform/Grid.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Returns the file decoded as UTF-8, or an empty string when it cannot be opened, so a missing
// output file fails the count or contains check that reads it.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(Monitor, ATestSystemRunsThroughCheckNotifyLogMailAndPages) {
    TempDb db;
    const QDir dir(db.dir());
    UserSettings settings(db);
    settings.set("LogEnabled", QStringLiteral("True"));
    settings.set("LogFile", dir.filePath(QStringLiteral("ops.log")));
    settings.set("HTMLEnabled", QStringLiteral("True"));
    settings.set("HTMLStatus", dir.filePath(QStringLiteral("status.html")));
    settings.set("HTMLLog", dir.filePath(QStringLiteral("log.html")));
    // The trailing separator is needed because PageDir is used as a prefix of each page file name.
    settings.set("PageDir", dir.path() + QLatin1Char('/'));
    settings.set("MailFrom", QStringLiteral("telemond@example.invalid"));
    settings.set("SmartHost", QStringLiteral("127.0.0.1:1")); // nothing listens: the send fails fast
    settings.set("FirstRun", QStringLiteral("False"));
    settings.set("DebugMode", QStringLiteral("3")); // per-person lines

    db.clock.set(At(2026, 12, 14, 10, 0, 58));
    const int person = db.addPerson({{"PersonName", "Op"},
                                     {"EMail", "op@example.invalid"},
                                     {"AlphaService", "SkyTel"},
                                     {"AlphaPIN", "555"}});
    const int list = db.addNotify(QStringLiteral("Ops"), {person});
    // Check type 4 gives the Test message in the BuildMessage cases; NotifyID ties the system to
    // the one-person list just added.
    db.addEntity({{"EntityName", "Test message"}, {"CheckType", 4}, {"NotifyID", list}});

    frmMain w(*db.g, settings.store);
    Monitor monitor(*db.g, w);
    // Spool files go into the temporary directory, where the checks below look for them.
    monitor.notification.queue.setQueueDir(dir.path());
    w.Load();
    ASSERT_TRUE(db.g->DBOpen);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("status.html"))));

    auto logHas = [&](const QString& text) {
        for (const QString& l : db.g->log.lines())
            if (l.contains(text)) return true;
        return false;
    };
    // Each pass moves the fake clock 900 ms and fires the timer by hand. The loop stops as soon as
    // the failed send is logged, after at most 20 ticks or 18 seconds of fake time.
    for (int i = 0; i < 20 && !logHas(QStringLiteral("SMTP Error: ")); ++i) {
        db.clock.advanceMSecs(900);
        // QTimer::timeout is a private signal, so it is emitted with a default-built private tag.
        // This runs the handler without an event loop.
        emit w.sysTimer()->timeout({});
    }
    EXPECT_TRUE(logHas(QStringLiteral("Notifying: Op"))) << db.g->log.lines().join('\n').toStdString();
    EXPECT_TRUE(logHas(QStringLiteral("SMTP Error: "))) << db.g->log.lines().join('\n').toStdString();
    // The quoted kind appears once, so the system was reported once across all the ticks, not once
    // per tick.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("ops.log"))).count(QStringLiteral("\"Test\"")), 1);
    // The person has only alpha pager fields, so exactly one page file is written.
    EXPECT_EQ(dir.entryList({QStringLiteral("kv2*.pag")}, QDir::Files).size(), 1);
    EXPECT_TRUE(dir.entryList({QStringLiteral("*.Q00")}, QDir::Files).isEmpty()); // tried once, then deleted
    EXPECT_TRUE(readAll(dir.filePath(QStringLiteral("log.html"))).contains(QStringLiteral("Notifying: Op")));
    // The grid's first data row shows Sent, the state with which the Test message is built.
    EXPECT_EQ(w.grdInfo().TextMatrix(1, 3), QStringLiteral("Sent"));
    w.close();
}

} // namespace
