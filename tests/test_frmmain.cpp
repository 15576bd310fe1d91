/*
 * Tests frmMain, the main window, against a temporary database and an INI settings store. MainTest
 * writes the database name into the store; load then builds the window, swaps its
 * calculateCheckTimes and htmlStatusUpdate hooks for recorders in calls, and runs Load. The tests
 * cover what Load sets in shared state and the log, and the idle state left by a database that
 * cannot open. They cover the editor and close callbacks that pause and resume scanning, and
 * settings and window position saved in twips on close. They also cover layout, menus, hook
 * forwarding, progress painting, timer re-arming and the About box's scrolling picture.
 */
#include "TestSupport.h"

#include "mainwin/Heartbeat.h"
#include "mainwin/frmAbout.h"
#include "mainwin/frmMain.h"
#include "platform/MsgBox.h"
#include "platform/SettingsStore.h"
#include "platform/Twips.h"
#include "platform/qt/TableGrid.h"

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Texts of all rows in list order, so a list's whole contents can be compared in one expectation.
QStringList items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

struct MainTest : ::testing::Test {
    TempDb db;
    QTemporaryDir dir;
    // The settings file lives in the per-test dir, so each test starts from an empty store.
    std::unique_ptr<IniSettingsStore> store;
    std::unique_ptr<frmMain> w;
    // Hooks record "calc:" with the grid's row count and "html:" with the first data row's text in
    // column 1. Tests therefore see both the call order and the grid state at each call.
    QStringList calls;

