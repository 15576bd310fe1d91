/*
 * Checks Startup::Main against a temporary database and an INI settings file: settings migration,
 * the splash window and its timer, and the main window loaded hidden until the splash goes. Each
 * test calls Main, then closes the splash by a key or by invoking its timer slot. The test then
 * checks whether the main window runs, that is, whether it is visible with an active sysTimer. The
 * wireMain hook records the main window's state at the moment it is wired, which shows the wiring
 * comes before its load.
 */
#include "TestSupport.h"

#include "mainwin/Startup.h"
#include "mainwin/frmMain.h"
#include "mainwin/frmSplash.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct StartupTest : ::testing::Test {
    TempDb db;
    QTemporaryDir dir;
    IniSettingsStore store{dir.filePath("user.ini")};
    std::unique_ptr<Startup> startup;
    QStringList wired;

    void SetUp() override {
        // The first start copies the older version's settings, the database name among them.
        store.SaveSetting("Telemond 1.0", "Settings", "DatabaseName", db.path());
        startup = std::make_unique<Startup>(*db.g, store);
        // Records whether the main window was already loaded and how many log lines existed when
        // it was wired, so the test can see the wiring ran first.
        startup->wireMain = [this](frmMain& m) {
            wired
                << QStringLiteral("wired, loaded=%1, lines=%2").arg(m.loaded()).arg(db.g->log.lines().size());
        };
    }
    void TearDown() override {
        // Destroys the Startup and flushes deferred deletes, so windows are gone before a test
        // calls SetUp again in a loop.
        startup.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Sends the key synchronously, then flushes deferred deletes so a splash that closed on the
    // key is already destroyed when the caller looks.
    static void press(QWidget* w, Qt::Key key, const QString& text) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &e);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Counts log lines starting with ten asterisks, used as a count of how many times the main
    // window's load wrote its banner.
    int banners() const {
        int n = 0;
        for (const QString& l : db.g->log.lines())
            n += l.startsWith("**********");
        return n;
    }
    bool running() const {
        frmMain* m = startup->mainWindow();
        return m && m->isVisible() && m->sysTimer()->isActive();
    }
};

TEST_F(StartupTest, MainShowsTheSplashAndLoadsTheMainWindowHidden) {
    startup->Main();
    frmSplash* splash = startup->splash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash->size(), QSize(399, 310));
    auto* timer = splash->findChild<QTimer*>("Timer1");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 8000);
    EXPECT_EQ(splash->findChild<QLabel*>("lblVersion")->text(), "Version 1.2.1");
    EXPECT_TRUE(QRegularExpression("^Linux \\d+\\.\\d+ Build \\d+$")
                    .match(splash->findChild<QLabel*>("lblWindows")->text())
                    .hasMatch())
        << splash->findChild<QLabel*>("lblWindows")->text().toStdString();
    // Main fills OSInfo; the size field must carry 148.
    EXPECT_EQ(db.g->OSInfo.dwOSVersionInfoSize, 148u);

    // The migration ran before any window, the main window was wired before its load.
    EXPECT_EQ(store.GetSetting("Telemond 1.0", "Settings", "Converted", ""), "True");
    // Exactly one wiring, done while the main window was not loaded and nothing was logged.
    EXPECT_EQ(wired, QStringList({"wired, loaded=0, lines=0"}));
    frmMain* main = startup->mainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->loaded());
    EXPECT_TRUE(db.g->DBOpen);
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(main->sysTimer()->isActive());
}

TEST_F(StartupTest, AKeyThatYieldsACharacterClosesTheSplash) {
    struct Key {
        Qt::Key key;
        const char* text;
        bool closes;
    };
    // Shift, Left and F1 produce no text and leave the splash open; any key with text, Return and
    // Escape included, closes it and starts the main window.
    const Key keys[] = {{Qt::Key_Shift, "", false},    {Qt::Key_Left, "", false},
                        {Qt::Key_F1, "", false},       {Qt::Key_A, "a", true},
                        {Qt::Key_5, "5", true},        {Qt::Key_Return, "\r", true},
                        {Qt::Key_Escape, "\x1b", true}};
    for (const Key& k : keys) {
        // Each key needs a fresh Startup, so the fixture is torn down and set up again inside the
        // loop.
        TearDown();
        SetUp();
        startup->Main();
        press(startup->splash(), k.key, QString::fromLatin1(k.text));
        EXPECT_EQ(startup->splash() == nullptr, k.closes) << k.key;
        EXPECT_EQ(running(), k.closes) << k.key;
    }
}

TEST_F(StartupTest, TheSplashTimerClosesIt) {
    startup->Main();
    QMetaObject::invokeMethod(startup->splash(), "Timer1_Timer");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(startup->splash(), nullptr);
    EXPECT_TRUE(running());
    // The running main window ticks every 900 ms.
    EXPECT_EQ(startup->mainWindow()->sysTimer()->interval(), 900);
}

TEST_F(StartupTest, AKeyPressedBeforeTheMainWindowLoadsItOnce) {
    // Runs while Main processes the pending events, before it loads the main window.
    QTimer::singleShot(0, [this] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<frmSplash*>(w); s && s->isVisible()) press(s, Qt::Key_X, "x");
    });
    startup->Main();
    EXPECT_EQ(startup->splash(), nullptr);
    EXPECT_TRUE(running());
    EXPECT_EQ(wired.size(), 1);
    EXPECT_EQ(banners(), 1); // Form_Load ran once
}

} // namespace
