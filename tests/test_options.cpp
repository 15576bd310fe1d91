/*
 * Exercises the system options dialog against the shared globals (`db.g->settings`), an INI
 * settings store in a temporary directory, and the recorders behind `MsgBox` and `FileDialog`.
 * `OptionsTest::open()` builds a fresh dialog each time; tests then fill named child widgets,
 * press its buttons, and check the in-memory settings, the stored keys and the close reports
 * gathered in `closes`. `WhenShown` answers a modal dialog from inside that dialog's own event
 * loop, for calls that block until it closes. `QtFileDialogTest` drives the real Qt file dialog
 * with the dialog's filters. `FirstRunTest` moves the working directory to an empty temporary one,
 * so a first start finds no database and the main window's timer tick opens the options.
 */
#include "FrameChecks.h"
#include "TestSupport.h"

#include "editors/ListWindow.h"

#include "editors/frmOptions.h"
#include "mainwin/Monitor.h"
#include "mainwin/frmMain.h"
#include "platform/FileDialog.h"
#include "platform/Grid.h"
#include "platform/MsgBox.h"
#include "platform/SettingsStore.h"
#include "platform/Twips.h"
#include "platform/qt/QtFileDialog.h"
#include "store/ProgramSettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Application name under which every setting is read and written; `stored()` looks in its
// "Settings" section.
const QString kApp = QStringLiteral("Telemond");

// While it lives, runs answer once on the modal dialog of type T when it is
// shown (the caller then enters the dialog's own event loop).
template <class T> class WhenShown {
public:
    // The timer starts here, but it only fires while an event loop runs. The object must therefore
    // be built before the call that enters the dialog's modal loop, and kept alive until that call
    // returns.
    explicit WhenShown(std::function<void(T*)> answer) {
        m_poll.setInterval(10);
        // `answer` is captured by value, so the callable stays valid for as long as the timer
        // does.
        QObject::connect(&m_poll, &QTimer::timeout, [this, answer] {
            // Ticks that find no modal widget, a modal widget of another type, or a hidden one are
            // ignored, and polling goes on every 10 ms.
            auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible()) return;
            // Polling stops before `answer` runs. An answer that spins the event loop itself (as
            // `qWaitFor` does in the file dialog test) would otherwise be entered again by later
            // ticks.
            m_poll.stop();
            answer(dlg);
        });
        m_poll.start();
    }

private:
    // Owned by value. When the object goes out of scope the poll ends, so a dialog that was never
    // shown is simply never answered.
    QTimer m_poll;
};

struct OptionsTest : ::testing::Test {
    TempDb db;
    QTemporaryDir dir;
    // The INI file lives in the per-test temporary directory, so every test starts with no stored
    // keys.
    IniSettingsStore store{dir.filePath("user.ini")};
    // Reassigned by each `open()`, which destroys the previous dialog.
    std::unique_ptr<frmOptions> w;
    // One entry per close report: true for Cancel, the close box or Escape, and false for an
    // accepted OK, as the tests below check.
    QList<bool> closes; // what Options_Close was called with