    void SetUp() override {
        MsgBox::clearShown();
        store = std::make_unique<IniSettingsStore>(dir.filePath("user.ini"));
        useDatabase(db.path());
    }
    void useDatabase(const QString& path) {
        store->SaveSetting("Telemond", "Settings", "DatabaseName", path);
    }
    frmMain& load() {
        // Hooks are set after construction but before Load, so Load's own calls are recorded. Each
        // call replaces any earlier window.
        w = std::make_unique<frmMain>(*db.g, *store);
        w->hooks.calculateCheckTimes = [this] { calls << "calc:" + QString::number(w->grdInfo().Rows()); };
        w->hooks.htmlStatusUpdate = [this] { calls << "html:" + w->grdInfo().TextMatrix(1, 1); };
        w->Load();
        return *w;
    }
    template <class T> T* child(const char* name) const {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        // A missing child fails the current test but still returns null to the caller.
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QAction* action(const char* name) const { return child<QAction>(name); }
    QString label(const char* name) const { return child<QLabel>(name)->text(); }
};

TEST_F(MainTest, LoadWithAGoodDatabaseStartsScanning) {
    const UsTexts us; // exact texts
    db.addEntity({{"EntityName", "Router"}});
    db.addEntity({{"EntityName", "Web"}});
    // Flags set before load, to show that Load resets each of them.
    db.g->ServiceWarningShown = true;
    db.g->FirstRunOptionsShown = true;
    db.g->StartupDone = true;
    db.g->ScanState = ScanNext;
    load();
    EXPECT_EQ(w->windowTitle(), "Telemond");
    EXPECT_EQ(db.g->QueueSeq, 23179); // the fake clock reads 23:17:09: "23", "17", "9"
    EXPECT_TRUE(db.g->DBOpen);
    EXPECT_EQ(db.g->ScanState, ScanWaiting);
    EXPECT_FALSE(db.g->StartupDone);
    EXPECT_FALSE(db.g->ServiceWarningShown);
    EXPECT_FALSE(db.g->FirstRunOptionsShown);
    EXPECT_EQ(label("lblProc"), "ScanIdle");
    EXPECT_EQ(label("panelVersion"), "Version 1.2.1");
    // Next check times first (grid still empty), the pages after the refill.
    EXPECT_EQ(calls, QStringList({"calc:2", "html:Router"}));
    // Three rows: the header plus Router and Web; the progress maximum is 2.
    EXPECT_EQ(w->grdInfo().Rows(), 3);
    EXPECT_EQ(w->progressMax(), 2);
    EXPECT_EQ(items(child<QListWidget>("listMessages")),
              QStringList(
                  {"********** 12/13/2026 11:17:09 PM **********", "23:17 DB: Version 4 database loaded."}));
    // Load sets the timer to 900 ms without starting it and does not show the window.
    EXPECT_FALSE(w->sysTimer()->isActive());
    EXPECT_EQ(w->sysTimer()->interval(), 900);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MainTest, QueueSeqSeedWritesTheDigitsTogether) {
    // The seed is hour, minute and second written unpadded and read as one number. For example,
    // 9:05:07 gives "9","5","7", which is 957; 10:00:00 gives 1000; midnight gives 0.
    const std::pair<QTime, int> cases[] = {
        {QTime(9, 5, 7), 957}, {QTime(23, 59, 59), 235959}, {QTime(0, 0, 0), 0}, {QTime(10, 0, 0), 1000}};
    for (const auto& [t, seed] : cases) {
        db.clock.set(QDateTime(QDate(2026, 3, 1), t));
        load();
        EXPECT_EQ(db.g->QueueSeq, seed) << t.toString().toStdString();
    }
}

TEST_F(MainTest, AnUnusableDatabaseLeavesTheProgramIdle) {
    const QString missing = dir.filePath("missing.mdb");
    const QString foreign = dir.filePath("notes.txt");
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("These are notes, not a database.\n").repeated(200));
    f.close();
    // The missing file's reason is the system's ENOENT text; the other is the open error's own
    // text.
    const std::pair<QString, QString> cases[] = {{missing, QString::fromLocal8Bit(std::strerror(ENOENT))},
                                                 {foreign, "file is not a database"}};
    for (const auto& [path, reason] : cases) {
        MsgBox::clearShown();
        calls.clear();
        useDatabase(path);
        db.g->log.ShowMessage("before"); // the log is shared; look at what this load adds
        const auto before = db.g->log.lines().size();
        load();
        const QStringList added = db.g->log.lines().mid(before);
        // Both kinds of unusable file must add the same four lines: banner, load failure, path
        // with reason, and initialization failure.
        ASSERT_EQ(added.size(), 4) << path.toStdString();
        EXPECT_TRUE(added[0].startsWith("**********"));
        EXPECT_EQ(added[1], "23:17 DB: Unable to load database.");
        EXPECT_EQ(added[2], "23:17 DB: " + path + ": " + reason);
        EXPECT_EQ(added[3], "23:17 Unable to initialize database " + path + ".");
        EXPECT_EQ(label("lblProc"), "Idle");
        EXPECT_TRUE(calls.isEmpty());
        // The grid is left as a header and one empty row.
        EXPECT_EQ(w->grdInfo().Rows(), 2);
        EXPECT_EQ(w->grdInfo().TextMatrix(0, 1), "Description");
        EXPECT_EQ(w->grdInfo().TextMatrix(1, 1), "");
        // Each editor entry refuses with exactly one OK-only error box and leaves ProcessState at
        // 0.
        for (const char* entry : {"itemModifyEntity", "itemModifyPersonnel", "itemModifyNotification"}) {
            MsgBox::clearShown();
            action(entry)->trigger();
            ASSERT_EQ(MsgBox::shown().size(), 1u) << entry;
            EXPECT_EQ(MsgBox::shown()[0].text, "You must first define a valid database");
            EXPECT_EQ(MsgBox::shown()[0].title, "Telemond Error");
            EXPECT_EQ(MsgBox::shown()[0].buttons, MsgBox::OkOnly);
            EXPECT_EQ(MsgBox::shown()[0].icon, MsgBox::NoIcon);
            EXPECT_EQ(db.g->ProcessState(), 0);
        }
    }
}

