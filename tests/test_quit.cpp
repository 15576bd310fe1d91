// A stop signal closes the running program as File, Exit does: the modal
// windows open at that moment are cancelled, innermost first, a tick under
// way ends its step, and only then is the database closed and are the
// settings saved. The signals are raised for real; the handler and the
// windows are the program's own.
#include "FakeSsh.h"
#include "PrivateBus.h"
#include "SmtpSink.h"
#include "TestSupport.h"

#include "mainwin/Monitor.h"
#include "mainwin/Startup.h"
#include "mainwin/frmMain.h"
#include "mainwin/frmSplash.h"
#include "platform/StopSignals.h"
#include "platform/qt/QtMsgBox.h"
#include "platform/qt/TableGrid.h"
#include "store/TableCursor.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct QuitTest : ::testing::Test {
    TempDb db;
    UserSettings settings{db};
    QtMsgBox boxes;
    std::unique_ptr<StopSignals> stop;
    std::unique_ptr<Startup> startup;
    std::unique_ptr<Monitor> monitor;
    int finished = 0;
    QStringList closed; // the windows, in the order they closed

    void SetUp() override {
        settings.set("FirstRun", "False");
        db.clock.set(At(2026, 3, 2, 10, 0, 30)); // no pass starts at second 0
        MsgBox::setBackend(&boxes);
        for (int s : {SIGTERM, SIGINT, SIGHUP})
            std::signal(s, SIG_DFL);
    }
    void TearDown() override {
        MsgBox::setBackend(nullptr);
        monitor.reset();
        startup.reset();
        stop.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Starts as main() does; the splash closes, the main window runs.
    frmMain& start() {
        stop = std::make_unique<StopSignals>();
        startup = std::make_unique<Startup>(*db.g, settings.store);
        startup->wireMain = [this](frmMain& w) {
            boxes.setOwner(&w);
            monitor = std::make_unique<Monitor>(*db.g, w);
        };
        QObject::connect(startup.get(), &Startup::finished, [this] { ++finished; });
        QObject::connect(stop.get(), &StopSignals::received, startup.get(), &Startup::Quit);
        startup->Main();
        stop->start();
        return *startup->mainWindow();
    }
    void closeSplash() { QMetaObject::invokeMethod(startup->splash(), "Timer1_Timer"); }
    void track(QWidget* w, const char* name) {
        QObject::connect(qobject_cast<QDialog*>(w), &QDialog::finished, [this, name] { closed << name; });
    }
    bool waitFinished() {
        const QDeadlineTimer deadline(60000);
        while (finished == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        return finished == 1;
    }
    QString stored(const char* key) const {
        return settings.store.GetSetting("Telemond", "Settings", QString::fromLatin1(key), "<none>");
    }
    QVariant entityField(int key, const char* field) {
        EXPECT_TRUE(db.open());
        TableCursor& rs = *db.g->rsEntity;
        rs.seek("=", key);
        return rs.noMatch() ? QVariant() : rs.field(QString::fromLatin1(field));
    }
};

TEST_F(QuitTest, NestedWindowsAreCancelledInnermostFirstThenTheProgramCloses) {
    const int key = db.addEntity({{"EntityName", "Router"}});
    frmMain& main = start();
    closeSplash();
    QSignalSpy unloaded(&main, &frmMain::unloaded);

    // The system list, its editor with a changed name, and the editor's
    // "Are you certain...?" box over both: the signal comes in the box.
    whenShown("frmListEntity", [this](QWidget* list) {
        track(list, "list");
        whenShown("frmEntity", [this](QWidget* editor) {
            track(editor, "editor");
            editor->findChild<QLineEdit*>("txtName")->setText("Changed");
            whenModal([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                      [this](QWidget* box) {
                          track(box, "box");
                          std::raise(SIGTERM);
                      },
                      QStringLiteral("the confirmation box"));
            editor->findChild<QPushButton*>("cmdDelete")->click();
        });
        emit list->findChild<TableGrid*>("grdInfo")->cellDoubleClicked(0, 1);
    });
    main.findChild<QAction*>("itemModifyEntity")->trigger();

    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(closed, QStringList({"box", "editor", "list"}));
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_FALSE(db.g->DBOpen);
    EXPECT_NE(stored("MainLeft"), "<none>"); // the settings were saved at the close
    // Cancelled: neither deleted nor renamed.
    EXPECT_EQ(entityField(key, "EntityName").toString(), "Router");
}

TEST_F(QuitTest, TheOptionsDialogIsCancelledAndTheSettingsInForceAreSaved) {
    settings.set("MailFrom", "ops@example.invalid");
    frmMain& main = start();
    closeSplash();
    whenShown("frmOptions", [this](QWidget* options) {
        track(options, "options");
        options->findChild<QLineEdit*>("txtMailFrom")->setText("typed@example.invalid");
        std::raise(SIGINT);
    });
    main.findChild<QAction*>("itemOptions")->trigger();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(closed, QStringList({"options"}));
    EXPECT_EQ(stored("MailFrom"), "ops@example.invalid");
    EXPECT_FALSE(db.g->DBOpen);
}

TEST_F(QuitTest, ACheckWindowInATickIsCancelledWithoutARecord) {
    // A FILE check that fails on every try: its window stays open (the fake
    // clock never lets its five seconds pass) until the signal cancels it.
    const QString missing = QDir(db.dir()).filePath("missing.txt");
    const int key = db.addEntity({{"EntityName", "Share"}, {"CheckType", 3}, {"CheckData", missing}});
    frmMain& main = start();
    closeSplash();
    whenShown("frmFile", [this](QWidget* agent) {
        track(agent, "frmFile");
        std::raise(SIGHUP);
    });
    main.findChild<QPushButton*>("cmdExpire")->click();
    main.findChild<QPushButton*>("cmdScan")->click();

    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(closed, QStringList({"frmFile"}));
    EXPECT_FALSE(db.g->DBOpen);
    EXPECT_NE(stored("MainLeft"), "<none>");
    EXPECT_EQ(entityField(key, "CurrentState").toString(), "?") << "no result was recorded";
}

TEST_F(QuitTest, AMailBeingSentIsFinishedBeforeTheProgramCloses) {
    SmtpSink sink(1.0); // a second before each reply
    ASSERT_NE(sink.port(), 0) << sink.error().toStdString();
    settings.set("MailFrom", "telemond@example.invalid");
    settings.set("SmartHost", sink.host());
    const QDir dir(db.dir());
    frmMain& main = start();
    monitor->notification.queue.setQueueDir(dir.path());
    {
        QFile spool(dir.filePath("1.Q00"));
        ASSERT_TRUE(spool.open(QIODevice::WriteOnly));
        spool.write("TO=ann@example.invalid\r\nSUBJECT=Router is Down\r\n\r\nbody\r\n");
    }
    // The first tick sends it; the signal comes while the relay is busy.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (db.g->ProcessState() == 9) {
            poll.stop();
            std::raise(SIGTERM);
        }
    });
    poll.start(5);
    closeSplash();
    QSignalSpy unloaded(&main, &frmMain::unloaded);

    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_FALSE(db.g->DBOpen);
    EXPECT_EQ(sink.messages().size(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("1.Q00")));
    EXPECT_NE(stored("MainLeft"), "<none>");
}