    void SetUp() override {
        MsgBox::clearShown();
        FileDialog::clearRequests();
    }
    frmOptions& open() {
        // The dialog is built over the current settings, so anything changed in `db.g->settings`
        // before this call shows up in its boxes.
        w = std::make_unique<frmOptions>(*db.g, store, nullptr, [this](bool c) { closes << c; });
        w->show();
        return *w;
    }
    // A missing widget is reported as a test failure that names it.
    template <class T> T* child(const char* name) const {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QLineEdit* box(const char* name) const { return child<QLineEdit>(name); }
    void type(const char* name, const QString& text) const { box(name)->setText(text); }
    void click(const char* name) const { child<QPushButton>(name)->click(); }
    QString stored(const char* key) const {
        return store.GetSetting(kApp, "Settings", QString::fromLatin1(key), "<none>");
    }
};

TEST_F(OptionsTest, LoadShowsTheSettingsInTheDesignedDialog) {
    Settings& s = db.g->settings;
    s.PingTries = 100000; // from the store: shown in full beyond the box's five characters
    s.PingTimeout = 750;
    s.MailFrom = "ops@example.invalid";
    s.LogPath = "logs/";
    s.HTMLEnabled = true;
    s.HTMLFooter = "foot.html";
    open();
    EXPECT_EQ(w->windowTitle(), "Telemond System Options");
    // A new dialog reports a cancel until OK accepts it.
    EXPECT_TRUE(w->Cancelled());
    // 15 twips to a pixel here: 7740 / 15 = 516 and 5640 / 15 = 376.
    EXPECT_EQ(w->size(), QSize(516, 376)); // 7740 x 5640 twips
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    EXPECT_EQ(box("txtPings")->text(), "100000");
    EXPECT_EQ(box("txtTimeout")->text(), "750");
    EXPECT_EQ(box("txtMailFrom")->text(), "ops@example.invalid");
    EXPECT_EQ(box("txtLogPath")->text(), "logs/");
    EXPECT_EQ(box("txtHTMLFooter")->text(), "foot.html");
    EXPECT_EQ(box("txtDatabase")->text(), db.path());
    EXPECT_EQ(box("txtPageDir")->text(), "./");
    EXPECT_EQ(child<QComboBox>("comboLog")->currentText(), "0"); // not in the list, shown all the same
    // The list holds ten entries, yet the combo is editable, so any typed level can be entered.
    EXPECT_EQ(child<QComboBox>("comboLog")->count(), 10);
    EXPECT_TRUE(child<QComboBox>("comboLog")->isEditable());
    EXPECT_FALSE(child<QCheckBox>("chkLog")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("chkHTML")->isChecked());

    struct Box {
        const char* name;
        int maxLength;
    };
    // Each of these boxes has its own character limit and dark green text on a white background.
    for (const Box& b :
         {Box{"txtTimeout", 5}, Box{"txtMailFrom", 40}, Box{"txtSmartHost", 40}, Box{"txtLogFile", 99},
          Box{"txtLogPath", 99}, Box{"txtHTMLStatus", 100}, Box{"txtHTMLHeader", 100}}) {
        EXPECT_EQ(box(b.name)->maxLength(), b.maxLength) << b.name;
        EXPECT_EQ(box(b.name)->palette().color(QPalette::Text), QColor(0, 64, 0)) << b.name;
        EXPECT_EQ(box(b.name)->palette().color(QPalette::Base), QColor(Qt::white)) << b.name;
    }

    // Geometry in twips, relative to each control's parent, as designed.
    struct Place {
        const char* name;
        int left, top, width, height;
    };
    // Each control is converted from twips with `TwipsToPixels` field by field and compared with
    // its geometry inside its own parent widget.
    for (const Place& p :
         {Place{"frameHTML", 120, 2640, 6135, 2055}, Place{"cmdHeader", 5760, 1320, 255, 255},
          Place{"txtDatabase", 2040, 4920, 3735, 285}, Place{"cmdDbFile", 5880, 4920, 255, 255},
          Place{"txtPageDir", 2040, 5280, 4095, 285}, Place{"cmdLoad", 6600, 1800, 1095, 495},
          Place{"cmdHelp", 6600, 5160, 1095, 375}}) {
        const QWidget* c = w->findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(c, nullptr) << p.name;
        EXPECT_EQ(c->geometry(), QRect(TwipsToPixels(p.left), TwipsToPixels(p.top), TwipsToPixels(p.width),
                                       TwipsToPixels(p.height)))
            << p.name;
    }
    EXPECT_EQ(child<QGroupBox>("framePing")->title(), "Ping Options");

    EXPECT_TRUE(child<QPushButton>("cmdOk")->isDefault());
    EXPECT_FALSE(child<QPushButton>("cmdHelp")->isEnabled());
    EXPECT_EQ(child<QPushButton>("cmdSave")->text(), "&Save to Database");
    EXPECT_EQ(child<QPushButton>("cmdCancel")->text(), "&Cancel");
    // No database open: the two database buttons stay disabled.
    EXPECT_FALSE(child<QPushButton>("cmdSave")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("cmdLoad")->isEnabled());
    // After the database is open, a new dialog is built so the check sees both buttons enabled.
    ASSERT_TRUE(db.open());
    open();
    EXPECT_TRUE(child<QPushButton>("cmdSave")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("cmdLoad")->isEnabled());
}

// Each case resets the settings, types the values and presses OK. Accepted levels and timeouts are
// rounded half to even ("2.5" gives 2, "3.5" gives 4, "1500.5" gives 1500) and surrounding spaces
// are trimmed. Empty, non-numeric and out-of-range values are refused with one error box naming
// the box's caption. When refused, nothing is applied or stored and the dialog stays open.
TEST_F(OptionsTest, OkConvertsTheNumberBoxesOrRefusesNamingTheBox) {
    struct Case {
        const char* pings;
        const char* timeout;
        const char* level;
        int wantPings, wantTimeout, wantLevel; // when accepted
        const char* refusedBox;                // nullptr: accepted
    };
    const Case cases[] = {
        {"3", "1000", "2.5", 3, 1000, 2, nullptr},         {"3", "1000", "3.5", 3, 1000, 4, nullptr},
        {"3", "1000", "25", 3, 1000, 25, nullptr},         {"3", "1000", "0", 3, 1000, 0, nullptr},
        {" 7 ", "1500.5", "-1", 7, 1500, -1, nullptr},     {"-5", "32767", "10", -5, 32767, 10, nullptr},
        {"", "1000", "1", 0, 0, 0, "# Test Pings"},        {"3", "abc", "1", 0, 0, 0, "Ping Timeout (ms)"},
        {"3", "99999", "1", 0, 0, 0, "Ping Timeout (ms)"}, {"3", "1000", "x", 0, 0, 0, "Log Level"},
        {"abc", "1000", "99999", 0, 0, 0, "Log Level"}, // the last failure is the one shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pings) + "/" + c.timeout + "/" + c.level);
        MsgBox::clearShown();
        closes.clear();
        // Back to the defaults for each case; `PingTries` defaults to 10, which the refused branch
        // relies on.
        db.g->settings = Settings{};
        db.g->settings.MailFrom = "before";
        store.DeleteSetting(kApp, "Settings", "MailFrom");
        open();
        type("txtPings", c.pings);
        type("txtTimeout", c.timeout);
        // The level combo is editable, so the level is set through its edit text rather than by
        // choosing an entry.
        child<QComboBox>("comboLog")->setEditText(c.level);
        type("txtMailFrom", "after");
        click("cmdOk");
        const Settings& s = db.g->settings;
        if (c.refusedBox) {
            ASSERT_EQ(MsgBox::shown().size(), 1u);
            EXPECT_EQ(
                MsgBox::shown()[0],
                ErrorBox(QStringLiteral("\"%1\" must be a number from -32768 to 32767.").arg(c.refusedBox)));
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(w->Cancelled());
            EXPECT_TRUE(closes.isEmpty());
            EXPECT_EQ(s.MailFrom, "before");
            EXPECT_EQ(s.PingTries, 10);
            EXPECT_EQ(stored("MailFrom"), "<none>");
        } else {
            EXPECT_TRUE(MsgBox::shown().empty());
            EXPECT_FALSE(w->isVisible());
            EXPECT_EQ(closes, QList<bool>({false}));
            EXPECT_EQ(s.PingTries, c.wantPings);
            EXPECT_EQ(s.PingTimeout, c.wantTimeout);
            EXPECT_EQ(s.DebugMode, c.wantLevel);
            EXPECT_EQ(s.MailFrom, "after");
            // An accepted OK writes the values to the store as well as to memory, and records that
            // the first run is over.
            EXPECT_EQ(stored("MailFrom"), "after");
            EXPECT_EQ(stored("DebugMode"), QString::number(c.wantLevel));
            EXPECT_EQ(stored("FirstRun"), "False");
        }
    }
}

// OK ends both directories with a separator and turns '/' into the native one. An empty entry
// becomes the separator alone, and a trailing backslash already counts as a separator, so "logs\\"
// is kept as it is on any platform.
TEST_F(OptionsTest, OkCompletesTheDirectoriesWithASeparator) {
    struct Case {
        const char* typed;
        const char* want;
    };
    const QString sep = QDir::separator();
    for (const Case& c : {Case{"", "/"}, Case{"logs", "logs/"}, Case{"logs/", "logs/"},
                          Case{"logs\\", "logs\\"}, Case{"/var/log/telemond", "/var/log/telemond/"}}) {
        open();
        type("txtLogPath", c.typed);
        type("txtPageDir", c.typed);
        click("cmdOk");
        // The expected values are written with '/' and converted to the native separator here. On
        // a '\\' platform, "logs" is expected as "logs\\".
        const QString want = QString::fromLatin1(c.want).replace(QLatin1Char('/'), sep);
        EXPECT_EQ(db.g->settings.LogPath, want) << c.typed;
        EXPECT_EQ(db.g->settings.PageDir, want) << c.typed;
        EXPECT_EQ(stored("LogPath"), want) << c.typed;
        EXPECT_EQ(stored("PageDir"), want) << c.typed;
    }
}

// A directory typed up to the box's limit, or a longer one from the settings,
// keeps the separator that OK adds.
TEST_F(OptionsTest, OkKeepsTheSeparatorOfALogDirectoryAtTheLimit) {
    const QString sep = QDir::separator();
    const QString typed99 = "/" + QString(98, QLatin1Char('d'));
    const QString stored150 = "/" + QString(149, QLatin1Char('e'));
    for (const bool fromSettings : {false, true}) {
        SCOPED_TRACE(fromSettings ? "from the settings" : "typed");
        // Cleared in the typed case, so the box starts empty before the keystrokes.
        db.g->settings.LogPath = fromSettings ? stored150 : QString();
        open();
        if (!fromSettings) {
            box("txtLogPath")->setFocus();
            // Key events respect the box's 99-character limit: "/" plus 98 'd' fill it and "xyz"
            // is dropped.
            QTest::keyClicks(box("txtLogPath"), typed99 + "xyz"); // what goes past the limit is not taken
            EXPECT_EQ(box("txtLogPath")->text(), typed99);
        }
        click("cmdOk");
        // The stored value is one separator longer than the box limit allows, e.g. 99 typed
        // characters become 100, and the 150-character path from the settings becomes 151.
        const QString want = QString(fromSettings ? stored150 : typed99).replace('/', sep) + sep;
        EXPECT_EQ(db.g->settings.LogPath, want);
        EXPECT_EQ(stored("LogPath"), want);
    }
}

// The options dialog speaks in the editors' font, and its frames hold their
// controls below their captions.
TEST_F(OptionsTest, FontAndFramesMatchTheEditors) {
    open();
    // A list window of the entity kind supplies the editors' font to compare against.
    ListWindow other(*db.g, ListKind::Entity, [] {});
    EXPECT_EQ(w->font().family(), other.font().family());
    EXPECT_EQ(w->font().pointSizeF(), other.font().pointSizeF());
    // `QFontInfo` compares the fonts actually resolved, not just the ones requested.
    const QFontInfo mine(box("txtLogPath")->font());
    const QFontInfo theirs(other.findChild<QPushButton*>("cmdNew")->font());
    EXPECT_EQ(mine.family(), theirs.family());
    EXPECT_EQ(mine.pixelSize(), theirs.pixelSize());
    ExpectControlsInsideFrames(*w, 4);
}

TEST_F(OptionsTest, CancelOrClosingChangesNothingAndReportsACancel) {
    db.g->settings.MailFrom = "before";
    // Way 0 is the Cancel button, 1 is closing the window, and 2 is the Escape key; each one must
    // hide the dialog and report a cancel.
    for (int way = 0; way < 3; ++way) {
        open();
        type("txtMailFrom", "after");
        type("txtPings", "3");
        child<QCheckBox>("chkLog")->setChecked(true);
        if (way == 0)
            click("cmdCancel");
        else if (way == 1)
            w->close();
        else
            QTest::keyClick(w.get(), Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible()) << way;
    }
    EXPECT_EQ(closes, QList<bool>({true, true, true}));
    EXPECT_EQ(db.g->settings.MailFrom, "before");
    EXPECT_EQ(db.g->settings.PingTries, 10);
    EXPECT_FALSE(db.g->settings.LogEnabled);
    // Cancelling writes nothing to the store, not even the first-run flag.
    EXPECT_EQ(stored("FirstRun"), "<none>");
}

// For each file button: a cancelled file dialog leaves the box alone; a chosen file fills the box
// but is applied only by OK. The request records the title, a "description|pattern" filter, and
// the working directory as the starting folder.
TEST_F(OptionsTest, FileButtonsFillTheirBoxesAndOnlyOkTakesThem) {
    struct Button {
        const char* button;
        const char* box;
        const char* title;
        QString filter;
        QString Settings::*setting;
    };
    const Button buttons[] = {
        {"cmdHeader", "txtHTMLHeader", "Select HTML Header File", "HTML Files (*.html)|*",
         &Settings::HTMLHeader},
        {"cmdFooter", "txtHTMLFooter", "Select HTML Footer File", "HTML Files (*.html)|*",
         &Settings::HTMLFooter},
        {"cmdDbFile", "txtDatabase", "Select Telemond Database", "Telemond Database (*.mdb)|*.[Mm][Dd][Bb]",
         &Settings::DatabaseName},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.button);
        Settings& s = db.g->settings;
        // Set before `open()` so the box starts out showing "old".
        s.*b.setting = "old";
        const QString chosen = dir.filePath(QStringLiteral("chosen-") + b.box);
        // Cancelled dialog: the box keeps its text.
        FileDialog::clearRequests();
        open();
        // An empty next file name stands for a file dialog that was cancelled.
        FileDialog::setNextFileName(QString());
        click(b.button);
        EXPECT_EQ(box(b.box)->text(), "old");
        ASSERT_EQ(FileDialog::requests().size(), 1u);
        EXPECT_EQ(FileDialog::requests()[0].title, b.title);
        EXPECT_EQ(FileDialog::requests()[0].filter, b.filter);
        EXPECT_EQ(FileDialog::requests()[0].initDir, QDir::currentPath());
        // Chosen, then Cancel: the setting stays.
        FileDialog::setNextFileName(chosen);
        click(b.button);
        EXPECT_EQ(box(b.box)->text(), chosen);
        click("cmdCancel");
        EXPECT_EQ(s.*b.setting, "old");
        // Chosen, then OK: stored.
        open();
        FileDialog::setNextFileName(chosen);
        click(b.button);
        click("cmdOk");
        EXPECT_EQ(s.*b.setting, chosen);
    }
}