TEST_F(MainTest, EditorEntriesWaitForAQuietMomentAndResumeScanning) {
    load();
    int opened = 0;
    qint16 stateWhileOpen = -1;
    w->windows.showEntityList = [&] {
        ++opened;
        stateWhileOpen = db.g->ProcessState();
        // Closes at once from inside the show hook, so the state both while the editor is open and
        // after it closes can be checked.
        w->Modify_Close();
    };
    w->windows.showOptions = [&] { ++opened; };
    // At ProcessState 2 both entries do nothing and no box appears; at 1 the entity editor opens
    // with the state set to 0 and Modify_Close restores 1.
    db.g->SetProcess(2); // a PING check has started
    action("itemModifyEntity")->trigger();
    action("itemOptions")->trigger();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(MsgBox::shown().empty());
    EXPECT_EQ(db.g->ProcessState(), 2);

    db.g->SetProcess(1);
    action("itemModifyEntity")->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(stateWhileOpen, 0);
    EXPECT_EQ(db.g->ProcessState(), 1);

    // Entries whose window is not wired yet act as if it had closed at once.
    for (const char* entry : {"itemModifyPersonnel", "itemModifyNotification"}) {
        // Starting each round from 0 shows the entry itself sets 1, as Modify_Close would.
        db.g->SetProcess(0);
        action(entry)->trigger();
        EXPECT_EQ(db.g->ProcessState(), 1) << entry;
    }
}

TEST_F(MainTest, CloseCallbacks) {
    db.addEntity({{"EntityName", "One"}});
    load();
    auto* lblProc = child<QLabel>("lblProc");

    db.g->ScanState = ScanNext; // a pass was under way
    // Notify_Close during a pass shows "Scan" and sets ScanWaiting; Personnel_Close on the waiting
    // pass then shows "ScanIdle".
    w->Notify_Close();
    EXPECT_EQ(lblProc->text(), "Scan");
    EXPECT_EQ(db.g->ScanState, ScanWaiting);
    w->Personnel_Close(); // the pass was waiting
    EXPECT_EQ(lblProc->text(), "ScanIdle");

    calls.clear();
    db.addEntity({{"EntityName", "Two"}});
    // calculateCheckTimes runs before the grid refill. calc:2 is the old grid (header plus One),
    // and the refill then gives three rows with Two added.
    w->Modify_Close();
    EXPECT_EQ(calls, QStringList({"calc:2"}));
    EXPECT_EQ(w->grdInfo().Rows(), 3);

    // Confirmed with a database open: no second open, the same as Modify_Close.
    calls.clear();
    const auto lines = db.g->log.lines().size();
    db.g->SetProcess(0);
    w->Options_Close(false);
    EXPECT_EQ(calls, QStringList({"calc:3"}));
    EXPECT_EQ(db.g->log.lines().size(), lines);
    // Scanning resumes: ProcessState goes back to 1 from the 0 set just before.
    EXPECT_EQ(db.g->ProcessState(), 1);
}

TEST_F(MainTest, OptionsDialogRetriesTheDatabase) {
    useDatabase(dir.filePath("missing.mdb"));
    load();
    ASSERT_FALSE(db.g->DBOpen);
    // Cancelled: scanning resumes over no database, quietly.
    const auto lines = db.g->log.lines().size();
    w->Options_Close(true);
    EXPECT_EQ(db.g->ProcessState(), 1);
    EXPECT_EQ(db.g->log.lines().size(), lines);
    EXPECT_EQ(w->grdInfo().Rows(), 2);
    // Confirmed with a good name: opened now.
    db.g->SetProcess(0);
    // Set in g's settings, not the store, so the reopen reads the name from the shared settings.
    db.g->settings.DatabaseName = db.path();
    w->Options_Close(false);
    EXPECT_TRUE(db.g->DBOpen);
    EXPECT_EQ(label("lblProc"), "ScanIdle");
}