TEST_F(QuitTest, DuringTheSplashTheMainWindowIsNeverShown) {
    frmMain& main = start();
    QSignalSpy unloaded(&main, &frmMain::unloaded);
    std::raise(SIGTERM);
    std::raise(SIGINT); // a second signal changes nothing
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(main.sysTimer()->isActive());
    EXPECT_FALSE(db.g->DBOpen);
    EXPECT_EQ(stored("FirstRun"), "False");
}

// A remote service check under way when a stop signal comes. The stand-in ssh
// sends the signal itself, the way it would reach it: Ctrl+C or a closed
// terminal signal the program's whole process group; a service manager's stop
// signals every process of the program, ssh included. Then it answers through
// the private bus, if it still can. The system was Up: a check the stop cut
// short must not make it Down.
struct StopCase {
    const char* name;
    const char* ssh; // the stand-in's script
    bool recorded;   // the check ended on its own and recorded what it saw
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopDuringServiceCheck : public QuitTest, public ::testing::WithParamInterface<StopCase> {
protected:
    pid_t m_group = 0;
    void SetUp() override {
        QuitTest::SetUp();
        // A process group of its own, as a shell gives a job; put back after.
        m_group = ::getpgrp();
        ::setpgid(0, 0);
    }
    void TearDown() override {
        ::setpgid(0, m_group);
        QuitTest::TearDown();
    }
};

TEST_P(StopDuringServiceCheck, NoResultTheSystemDidNotGiveIsRecorded) {
    if (::getpgrp() != ::getpid()) GTEST_SKIP() << "no process group of its own";
    PrivateBus bus(PrivateBus::Manager::Answering, QStringLiteral(FAKE_SYSTEMD));
    ASSERT_TRUE(bus.ok());
    FakeSsh ssh(QString::fromLatin1(GetParam().ssh));
    const int key = db.addEntity({{"EntityName", "Svc"},
                                  {"CheckType", 8},
                                  {"CheckData", "\\\\remote.invalid\\running"},
                                  {"CurrentState", "Up"}});
    frmMain& main = start();
    closeSplash();
    main.findChild<QPushButton*>("cmdExpire")->click();
    main.findChild<QPushButton*>("cmdScan")->click();

    ASSERT_TRUE(waitFinished());
    EXPECT_FALSE(db.g->DBOpen);
    const QString log = db.g->log.lines().join('\n');
    EXPECT_EQ(entityField(key, "CurrentState").toString(), "Up") << log.toStdString();
    EXPECT_TRUE(entityField(key, "LastTimeDown").isNull());
    EXPECT_FALSE(log.contains("Unable to access service database")) << log.toStdString();
    EXPECT_EQ(entityField(key, "LastCheck").isNull(), !GetParam().recorded);
    EXPECT_EQ(log.contains("The stop cut short the service check of Svc; no result is recorded."),
              !GetParam().recorded)
        << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopDuringServiceCheck,
    ::testing::Values(
        StopCase{"GroupSignal",
                 "kill -INT -$PPID\nsleep 1\nexec systemd-stdio-bridge -p \"$DBUS_SYSTEM_BUS_ADDRESS\"",
                 true},
        StopCase{"EveryProcess",
                 "kill -TERM $PPID $$\nexec systemd-stdio-bridge -p \"$DBUS_SYSTEM_BUS_ADDRESS\"", false}),
    [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

} // namespace