// Save writes the settings in force, not the typed boxes, to the database row and keeps the dialog
// open. Load reads the row back into both the boxes and the settings in memory, so a later Cancel
// does not undo it.
TEST_F(OptionsTest, SaveStoresTheSettingsInForceAndLoadSurvivesCancel) {
    ASSERT_TRUE(db.open());
    Settings& s = db.g->settings;
    s.MailFrom = "saved@example.invalid";
    s.PingTries = 4;
    open();
    type("txtMailFrom", "typed@example.invalid"); // not taken: OK was not pressed
    click("cmdSave");
    ASSERT_EQ(MsgBox::shown().size(), 1u);
    EXPECT_EQ(MsgBox::shown()[0].text, "Settings saved to database successfully");
    // The saved values are read from the first row of the globals table.
    db.g->rsGlobals->moveFirst();
    EXPECT_EQ(db.g->rsGlobals->field("MailFrom").toString(), "saved@example.invalid");
    EXPECT_TRUE(w->isVisible());

    // The settings change in memory; loading brings the row back, shown and in force.
    s.MailFrom = "other@example.invalid";
    s.PingTries = 9;
    click("cmdLoad");
    EXPECT_EQ(MsgBox::shown().back().text, "Settings loaded from database successfully");
    EXPECT_EQ(box("txtMailFrom")->text(), "saved@example.invalid");
    EXPECT_EQ(box("txtPings")->text(), "4");
    click("cmdCancel");
    EXPECT_EQ(closes, QList<bool>({true}));
    EXPECT_EQ(s.MailFrom, "saved@example.invalid");
    EXPECT_EQ(s.PingTries, 4);
}