TEST_F(MainTest, UnloadClosesTheDatabaseAndAlwaysSavesTheSettings) {
    // Runs with a good and a missing database. Closing must close the database, emit unloaded once
    // and write the settings either way: PageDir gains a trailing slash and FirstRun is stored as
    // "False". MailFrom is deleted after each round, so the second round shows it was written
    // again.
    for (const QString& path : {db.path(), dir.filePath("missing.mdb")}) {
        useDatabase(path);
        load();
        QSignalSpy unloaded(w.get(), &frmMain::unloaded);
        db.g->settings.MailFrom = "ops@example.invalid";
        db.g->settings.PageDir = "pages";
        w->close();
        EXPECT_FALSE(db.g->DBOpen);
        EXPECT_EQ(unloaded.count(), 1);
        EXPECT_EQ(store->GetSetting("Telemond", "Settings", "MailFrom", ""), "ops@example.invalid");
        EXPECT_EQ(store->GetSetting("Telemond", "Settings", "PageDir", ""), "pages/");
        EXPECT_EQ(store->GetSetting("Telemond", "Settings", "FirstRun", ""), "False");
        store->DeleteSetting("Telemond", "Settings", "MailFrom");
    }
}

TEST_F(MainTest, MinimizedAtExitKeepsTheStoredPosition) {
    // 1500 and 1200 twips are 100 and 80 pixels at 15 twips per pixel. A window minimized at close
    // must not overwrite them with the moved position.
    store->SaveSetting("Telemond", "Settings", "MainLeft", "1500");
    store->SaveSetting("Telemond", "Settings", "MainTop", "1200");
    load();
    EXPECT_EQ(w->pos(), QPoint(100, 80));
    w->show();
    w->move(30, 40);
    w->setWindowState(Qt::WindowMinimized);
    w->close();
    EXPECT_EQ(store->GetSetting("Telemond", "Settings", "MainLeft", ""), "1500");
    EXPECT_EQ(store->GetSetting("Telemond", "Settings", "MainTop", ""), "1200");
}

// Stored positions are twips, 15 to a pixel. Values far out of range, or past the only screen on
// either side, are replaced by a window centred on the primary screen within 2 pixels. A window
// only partly on screen, or with a small negative top, keeps its place.
TEST_F(MainTest, APlaceOffEveryScreenIsReplacedByTheMiddleOfThePrimaryScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    ASSERT_LT(area.right(), 1500) << "the cases expect a small screen";
    // 100 pixels past the right edge, converted to twips.
    const QString rightOfIt = QString::number((area.right() + 100) * 15); // a monitor that is gone
    const QString leftOfIt = QString::number(-(area.width() + 100) * 15);
    // Starts 40 pixels left of the right edge, so the window barely overlaps the screen and is
    // still kept.
    const QString straddling = QString::number((area.right() - 40) * 15);
    struct Case {
        QString left, top;
        bool kept;
    };
    const Case cases[] = {
        {"30000", "1000", false},     {"1000", "30000", false},  {"-99999999", "1000", false},
        {"1000", "-99999999", false}, {"1e20", "1e20", false},   {"-3.4e38", "1000", false},
        {rightOfIt, "1000", false},   {leftOfIt, "1000", false}, {"1000", "1000", true},
        {straddling, "1000", true},   {"1000", "-300", true},
    };
    for (const Case& c : cases) {
        store->SaveSetting("Telemond", "Settings", "MainLeft", c.left);
        store->SaveSetting("Telemond", "Settings", "MainTop", c.top);
        load();
        // Position plus frame size is the area the window really covers, and that is what must fit
        // inside the available area.
        const QRect r(w->pos(), w->frameGeometry().size());
        if (c.kept) {
            EXPECT_EQ(w->pos(), QPoint(TwipsToPixels(c.left.toDouble()), TwipsToPixels(c.top.toDouble())))
                << (c.left + " " + c.top).toStdString();
        } else {
            EXPECT_TRUE(area.contains(r)) << (c.left + " " + c.top).toStdString();
            EXPECT_LE((r.center() - area.center()).manhattanLength(), 2)
                << (c.left + " " + c.top).toStdString();
        }
        // The place the window took is what closing stores.
        w->close();
        // Closing stores pixels times 15, so the saved twips match the place the window actually
        // took, whether kept or centred.
        EXPECT_EQ(store->GetSetting("Telemond", "Settings", "MainLeft", ""), QString::number(r.x() * 15))
            << c.left.toStdString();
        EXPECT_EQ(store->GetSetting("Telemond", "Settings", "MainTop", ""), QString::number(r.y() * 15))
            << c.top.toStdString();
    }
}

