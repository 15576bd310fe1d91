// The operator's road: a person made in the personnel editor and put on a
// notification list in the list editor, both opened from the Tools menu of
// the running program, is mailed when the list's system next changes state.
#include "SmtpSink.h"
#include "TestSupport.h"

#include "mainwin/Monitor.h"
#include "mainwin/frmMain.h"
#include "platform/IcmpEcho.h"
#include "platform/SettingsStore.h"
#include "platform/qt/TableGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Finds a child by object name and records a test failure if it is missing, returning null in that
// case.
template <class T> T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void click(QWidget* w, const char* name) {
    child<QPushButton>(w, name)->click();
}

TEST(PersonEditorsEndToEnd, APersonAddedInTheDialogsIsMailedOnTheNextStateChange) {
    // The system is checked by reaching the loopback address, so without a socket the expected
    // state change can never happen.
    if (ICMP::Ping(QStringLiteral("127.0.0.1"), 1000) == ICMP::IP_NO_RESOURCES)
        GTEST_SKIP() << "no ICMP socket can be opened here (needs root or ping_group_range)";
    SmtpSink sink;
    // A port of 0 means the sink could not listen; its error text explains why.
    ASSERT_NE(sink.port(), 0) << sink.error().toStdString();

    TempDb db;
    const QDir dir(db.dir());
    UserSettings settings(db);
    settings.set("PageDir", dir.path() + QLatin1Char('/'));
    settings.set("MailFrom", QStringLiteral("telemond@example.invalid"));
    settings.set("SmartHost", sink.host());
    settings.set("FirstRun", QStringLiteral("False"));
    settings.set("DebugMode", QStringLiteral("3"));

    // A fixed test clock makes every later tick advance by a known amount.
    db.clock.set(At(2026, 12, 14, 10, 0, 58));
    const int list = db.addNotify(QStringLiteral("Ops"), {});
    // The system is recorded as Down, so the first successful check of the loopback address is a
    // state change that notifies the list.
    db.addEntity({{"EntityName", "Gateway"},
                  {"CheckType", 0},
                  {"CheckData", "127.0.0.1"},
                  {"NotifyID", list},
                  {"LastState", "Down"},
                  {"CurrentState", "Down"}});

    frmMain w(*db.g, settings.store);
    Monitor monitor(*db.g, w);
    monitor.notification.queue.setQueueDir(dir.path());
    w.Load();
    ASSERT_TRUE(db.g->DBOpen);

    // Tools > Personnel: "&Add Person", fill in the editor, OK, then OK.
    whenShown("frmPersonnelList", [](QWidget* lw) {
        whenShown("frmPerson", [](QWidget* p) {
            child<QLineEdit>(p, "txtName")->setText(QStringLiteral("Ann Operator"));
            child<QLineEdit>(p, "txtEMail")->setText(QStringLiteral("ann@example.invalid"));
            child<QLineEdit>(p, "txtStart")->setText(QStringLiteral("0"));
            child<QLineEdit>(p, "txtEnd")->setText(QStringLiteral("24"));
            child<QCheckBox>(p, "chkEnabled")->setChecked(true);
            click(p, "cmdOk");
        });
        click(lw, "cmdNew");
        click(lw, "cmdExit");
    });
    // Returns only after the list window's callback has pressed Exit.
    w.findChild<QAction*>(QStringLiteral("itemModifyPersonnel"))->trigger();

    // Tools > Notification: open "Ops", add Ann, OK, then OK.
    QStringList members;
    whenShown("frmNotifyList", [&members](QWidget* lw) {
        whenShown("frmNotify", [&members](QWidget* n) {
            auto* left = child<QListWidget>(n, "List1");
            const auto found = left->findItems(QStringLiteral("Ann Operator"), Qt::MatchExactly);
            if (!found.isEmpty()) left->setCurrentItem(found.first());
            click(n, "cmdAdd");
            auto* right = child<QListWidget>(n, "List2");
            for (int i = 0; i < right->count(); ++i)
                members << right->item(i)->text();
            click(n, "cmdOk");
        });
        // A double-click on the first row opens the list editor for the one list.
        emit child<TableGrid>(lw, "grdInfo")->cellDoubleClicked(0, 1);
        click(lw, "cmdExit");
    });
    w.findChild<QAction*>(QStringLiteral("itemModifyNotification"))->trigger();
    EXPECT_EQ(members, QStringList{QStringLiteral("Ann Operator")});
    // Editing in the dialogs did not run a check, so the grid still shows the old state.
    EXPECT_EQ(w.grdInfo().TextMatrix(1, 3), QStringLiteral("Down")) << "nothing checked while editing";

    // Up to 40 ticks of 900 ms, stopping at the first received mail.
    for (int i = 0; i < 40 && sink.messages().isEmpty(); ++i) {
        db.clock.advanceMSecs(900);
        emit w.sysTimer()->timeout({});
    }
    const QList<Received> mail = sink.messages();
    // Exactly one mail is expected; on failure the program's log is printed.
    ASSERT_EQ(mail.size(), 1) << db.g->log.lines().join('\n').toStdString();
    EXPECT_EQ(mail[0].to, QStringList{QStringLiteral("ann@example.invalid")});
    EXPECT_TRUE(mail[0].data.contains("Gateway")) << mail[0].data.toStdString();
    bool notified = false;
    // The log must also record the notification by person name.
    for (const QString& l : db.g->log.lines())
        notified = notified || l.contains(QStringLiteral("Notifying: Ann Operator"));
    EXPECT_TRUE(notified);
    w.close();
}

} // namespace