// The real dialog lists the database file whatever the case of its extension,
// and every file for the HTML header and footer.
TEST(QtFileDialogTest, FiltersListWhatTheyPromise) {
    QTemporaryDir dir;
    for (const char* name : {"KelmDB.MDB", "old.mdb", "mixed.Mdb", "notes.txt", "header"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        QString filter;
        QStringList listed;
        QString shown;
    };
    const Case cases[] = {
        {frmOptions::DatabaseFilter(), {"KelmDB.MDB", "mixed.Mdb", "old.mdb"}, "Telemond Database (*.mdb)"},
        {frmOptions::HtmlFilter(),
         {"KelmDB.MDB", "header", "mixed.Mdb", "notes.txt", "old.mdb"},
         "HTML Files (*.html)"},
    };
    // `openFile` blocks inside the dialog's modal loop; the `WhenShown` built just before it reads
    // the listing and accepts from within that loop.
    QtFileDialog backend;
    for (const Case& c : cases) {
        QStringList listed;
        QString shownFilter;
        WhenShown<QFileDialog> answer([&](QFileDialog* dlg) {
            auto* view = dlg->findChild<QListView*>(QStringLiteral("listView"));
            auto rows = [view] { return view ? view->model()->rowCount(view->rootIndex()) : 0; };
            // The directory is read in the background.
            (void)QTest::qWaitFor([&] { return rows() >= c.listed.size(); }, 5000);
            // The extra wait gives any further rows time to arrive, so files listed beyond the
            // expected ones also appear in `listed`.
            QTest::qWait(100);
            for (int r = 0; r < rows(); ++r)
                listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
            if (auto* combo = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                shownFilter = combo->currentText();
            // Typed as the operator would, then Open.
            if (auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QStringLiteral("KelmDB.MDB"));
            QMetaObject::invokeMethod(dlg, "accept");
            // If accepting did not close the dialog, it is rejected so that `openFile` still
            // returns.
            if (dlg->isVisible()) dlg->reject(); // never left hanging
        });
        const QString chosen = backend.openFile({QStringLiteral("Select"), c.filter, dir.path()});
        listed.sort();
        EXPECT_EQ(listed, c.listed) << c.filter.toStdString();
        EXPECT_EQ(shownFilter, c.shown);
        // The name typed into the dialog comes back as a full path inside the listed directory.
        EXPECT_EQ(chosen, dir.filePath(QStringLiteral("KelmDB.MDB")));
    }
}

// A first start: no stored settings, no database where the default points. The
// first tick opens the options; the operator picks the database file through
// the file dialog and presses OK; it opens at once and monitoring runs.
struct FirstRunTest : ::testing::Test {
    TempDb db;
    QTemporaryDir cwd;
    // Taken when the fixture is built, before `SetUp` changes the directory, so `TearDown` can
    // restore it for later tests.
    QString oldCwd = QDir::currentPath();
    IniSettingsStore store{cwd.filePath("user.ini")};

    void SetUp() override {
        MsgBox::clearShown();
        FileDialog::clearRequests();
        // The default database path is resolved against this empty directory, so it names a file
        // that does not exist.
        QDir::setCurrent(cwd.path());
    }
    void TearDown() override { QDir::setCurrent(oldCwd); }

    // Runs one tick; while the options dialog is open, chooses path and presses OK.
    bool tickAnsweringTheOptions(frmMain& w, const QString& path) {
        bool answered = false;
        WhenShown<frmOptions> answer([&](frmOptions* dlg) {
            answered = true;
            FileDialog::setNextFileName(path);
            dlg->findChild<QPushButton*>(QStringLiteral("cmdDbFile"))->click();
            dlg->findChild<QPushButton*>(QStringLiteral("cmdOk"))->click();
        });
        // `QTimer::timeout` carries a private signal argument; `{}` builds it so the signal can be
        // emitted directly, with no waiting for the timer.
        emit w.sysTimer()->timeout({});
        return answered;
    }
    // Matches only the end of each line, so whatever the log puts before a message does not
    // matter.
    bool logHas(const QString& text) const {
        for (const QString& l : db.g->log.lines())
            if (l.endsWith(text)) return true;
        return false;
    }
};

TEST_F(FirstRunTest, OkOpensTheChosenDatabaseAndMonitoringRuns) {
    // Starting at second 58, ticks 900 ms apart reach second 0 within three ticks, well inside the
    // loop of ten below.
    db.clock.set(At(2026, 12, 14, 10, 0, 58));
    db.addEntity({{"EntityName", "Test message"}, {"CheckType", 4}});
    frmMain w(*db.g, store);
    Monitor monitor(*db.g, w);
    w.Load();
    ASSERT_TRUE(db.g->settings.FirstRun);
    ASSERT_FALSE(db.g->DBOpen);
    EXPECT_TRUE(logHas("Unable to initialize database " + cwd.filePath("KelmDB.MDB") + "."));

    // The first tick finds `FirstRun` set and opens the options; choosing the temporary database
    // and pressing OK opens it at once.
    ASSERT_TRUE(tickAnsweringTheOptions(w, db.path()));
    EXPECT_TRUE(db.g->DBOpen);
    EXPECT_EQ(db.g->settings.DatabaseName, db.path());
    EXPECT_EQ(store.GetSetting(kApp, "Settings", "FirstRun", ""), "False");
    EXPECT_EQ(store.GetSetting(kApp, "Settings", "DatabaseName", ""), db.path());
    // State 1 is the value seen while monitoring runs; state 0 goes with the "Idle" label in the
    // next test.
    EXPECT_EQ(db.g->ProcessState(), 1);
    EXPECT_EQ(w.grdInfo().TextMatrix(1, 1), "Test message");

    // Once per run: the next ticks scan, and at second 0 the system is checked.
    for (int i = 0; i < 10 && w.grdInfo().TextMatrix(1, 3) != "Sent"; ++i) {
        db.clock.advanceMSecs(900);
        // Once the first run is over, a tick must not open the options again.
        EXPECT_FALSE(tickAnsweringTheOptions(w, db.path()));
    }
    EXPECT_EQ(w.grdInfo().TextMatrix(1, 3), "Sent");
    EXPECT_FALSE(QFile::exists(cwd.filePath("KelmDB.MDB"))); // nothing created

    // Later the Tools menu opens it over the open database, monitoring paused.
    for (int i = 0; i < 5 && db.g->ProcessState() != 1; ++i)
        tickAnsweringTheOptions(w, db.path());
    ASSERT_EQ(db.g->ProcessState(), 1);
    bool saveEnabled = false;
    qint16 stateWhileOpen = -1;
    // Opened from the Tools menu over an open database, the dialog shows Save enabled. Monitoring
    // is paused (state 0) while it is open and resumes after Cancel.
    WhenShown<frmOptions> answer([&](frmOptions* dlg) {
        saveEnabled = dlg->findChild<QPushButton*>(QStringLiteral("cmdSave"))->isEnabled();
        stateWhileOpen = db.g->ProcessState();
        dlg->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    });
    w.findChild<QAction*>(QStringLiteral("itemOptions"))->trigger();
    EXPECT_TRUE(saveEnabled);
    EXPECT_EQ(stateWhileOpen, 0);
    EXPECT_EQ(db.g->ProcessState(), 1);
    w.close();
}

TEST_F(FirstRunTest, ABadDatabaseLeavesMonitoringIdleAndCreatesNothing) {
    // A 15-byte text file: "not a database" plus a newline.
    QFile text(cwd.filePath("notes.mdb"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a database\n");
    text.close();
    struct Case {
        QString path;
        QString reason;
    };
    // A missing file is reported with the system's text for ENOENT; a file that is not a database
    // gets its own reason.
    for (const Case& c : {Case{cwd.filePath("missing.mdb"), QString::fromLocal8Bit(std::strerror(ENOENT))},
                          Case{cwd.filePath("notes.mdb"), "file is not a database"}}) {
        SCOPED_TRACE(c.path.toStdString());
        frmMain w(*db.g, store);
        Monitor monitor(*db.g, w);
        w.Load();
        db.g->settings.FirstRun = true; // the last case's OK stored it off
        const auto before = db.g->log.lines().size();
        ASSERT_TRUE(tickAnsweringTheOptions(w, c.path));
        EXPECT_FALSE(db.g->DBOpen);
        const QStringList added = db.g->log.lines().mid(before);
        // Each failure adds exactly three lines: the load failure, the path with its reason, and
        // the initialization failure.
        ASSERT_EQ(added.size(), 3) << added.join('\n').toStdString();
        EXPECT_TRUE(added[0].endsWith("DB: Unable to load database.")) << added[0].toStdString();
        EXPECT_TRUE(added[1].endsWith("DB: " + c.path + ": " + c.reason)) << added[1].toStdString();
        EXPECT_TRUE(added[2].endsWith("Unable to initialize database " + c.path + "."));
        // A database that fails to open leaves monitoring idle, and the status label says so.
        EXPECT_EQ(db.g->ProcessState(), 0);
        EXPECT_EQ(w.findChild<QLabel*>("lblProc")->text(), "Idle");
        w.close();
    }
    // The failed attempts create no file for the missing path and leave the text file at its 15
    // bytes.
    EXPECT_FALSE(QFile::exists(cwd.filePath("missing.mdb")));
    EXPECT_EQ(QFileInfo(cwd.filePath("notes.mdb")).size(), 15);
}

} // namespace