TEST_F(MainTest, TheMessageListShowsTheLogAndItsRestartAfter201Lines) {
    const UsTexts us; // exact texts
    load();
    auto* list = child<QListWidget>("listMessages");
    // Fills the log to exactly 201 lines, counting the banner written by Load.
    while (db.g->log.lines().size() < 201)
        db.g->ShowMessage("line");
    EXPECT_EQ(list->count(), 201);
    EXPECT_EQ(list->currentRow(), 200);
    // The clock moves one minute so the new banner and line read 23:18, showing they were written
    // after the restart. The list then holds just these two, with the last row current.
    db.clock.advanceSecs(60);
    db.g->ShowMessage("next");
    EXPECT_EQ(items(list), QStringList({"********** 12/13/2026 11:18:09 PM **********", "23:18 next"}));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(list->font().family(), "Arial");
}

TEST_F(MainTest, LayoutAtTheDesignSizeAndTheMinimumSize) {
    load();
    w->show();
    ASSERT_EQ(w->outerWidthTwips(), 8695);
    ASSERT_EQ(w->outerHeightTwips(), 7380);
    const QWidget* grid = child<QWidget>("grdInfo");
    // Expected positions are written as twips arithmetic and converted with TwipsToPixels, so
    // their rounding follows the same conversion the window uses.
    EXPECT_EQ(child<QLabel>("lblTitle")->x(), TwipsToPixels(8695 - 4335 - 275));
    EXPECT_EQ(child<QFrame>("Frame1")->y(), TwipsToPixels(7380 - 1005 - 615));
    EXPECT_EQ(grid->geometry(), QRect(8, 48, TwipsToPixels(8295), TwipsToPixels(7380 * 0.32)));
    const QWidget* bar = child<QProgressBar>("ProgressBar1");
    const QWidget* list = child<QListWidget>("listMessages");
    EXPECT_EQ(bar->y(), TwipsToPixels(PixelsToTwips(grid->height()) + 720 + 120));
    EXPECT_EQ(list->y(), TwipsToPixels(PixelsToTwips(bar->y() + bar->height()) + 120));
    EXPECT_EQ(list->y() + list->height(), TwipsToPixels(5760 - 120));
    const auto* scan = child<QPushButton>("cmdScan");
    const auto* expire = child<QPushButton>("cmdExpire");
    EXPECT_EQ(scan->text(), "Scan Now");
    EXPECT_EQ(expire->text(), "Expire All");
    EXPECT_LT(scan->geometry().right(), expire->x());
    Grid& g = w->grdInfo();
    // Column 1 gets what the fixed columns and the margin leave of the grid's 8295 twips: 8295 −
    // 400 − 1800 − 2700 − 100 = 3295.
    const int widths[] = {400, 8295 - 400 - 1800 - 2700 - 100, 900, 900, 1800, 900};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(g.ColWidth(c), TwipsToPixels(widths[c]) * 15) << c;

    // A resize below the minimum is clamped to 5805 x 5520 twips, within one pixel (15 twips).
    // Column 1 then shrinks to 1000 while column 2 keeps 900.
    w->resize(100, 100); // snaps back to the smallest size
    EXPECT_GE(w->outerWidthTwips(), 5805);
    EXPECT_LT(w->outerWidthTwips(), 5805 + 15);
    EXPECT_GE(w->outerHeightTwips(), 5520);
    EXPECT_LT(w->outerHeightTwips(), 5520 + 15);
    EXPECT_EQ(g.ColWidth(1), TwipsToPixels(1000) * 15);
    EXPECT_EQ(g.ColWidth(2), TwipsToPixels(900) * 15);
    // The activity label, the clock and the buttons stay apart in the bar.
    const QWidget* proc = child<QLabel>("lblProc");
    const QWidget* time = child<QLabel>("lblTime");
    EXPECT_LT(proc->geometry().right(), time->x());
    EXPECT_LT(time->geometry().right(), scan->x());
    const auto* title = child<QLabel>("lblTitle");
    // The left edge of the right-aligned text is the label's right edge minus the text's advance
    // width.
    const int textLeft = title->geometry().right() - title->fontMetrics().horizontalAdvance(title->text());
    EXPECT_GT(textLeft,
              child<Heartbeat>("Beat")->geometry().right()); // right-aligned text clears the heartbeat
}

TEST_F(MainTest, MenusAndTheirAccessKeys) {
    load();
    const std::pair<const char*, const char*> menus[] = {
        {"mnuFile", "&File"}, {"mnuTools", "&Tools"}, {"mnuAbout", "&Help"}};
    for (const auto& [name, caption] : menus)
        EXPECT_EQ(child<QMenu>(name)->title(), caption);
    const std::pair<const char*, const char*> entries[] = {
        {"itemExit", "E&xit"},
        {"itemOptions", "System &Options..."},
        {"itemModifyEntity", "Modify &System Database..."},
        {"itemModifyPersonnel", "Modify &Personnel Database..."},
        {"itemModifyNotification", "Modify &Notification Database..."},
        {"itemAbout", "&About Telemond"}};
    for (const auto& [name, caption] : entries)
        EXPECT_EQ(action(name)->text(), caption);
    // Exit must unload the window exactly once.
    QSignalSpy unloaded(w.get(), &frmMain::unloaded);
    action("itemExit")->trigger();
    EXPECT_EQ(unloaded.count(), 1);
}

TEST_F(MainTest, ControlsForwardToTheHooks) {
    load();
    // Nothing wired: nothing happens.
    child<QPushButton>("cmdScan")->click();
    w->showAgent(0);
    // timeout carries a private-signal argument, hence the {} when emitting it directly.
    emit w->sysTimer()->timeout({});
    QStringList seen;
    w->hooks.tick = [&] { seen << "tick"; };
    w->hooks.scanNow = [&] { seen << "scan"; };
    w->hooks.expireAll = [&] { seen << "expire"; };
    w->windows.showAgent = [&](qint16 t) { seen << "show" + QString::number(t); };
    w->windows.unloadAgent = [&](qint16 t) { seen << "unload" + QString::number(t); };
    emit w->sysTimer()->timeout({});
    child<QPushButton>("cmdScan")->click();
    child<QPushButton>("cmdExpire")->click();
    w->showAgent(3);
    w->unloadAgent(3);
    EXPECT_EQ(seen, QStringList({"tick", "scan", "expire", "show3", "unload3"}));

    auto* beat = child<Heartbeat>("Beat");
    ASSERT_NE(child<QLabel>("Image2"), nullptr);
    // toggleBeat flips the heartbeat's lit state, so two calls bring it back to where it started.
    const bool lit = beat->isLit();
    w->toggleBeat();
    EXPECT_EQ(beat->isLit(), !lit);
    w->toggleBeat();
    EXPECT_EQ(beat->isLit(), lit);
    w->setClockText("11:17:09 PM");
    EXPECT_EQ(label("lblTime"), "11:17:09 PM");
}

// A pass moves the bar once per system; it paints once, with the last value,
// when the pass has given control back.
TEST_F(MainTest, TheProgressBarPaintsOncePerPassWithItsLastValue) {
    load();
    w->show();
    QCoreApplication::processEvents();
    auto* bar = child<QProgressBar>("ProgressBar1");
    // Counts paint events reaching the bar without consuming them.
    struct Paints : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            n += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    bar->installEventFilter(&paints);
    w->setProgressRange(0, 500);
    for (int i = 1; i <= 500; ++i)
        w->setProgressValue(i);
    // 500 value changes without a return to the event loop must cause no paint. After a few rounds
    // of event processing the bar shows 500 and has painted once or twice.
    EXPECT_EQ(paints.n, 0);
    EXPECT_EQ(w->progressValue(), 500);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 500);
    EXPECT_LE(paints.n, 2);
    EXPECT_GE(paints.n, 1);
}

TEST_F(MainTest, TheTimerIsReArmedOnlyWhenTheTickHasEnded) {
    load();
    bool armedDuringTick = true;
    // Records whether the timer runs while the tick executes. It is stopped for the tick and
    // started again after it, so a slow tick cannot overlap the next one; closing stops it for
    // good.
    w->hooks.tick = [&] { armedDuringTick = w->sysTimer()->isActive(); };
    w->sysTimer()->start();
    emit w->sysTimer()->timeout({});
    EXPECT_FALSE(armedDuringTick);
    EXPECT_TRUE(w->sysTimer()->isActive());
    w->close(); // unloading stops the timer for good
    EXPECT_FALSE(w->sysTimer()->isActive());
}

// The About box opens non-modal, with a 200 ms timer and a picture taller than its frame. Each
// tick moves the clip window down 2 units and wraps to 0 once a 300-high picture's bottom reaches
// the 100-high frame.
TEST_F(MainTest, AboutBoxScrollsItsPictureAndStartsAfreshWhenReopened) {
    load();
    w->show();
    action("itemAbout")->trigger();
    auto* about = w->findChild<frmAbout*>();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->windowTitle(), "About Telemond");
    EXPECT_EQ(about->findChild<QLabel*>("lblVersion")->text(), "Version 1.2.1");
    auto* timer = about->findChild<QTimer*>("Timer1");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 200);
    EXPECT_GT(about->PC1().Height(), about->findChild<QLabel*>("Picture1")->contentsRect().height());

    // A picture 300 units high in a frame 100 high: tops 0, 2, ..., 200, then 0 again.
    QPixmap tall(80, 300);
    tall.fill(Qt::gray);
    about->PC1().setPicture(tall);
    auto* frame = about->findChild<QLabel*>("Picture1");
    // Adds the frame border on both sides so the contents area is exactly 80 x 100.
    frame->resize(80 + 2 * frame->frameWidth(), 100 + 2 * frame->frameWidth());
    QList<int> tops;
    // 103 ticks: 101 for tops 0 to 200, then the wrap to 0 and one more step to 2.
    for (int i = 0; i < 103; ++i) {
        QMetaObject::invokeMethod(about, "Timer1_Timer");
        tops << about->PC1().ClipY;
        EXPECT_EQ(about->PC1().ClipHeight, 100);
        EXPECT_EQ(frame->pixmap().height(), 100);
    }
    QList<int> expected;
    for (int t = 0; t <= 200; t += 2)
        expected << t;
    expected << 0 << 2;
    EXPECT_EQ(tops, expected);

    action("itemAbout")->trigger(); // brought to the front, not loaded again
    EXPECT_EQ(w->findChild<frmAbout*>(), about);
    // Reopening keeps the same box and its scroll state, one step past the last recorded top of 2.
    EXPECT_EQ(about->ScrollY(), 4);

    about->findChild<QPushButton*>("cmdOK")->click();
    // cmdOK schedules the box's deletion, so deferred deletes are flushed before checking it is
    // gone; a box loaded afresh starts scrolling from 0.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->findChild<frmAbout*>(), nullptr);
    action("itemAbout")->trigger();
    about = w->findChild<frmAbout*>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->ScrollY(), 0);
    QMetaObject::invokeMethod(about, "Timer1_Timer");
    EXPECT_EQ(about->PC1().ClipY, 0);
}

} // namespace
