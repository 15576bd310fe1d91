/*
 * Tests the entity editor form by driving its widgets the way an operator would and then checking
 * the record on disk and the message boxes raised. EditorTest adds four helpers to the shared
 * editor fixture: open shows the editor on one key of the shared rsEntity cursor, pickType changes
 * the check type as a user would, stored reads a record through a second connection, and add
 * inserts a system. Most tests follow the same order: seed records, capture the stored record,
 * open the editor, change controls, click a button, then compare the stored record and the
 * recorded boxes. Tests that loop reopen the editor on each pass, because OK or Cancel closes it.
 */
#include "EditorFixture.h"
#include "FakeMainView.h"
#include "FrameChecks.h"
#include "TestSupport.h"

#include "editors/ListWindow.h"
#include "editors/frmEntity.h"
#include "engine/ScanEngine.h"
#include "notify/ExtFiles.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "platform/qt/TableGrid.h"
#include "store/Database.h"
#include "store/GlobalVars.h"
#include "store/Schema.h"
#include "store/dbCode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Collects the item texts in their order, so a whole combo can be compared in one expectation; an
// empty combo gives an empty list.
QStringList entries(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// The columns stored() reads. Tests that expect "nothing changed" compare whole maps, so a column
// missing here goes unchecked by them.
const QStringList kAllFields{
    "EntityName", "CheckData",      "DailyTime",   "CmdFile",          "CheckType",    "DependID",
    "NotifyID",   "Hourly",         "Daily",       "Periodically",     "Anytime",      "TheseHours",
    "PeriodTime", "Starting",       "Ending",      "AutoDisableCount", "NumericCode",  "Message",
    "IsDisabled", "NotifyOverride", "ExtendedLog", "EntityID",         "CurrentState", "LastState",
    "LastCheck",  "NextCheck",      "BeenDown",    "MinutesDown",      "LastTimeDown"};

// Fixture for frmEntity; every test opens the editor through open() so it sits on the same shared
// cursor the rest of the program walks.
struct EditorTest : EditorFixture<frmEntity> {
    frmEntity& open(int key) { return EditorFixture::open(ListKind::Entity, *db.g->rsEntity, key); }
    // setCurrentIndex alone does not emit activated, which Qt raises only for user choices;
    // emitting it by hand runs the editor's type-change handling. The index follows the combo
    // order checked in FormDesign, e.g. 2 is SMTP.
    void pickType(int i) {
        c<QComboBox>("comboType")->setCurrentIndex(i);
        emit c<QComboBox>("comboType")->activated(i);
    }
    // The stored record, read through a connection of its own.
    QVariantMap stored(int key) {
        // A second connection leaves db.g->rsEntity where the editor put it, which
        // LoadShowsEveryKindOfField and HourlyTickDoesNotMoveTheEditedRecord check.
        auto other = Database::open(db.path());
        auto rs = other->openTable("tblEntity");
        rs->seek("=", key);
        QVariantMap m;
        // A missing key gives an empty map; the delete tests read isEmpty() as "the row is gone".
        if (rs->noMatch()) return m;
        for (const QString& f : kAllFields)
            m[f] = rs->field(f);
        return m;
    }
    // With no fields, the record takes whatever defaults addEntity gives it.
    int add(const QVariantMap& fields = {}) { return db.addEntity(fields); }
};

// Sizes and places are given in twips and converted with the same function the form uses, so the
// checks hold at any screen density.
TEST_F(EditorTest, FormDesign) {
    open(add());
    EXPECT_EQ(e->size(), QSize(TwipsToPixels(6795), TwipsToPixels(4995)));
    const struct {
        const char* name;
        int left, top, width, max; // max 0: not a text box
    } places[] = {
        {"txtName", 1440, 120, 3255, 50},        {"txtID", 5880, 120, 855, 0},
        {"comboType", 1440, 480, 1335, 0},       {"txtTypeData", 1440, 840, 1335, 80},
        {"txtDaily", 1080, 480, 735, 7},         {"txtMinutes", 1920, 720, 615, 5},
        {"txtStart", 2400, 240, 495, 2},         {"txtEnd", 2400, 480, 495, 2},
        {"comboDependent", 2400, 2400, 2415, 0}, {"txtAutoDisable", 2400, 2760, 495, 5},
        {"comboNotify", 2040, 240, 2415, 0},     {"txtNumericCode", 2040, 600, 1335, 15},
        {"txtMessage", 2040, 960, 4455, 150},    {"txtCommand", 1560, 5400, 5295, 80},
        {"cmdDelete", 120, 4560, 1215, 0},       {"cmdOkay", 2880, 4560, 1215, 0},
        {"cmdCancel", 4200, 4560, 1215, 0},      {"Command1", 5520, 4560, 1215, 0},
    };
    // Each failure is labelled with the control name, since one loop checks eighteen controls.
    for (const auto& p : places) {
        const QWidget* w = c<QWidget>(p.name);
        EXPECT_EQ(w->geometry().topLeft(), QPoint(TwipsToPixels(p.left), TwipsToPixels(p.top))) << p.name;
        EXPECT_EQ(w->width(), TwipsToPixels(p.width)) << p.name;
        // Only text boxes carry a max; the cast would be null for buttons and combos, so they are
        // skipped.
        if (p.max) {
            EXPECT_EQ(qobject_cast<const QLineEdit*>(w)->maxLength(), p.max) << p.name;
        }
    }
    // The order is relied on below: TypeSwitch and Validation use the index as the type, and
    // CheckType stores it.
    EXPECT_EQ(entries(c<QComboBox>("comboType")),
              (QStringList{"PING", "HTTP", "SMTP", "FILE", "TEST", "UPDATE", "START", "TELNET", "SERVICE"}));
    EXPECT_TRUE(c<QPushButton>("cmdOkay")->isDefault());
    EXPECT_FALSE(c<QPushButton>("Command1")->isEnabled());
    EXPECT_EQ(c<QPushButton>("cmdDelete")->text(), "&Delete");
    EXPECT_EQ(c<QPushButton>("cmdCancel")->text(), "&Cancel");
    EXPECT_EQ(c<QPushButton>("Command1")->text(), "&Help");
    EXPECT_EQ(c<QWidget>("txtName")->toolTip(), "Enter a name/description of the Entity.");
    EXPECT_EQ(c<QWidget>("comboType")->toolTip(), "What type of Entity is this?");
    EXPECT_EQ(c<QWidget>("txtDaily")->toolTip(), "Please use 24-hour time format.");
    EXPECT_EQ(c<QWidget>("FrameMonitor")->toolTip(), "Always use 24-hour time formats.");
    EXPECT_EQ(c<QWidget>("comboNotify")->toolTip(), "Who should be notified?");
    // Expected focus order from txtName onward; Command1 is left out because it is disabled, and
    // the loop below skips disabled widgets.
    const QStringList order{"txtName",        "comboType",      "txtTypeData",        "OptionHourly",
                            "OptionDaily",    "txtDaily",       "OptionPeriodically", "txtMinutes",
                            "OptionAnytime",  "OptionHours",    "chkOverride",        "txtStart",
                            "txtEnd",         "comboDependent", "chkDisabled",        "txtAutoDisable",
                            "cmdOkay",        "cmdCancel",      "cmdDelete",          "chkExtended",
                            "txtNumericCode", "comboNotify",    "txtMessage"};
    // The declared chain; an option button that is not selected is in it too,
    // though Tab passes it by (TabEntersEachGroupAtItsSelectedButton).
    QStringList chain;
    // Walks the focus chain from txtName, keeping widgets that take focus and are enabled, until
    // it holds as many names as order; labels and frames drop out through their focus policy.
    const QWidget* w = c<QWidget>("txtName");
    for (; chain.size() < order.size(); w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus && w->isEnabled()) chain << w->objectName();
    EXPECT_EQ(chain, order);
}

// Covers text, combo, radio, check and number fields in one load, then a record whose references
// and type point at nothing.
TEST_F(EditorTest, LoadShowsEveryKindOfField) {
    const int l1 = db.addNotify("Day shift", {});
    const int l2 = db.addNotify("Night shift", {});
    const int a = add({{"EntityName", "Alpha"}});
    const int b = add({{"EntityName", "Beta"}});
    // CheckType 2 selects SMTP, whose label is "IP Host:" and whose target box keeps the narrow
    // width.
    const int s = add({{"EntityName", "Edited"},
                       {"CheckType", 2},
                       {"CheckData", "mail.example.invalid"},
                       {"DailyTime", "7:30"},
                       {"CmdFile", "run.cmd"},
                       {"Hourly", true},
                       {"Periodically", true}, // the last True flag of the group wins
                       {"Anytime", false},
                       {"TheseHours", true},
                       {"PeriodTime", 15},
                       {"Starting", 8},
                       {"Ending", 17},
                       {"NumericCode", QVariant()},
                       {"Message", QVariant()},
                       {"ExtendedLog", QVariant()},
                       {"NotifyOverride", true},
                       {"AutoDisableCount", 3},
                       {"DependID", b},
                       {"NotifyID", l2}});
    // l1 is created only so "Day shift" fills the first list slot and NotifyID l2 lands on index
    // 2.
    Q_UNUSED(l1);
    open(s);
    EXPECT_EQ(e->windowTitle(), "Telemond System Definition");
    EXPECT_EQ(box("txtID")->text(), QString::number(s));
    EXPECT_EQ(box("txtName")->text(), "Edited");
    EXPECT_EQ(c<QComboBox>("comboType")->currentText(), "SMTP");
    EXPECT_EQ(c<QLabel>("lblType")->text(), "IP Host:");
    EXPECT_EQ(box("txtTypeData")->width(), TwipsToPixels(1335));
    EXPECT_EQ(box("txtTypeData")->text(), "mail.example.invalid");
    EXPECT_EQ(box("txtDaily")->text(), "7:30");
    EXPECT_EQ(box("txtCommand")->text(), "run.cmd");
    EXPECT_FALSE(c<QRadioButton>("OptionHourly")->isChecked());
    EXPECT_TRUE(c<QRadioButton>("OptionPeriodically")->isChecked());
    EXPECT_TRUE(c<QRadioButton>("OptionHours")->isChecked());
    EXPECT_FALSE(c<QRadioButton>("OptionAnytime")->isChecked());
    EXPECT_EQ(box("txtMinutes")->text(), "15");
    EXPECT_EQ(box("txtStart")->text(), "8");
    EXPECT_EQ(box("txtEnd")->text(), "17");
    EXPECT_EQ(box("txtAutoDisable")->text(), "3");
    EXPECT_EQ(box("txtNumericCode")->text(), "");
    EXPECT_EQ(box("txtMessage")->text(), "");
    EXPECT_FALSE(c<QCheckBox>("chkExtended")->isChecked());
    EXPECT_TRUE(c<QCheckBox>("chkOverride")->isChecked());
    EXPECT_FALSE(c<QCheckBox>("chkDisabled")->isChecked());
    // The edited system itself is not offered as a dependency: "Edited" is missing, so Beta
    // (DependID b) is index 2.
    EXPECT_EQ(entries(c<QComboBox>("comboDependent")), (QStringList{"None", "Alpha", "Beta"}));
    EXPECT_EQ(c<QComboBox>("comboDependent")->currentIndex(), 2);
    EXPECT_EQ(entries(c<QComboBox>("comboNotify")), (QStringList{"None", "Day shift", "Night shift"}));
    EXPECT_EQ(c<QComboBox>("comboNotify")->currentIndex(), 2);
    // The walks put the cursor back on the edited system.
    EXPECT_EQ(db.g->rsEntity->field("EntityID").toInt(), s);
    Q_UNUSED(a);

    // Itself as dependency, a deleted list and no schedule flag: "None" and nothing selected.
    const int t = add({{"EntityName", "Odd"},
                       {"Periodically", false},
                       {"Anytime", false},
                       {"NotifyID", l2 + 5},
                       {"CheckType", 42},
                       {"ExtendedLog", QVariant()},
                       {"NotifyOverride", QVariant()},
                       {"Message", QVariant()}});
    // The dependency on itself can only be written after add returns the key.
    db.g->rsEntity->seek("=", t);
    db.g->rsEntity->edit();
    db.g->rsEntity->setField("DependID", t);
    db.g->rsEntity->update();
    open(t);
    for (const char* o :
         {"OptionHourly", "OptionDaily", "OptionPeriodically", "OptionAnytime", "OptionHours"})
        EXPECT_FALSE(c<QRadioButton>(o)->isChecked()) << o;
    EXPECT_EQ(c<QComboBox>("comboDependent")->currentText(), "None");
    // None plus Alpha, Beta and Edited; Odd itself is left out.
    EXPECT_EQ(c<QComboBox>("comboDependent")->count(), 4); // "None" and the three others
    EXPECT_EQ(c<QComboBox>("comboNotify")->currentText(), "None");
    // Type 42 has no entry among nine, so nothing is selected.
    EXPECT_EQ(c<QComboBox>("comboType")->currentIndex(), -1);
    click("cmdOkay"); // no type: the stored one stays
    EXPECT_TRUE(closed());
    const QVariantMap m = stored(t);
    // The unmatched type is written back unchanged, while the dependency and list that could not
    // be shown are stored as 0.
    EXPECT_EQ(m["CheckType"].toInt(), 42);
    EXPECT_EQ(m["DependID"].toInt(), 0);
    EXPECT_EQ(m["NotifyID"].toInt(), 0);
    for (const char* f : {"Hourly", "Daily", "Periodically", "Anytime", "TheseHours"})
        EXPECT_FALSE(m[f].toBool()) << f;
    // Nulls are stored as False and the empty text.
    EXPECT_EQ(m["ExtendedLog"], QVariant(false));
    EXPECT_EQ(m["NotifyOverride"], QVariant(false));
    EXPECT_EQ(m["Message"], QVariant(QString()));
}

// With no lists at all, the combo holds only "None" and selects nothing, yet OK still stores 0 for
// the dangling key 3.
TEST_F(EditorTest, NoListAtAllShowsNoneUnselected) {
    const int s = add({{"NotifyID", 3}});
    open(s);
    EXPECT_EQ(entries(c<QComboBox>("comboNotify")), QStringList{"None"});
    EXPECT_EQ(c<QComboBox>("comboNotify")->currentIndex(), -1);
    click("cmdOkay");
    EXPECT_EQ(stored(s)["NotifyID"].toInt(), 0);
}

// Each row is looked up by its position, so cases must stay in the combo's order. target says
// whether the target and dependency controls show; frames says whether the schedule and notify
// frames show.
TEST_F(EditorTest, TypeSwitch) {
    const struct {
        const char* type;
        const char* label; // after PING's "IP Address:"
        int width;
        bool target, frames;
    } cases[] = {
        {"PING", "IP Address:", 1335, true, true},    {"HTTP", "URL:", 4455, true, true},
        {"SMTP", "IP Host:", 1335, true, true},       {"FILE", "UNC Path:", 4455, true, true},
        {"TEST", "IP Address:", 1335, false, true},   {"UPDATE", "IP Address:", 1335, false, true},
        {"START", "IP Address:", 1335, false, false}, {"TELNET", "IP Host:", 1335, true, true},
        {"SERVICE", "Service:", 4455, true, true},
    };
    // A second system gives the dependency combo an entry other than None to lose.
    const int other = add({{"EntityName", "Other"}});
    const int s = add({{"DependID", other}, {"CheckData", "10.0.0.1"}});
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& k = cases[i];
        SCOPED_TRACE(k.type);
        // The editor is reopened each pass because the OK click below closes it.
        open(s);
        pickType(i);
        EXPECT_EQ(c<QLabel>("lblType")->text(), k.label);
        EXPECT_EQ(box("txtTypeData")->width(), TwipsToPixels(k.width));
        for (const char* w :
             {"lblType", "txtTypeData", "Label6", "comboDependent", "Label9", "txtAutoDisable"})
            EXPECT_EQ(!c<QWidget>(w)->isHidden(), k.target) << w;
        EXPECT_EQ(!c<QWidget>("FrameMonitor")->isHidden(), k.frames);
        EXPECT_EQ(!c<QWidget>("frameNotify")->isHidden(), k.frames);
        EXPECT_FALSE(c<QWidget>("frameInfo")->isHidden());
        EXPECT_EQ(box("txtTypeData")->text(), "10.0.0.1");
        // Types without a target reset the dependency to None; picking PING afterwards shows the
        // reset is not undone.
        EXPECT_EQ(c<QComboBox>("comboDependent")->currentText(), k.target ? "Other" : "None");
        // Another type afterwards keeps what the switch left.
        pickType(0);
        EXPECT_EQ(c<QComboBox>("comboDependent")->currentText(), k.target ? "Other" : "None");
        click("cmdOkay");
        // The cleared dependency reaches the store as 0; kept ones keep the key of Other.
        EXPECT_EQ(stored(s)["DependID"].toInt(), k.target ? other : 0);
        // Put the dependency back for the next type.
        db.g->rsEntity->seek("=", s);
        db.g->rsEntity->edit();
        db.g->rsEntity->setField("DependID", other);
        db.g->rsEntity->update();
    }
}

TEST_F(EditorTest, Validation) {
    const struct {
        int type;
        const char* name;
        const char* target;
        const char* message; // empty: stored
        const char* stored;
    } cases[] = {
        {0, "Gate", "1.2.3.4", "", "1.2.3.4"},
        {0, "Gate", "10.0.0.1", "", "10.0.0.1"},
        {0, "Gate", "1.2.3", "Please specify a valid IP address", ""},
        {0, "Gate", "0.0.0.0", "Please specify a valid IP address", ""},
        {0, "Gate", "host.example.invalid", "Please specify a valid IP address", ""},
        {1, "Web", "http://x", "", "HTTP://x"},
        {1, "Web", "hTtP://Example.invalid/Path", "", "HTTP://Example.invalid/Path"},
        {1, "Web", "HTTP://", "You must specify a valid URL", ""},
        {1, "Web", "www.example.invalid", "You must specify a valid URL (http://)", ""},
        {1, "Web", "www", "You must specify a valid URL", ""},
        {0, "A", "1.2.3", "You must specify a system name", ""},
        {0, "  ", "1.2.3.4", "", "1.2.3.4"},
        {2, "Mail", "", "", ""},
        {3, "File", "", "", ""},
        {7, "Telnet", "", "", ""},
        {8, "Service", "", "", ""},
    };
    const int s = add({{"EntityName", "Before"}, {"CheckData", "before"}});
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + k.target);
        // Clears the recorded boxes so the counts below cover this pass only.
        MsgBox::clearShown();
        // Taken before open, so a refused OK must leave every column as it was, not just the two
        // typed ones.
        const QVariantMap before = stored(s);
        open(s);
        pickType(k.type);
        box("txtName")->setText(k.name);
        box("txtTypeData")->setText(k.target);
        click("cmdOkay");
        if (*k.message) {
            ASSERT_EQ(MsgBox::shown().size(), 1u);
            EXPECT_EQ(MsgBox::shown()[0], ErrorBox(k.message));
            EXPECT_FALSE(closed());
            EXPECT_EQ(stored(s), before);
        } else {
            EXPECT_TRUE(MsgBox::shown().empty());
            EXPECT_TRUE(closed());
            EXPECT_EQ(stored(s)["CheckData"].toString(), k.stored);
            EXPECT_EQ(stored(s)["EntityName"].toString(), k.name);
        }
    }
}

// Sets every editable control, then expects each column to hold the typed value and the columns
// nobody touched to keep their values.
TEST_F(EditorTest, OkStoresTheTypedValues) {
    const int l1 = db.addNotify("One", {});
    const int l2 = db.addNotify("Two", {});
    // Two systems share a name, one added before s and one after; the combo then lists None, Twin
    // (twin1), Twin (twin2), so index 2 can only be twin2.
    const int twin1 = add({{"EntityName", "Twin"}});
    const int s = add({{"EntityName", "Old"}, {"CmdFile", "keep.cmd"}, {"BeenDown", 4}, {"MinutesDown", 7}});
    const int twin2 = add({{"EntityName", "Twin"}});
    Q_UNUSED(twin1);
    Q_UNUSED(l1);
    const QVariantMap before = stored(s);
    open(s);
    // Quotes, a backslash, markup and non-ASCII letters: nine characters that must come back
    // unchanged.
    const QString name = QStringLiteral("Q\"'\\<b>Ü漢");
    box("txtName")->setText(name);
    box("txtName")->end(false);
    // The box holds 50 characters, so only 41 of the 60 typed letters fit after the nine already
    // there.
    QTest::keyClicks(box("txtName"), QString(60, QLatin1Char('x'))); // typed past the maximum
    pickType(3);
    box("txtTypeData")->setText("\\\\server\\share\\file.txt");
    // Minutes are typed while Daily is selected; PeriodTime is still stored as 30, so each
    // schedule field is stored whatever option is chosen.
    c<QRadioButton>("OptionDaily")->click();
    box("txtDaily")->setText("23:15");
    box("txtMinutes")->setText("30");
    c<QRadioButton>("OptionHours")->click();
    box("txtStart")->setText("6");
    box("txtEnd")->setText("22");
    c<QCheckBox>("chkOverride")->setChecked(true);
    c<QComboBox>("comboDependent")->setCurrentIndex(2); // the second "Twin"
    c<QCheckBox>("chkExtended")->setChecked(true);
    box("txtAutoDisable")->setText("9");
    c<QComboBox>("comboNotify")->setCurrentIndex(2);
    box("txtNumericCode")->setText("555");
    box("txtMessage")->setText("%system% <down>");
    click("cmdOkay");
    ASSERT_TRUE(closed());
    EXPECT_TRUE(MsgBox::shown().empty());

    // Starting from before keeps CmdFile, BeenDown, MinutesDown and the other untouched columns in
    // the expectation.
    QVariantMap want = before;
    want["EntityName"] = (name + QString(60, QLatin1Char('x'))).left(50);
    want["CheckType"] = 3;
    want["CheckData"] = "\\\\server\\share\\file.txt";
    want["Hourly"] = false;
    want["Daily"] = true;
    want["Periodically"] = false;
    want["DailyTime"] = "23:15";
    want["PeriodTime"] = 30;
    want["Anytime"] = false;
    want["TheseHours"] = true;
    want["Starting"] = 6;
    want["Ending"] = 22;
    want["NotifyOverride"] = true;
    want["DependID"] = twin2;
    want["ExtendedLog"] = true;
    want["AutoDisableCount"] = 9;
    want["NotifyID"] = l2;
    want["NumericCode"] = "555";
    want["Message"] = "%system% <down>";
    want["IsDisabled"] = false;
    const QVariantMap got = stored(s);
    // Compared as text so a stored integer or boolean matches the literal whatever variant type
    // the database returns.
    for (auto it = want.begin(); it != want.end(); ++it)
        EXPECT_EQ(got[it.key()].toString(), it.value().toString()) << it.key().toStdString();
    // The list window was refilled by the editor's unload.
    EXPECT_EQ(list->grdInfo().TextMatrix(2, 1), want["EntityName"].toString());
}

// Empty text, letters, a lone minus sign or a number too large for its field each give one error
// box; the editor stays open and no column changes, though the name and the extended-log box were
// changed as well.
TEST_F(EditorTest, NumberBoxWithoutANumberKeepsTheRecord) {
    const struct {
        const char* box;
        const char* text;
    } cases[] = {
        {"txtMinutes", ""}, {"txtMinutes", "abc"},  {"txtMinutes", "99999"},     {"txtMinutes", "-"},
        {"txtStart", ""},   {"txtStart", "ab"},     {"txtStart", "-"},           {"txtEnd", ""},
        {"txtEnd", "1x"},   {"txtAutoDisable", ""}, {"txtAutoDisable", "40000"}, {"txtAutoDisable", "five"},
    };
    // PeriodTime 5 gives the minutes box a valid number, so in each pass only the case's box is
    // bad.
    const int s = add({{"EntityName", "Kept"}, {"PeriodTime", 5}});
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.box) + " '" + k.text + "'");
        MsgBox::clearShown();
        const QVariantMap before = stored(s);
        open(s);
        box("txtName")->setText("Changed");
        c<QCheckBox>("chkExtended")->setChecked(true);
        box(k.box)->setText(k.text);
        click("cmdOkay");
        ASSERT_EQ(MsgBox::shown().size(), 1u);
        EXPECT_EQ(MsgBox::shown()[0].title, "Telemond Error");
        EXPECT_FALSE(closed());
        EXPECT_EQ(stored(s), before);
    }
}

// The trigger aborts every update. OK shows one box; clicking chkDisabled raises the second, so
// that click writes to the record on its own, before any OK.
TEST_F(EditorTest, StoreRefusedByTheDatabaseShowsOneBox) {
    const int s = add({{"EntityName", "Kept"}});
    db.g->dbMain->exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON tblEntity BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const QVariantMap before = stored(s);
    open(s);
    box("txtName")->setText("Changed");
    click("cmdOkay");
    c<QCheckBox>("chkDisabled")->click();
    EXPECT_EQ(MsgBox::shown().size(), 2u);
    EXPECT_FALSE(closed());
    EXPECT_EQ(stored(s), before);
    click("cmdCancel");
    EXPECT_TRUE(closed());
}

// Another program moves a file over the open one while the editor is open:
// OK says so in a box and stores nothing, in neither file.
TEST_F(EditorTest, StoreAfterTheFileWasReplacedSaysSoAndStoresNothing) {
    const int s = add({{"EntityName", "Kept"}});
    const QString old = db.dir() + QStringLiteral("/old-file");
    // A hard link keeps the original file reachable after the rename below replaces the name at
    // the path.
    ASSERT_EQ(::link(QFile::encodeName(db.path()).constData(), QFile::encodeName(old).constData()), 0);
    open(s);
    const QString other = db.dir() + QStringLiteral("/other.mdb");
    // A new database renamed over the path stands for another program swapping the file under the
    // open editor.
    Schema::CreateDatabaseFile(other);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(db.path()).constData()), 0);

    box("txtName")->setText("Changed");
    click("cmdOkay");
    ASSERT_EQ(MsgBox::shown().size(), 1u);
    EXPECT_EQ(
        MsgBox::shown()[0],
        ErrorBox(QStringLiteral("Unable to store the system: %1 was replaced by another file: the change "
                                "is not stored; the file at the path is loaded at the next scan")
                     .arg(db.path())));
    EXPECT_FALSE(closed());
    click("cmdCancel");
    CloseDatabase(*db.g); // the old file keeps what was committed to it
    // The file now at the path got nothing from OK.
    EXPECT_TRUE(rows("tblEntity", {"EntityName"}).isEmpty());
    // The original file, reached through the link, still holds the name as it was before the edit.
    auto was = Database::open(old);
    auto rs = was->openTable("tblEntity");
    rs->seek("=", s);
    ASSERT_FALSE(rs->noMatch());
    EXPECT_EQ(rs->field("EntityName"), QVariant(QStringLiteral("Kept")));
}

// Two systems depend on the target and a third depends on one of them, to show only direct
// references are cleared.
TEST_F(EditorTest, DeleteAfterYesClearsReferences) {
    const int target = add({{"EntityName", "Target"}});
    const int d1 = add({{"DependID", target}});
    const int d2 = add({{"DependID", target}});
    const int other = add({{"DependID", d1}});
    // Opened here with a do-nothing callback so the grid's row count can be checked before and
    // after; five rows are a header and four systems.
    list = std::make_unique<ListWindow>(*db.g, ListKind::Entity, [] {});
    list->Form_Load();
    ASSERT_EQ(list->grdInfo().Rows(), 5);

    // No leaves the target and its references in place and the editor open.
    MsgBox::setNextAnswer(MsgBox::No);
    open(target);
    click("cmdDelete");
    ASSERT_EQ(MsgBox::shown().size(), 1u);
    EXPECT_EQ(MsgBox::shown()[0], ConfirmationBox("Are you certain you wish to delete this system?"));
    EXPECT_FALSE(closed());
    EXPECT_FALSE(stored(target).isEmpty());
    EXPECT_EQ(stored(d1)["DependID"].toInt(), target);

    // Yes deletes the target, zeroes both references to it, keeps other's reference to d1, and
    // refills the grid so d1 becomes the first row.
    MsgBox::setNextAnswer(MsgBox::Yes);
    click("cmdDelete");
    EXPECT_TRUE(closed());
    EXPECT_TRUE(stored(target).isEmpty());
    EXPECT_EQ(stored(d1)["DependID"].toInt(), 0);
    EXPECT_EQ(stored(d2)["DependID"].toInt(), 0);
    EXPECT_EQ(stored(other)["DependID"].toInt(), d1);
    EXPECT_EQ(list->grdInfo().Rows(), 4);
    EXPECT_EQ(list->grdInfo().TextMatrix(1, 0), QString::number(d1));
}

// With deletes aborted, the answer Yes still changes nothing: the references to the target stay,
// and the shared cursor stays on the target.
TEST_F(EditorTest, DeleteRefusedByTheDatabaseChangesNothing) {
    const int target = add({{"EntityName", "Target"}});
    const int d1 = add({{"DependID", target}});
    db.g->dbMain->exec(
        "CREATE TRIGGER refuse BEFORE DELETE ON tblEntity BEGIN SELECT RAISE(ABORT, 'refused'); END");
    open(target);
    MsgBox::setNextAnswer(MsgBox::Yes);
    click("cmdDelete");
    EXPECT_EQ(MsgBox::shown().size(), 2u); // the question, then the failure
    EXPECT_FALSE(closed());
    EXPECT_EQ(stored(d1)["DependID"].toInt(), target);
    EXPECT_FALSE(stored(target).isEmpty());
    EXPECT_EQ(db.g->rsEntity->field("EntityID").toInt(), target);
}

// Checking and unchecking the box leaves it as loaded, but the reset of BeenDown stays after
// Cancel, while IsDisabled, written only by OK, stays false.
TEST_F(EditorTest, DisableScanResetSurvivesCancel) {
    const int s = add({{"BeenDown", 3}, {"IsDisabled", false}});
    open(s);
    c<QCheckBox>("chkDisabled")->click();
    c<QCheckBox>("chkDisabled")->click();
    click("cmdCancel");
    EXPECT_TRUE(closed());
    EXPECT_EQ(stored(s)["BeenDown"].toInt(), 0);
    EXPECT_FALSE(stored(s)["IsDisabled"].toBool());

    // Loading a disabled system resets nothing.
    db.g->rsEntity->seek("=", s);
    db.g->rsEntity->edit();
    db.g->rsEntity->setField("BeenDown", 2);
    db.g->rsEntity->setField("IsDisabled", true);
    db.g->rsEntity->update();
    open(s);
    EXPECT_TRUE(c<QCheckBox>("chkDisabled")->isChecked());
    // Shown first so close goes the way the window's own close button does.
    e->show();
    e->close(); // the title-bar button
    EXPECT_TRUE(closed());
    EXPECT_EQ(stored(s)["BeenDown"].toInt(), 2);
}

// The hourly work of the main timer walks rsEntity while the editor is open;
// the editor's store still goes to its own system.
TEST_F(EditorTest, HourlyTickDoesNotMoveTheEditedRecord) {
    GlobalVars& g = *db.g;
    // Points logs and the HTML pages into the test folder so the hourly work has somewhere to
    // write.
    g.settings.FirstRun = false;
    g.settings.LogPath = db.dir() + "/";
    g.settings.HTMLEnabled = true;
    g.settings.HTMLStatus = db.dir() + "/status.html";
    g.settings.HTMLLog = db.dir() + "/log.html";
    QList<int> keys;
    for (int i = 0; i < 5; ++i)
        keys << add(
            {{"EntityName", QStringLiteral("S%1").arg(i)}, {"ExtendedLog", true}, {"MinutesDown", 6}});
    FakeMainView view;
    ScanEngine engine(g, view);
    engine.hooks().HTMLStatusUpdate = [&g] { HTMLStatusUpdate(g); };
    engine.hooks().UpdateExtendedLogs = [&g] { UpdateExtendedLogs(g); };
    g.SetProcess(ActivityState::Idle);
    // The clock sits one second before the hour and the last updates at its start; moving two
    // seconds on makes the next tick due for the hourly work.
    db.clock.set(At(2026, 3, 1, 9, 59, 59));
    g.LastHTMLUpdate = At(2026, 3, 1, 9, 0, 0);
    g.LastExtendedLog = At(2026, 3, 1, 9, 0, 0);

    open(keys[2]);
    box("txtName")->setText("Edited");
    db.clock.set(At(2026, 3, 1, 10, 0, 1));
    engine.sysTimer_Timer();
    EXPECT_EQ(g.LastHTMLUpdate, At(2026, 3, 1, 10, 0, 1)); // the hourly work ran
    // The per-system log proves the walk reached records other than the edited one.
    EXPECT_TRUE(QFile::exists(db.dir() + "/S0.log"));
    EXPECT_EQ(g.rsEntity->field("EntityID").toInt(), keys[2]);
    c<QCheckBox>("chkDisabled")->click();
    click("cmdOkay");
    ASSERT_TRUE(closed());
    for (int i = 0; i < 5; ++i) {
        const QVariantMap m = stored(keys[i]);
        EXPECT_EQ(m["EntityName"].toString(), i == 2 ? "Edited" : QStringLiteral("S%1").arg(i));
        EXPECT_EQ(m["IsDisabled"].toBool(), i == 2);
        EXPECT_EQ(m["MinutesDown"].toInt(), 0) << i; // the hourly restart is not undone by OK
    }
}

// Real keys, as the operator presses them: a focused button takes Enter; OK
// takes it from any other control.
TEST_F(EditorTest, EnterPressesTheFocusedButton) {
    // A focused button takes Enter; any other control passes it to OK. cmdDelete is tried with
    // both answers to its question.
    const struct {
        const char* focus;
        bool answerYes; // to the delete question, when one is asked
        bool stored, deleted, closed;
    } cases[] = {
        {"txtName", false, true, false, true},    {"cmdOkay", false, true, false, true},
        {"cmdCancel", false, false, false, true}, {"cmdDelete", false, false, false, false},
        {"cmdDelete", true, false, true, true},   {"txtMessage", false, true, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.focus) + (k.answerYes ? " Yes" : ""));
        MsgBox::clearShown();
        // A fresh system each pass, since one pass deletes its record.
        const int s = add({{"EntityName", "Before"}, {"CheckData", "10.0.0.1"}});
        open(s);
        // Real key presses need the window shown and active.
        showActive();
        ASSERT_TRUE(changeNameAndEnterOn(k.focus, k.answerYes));
        EXPECT_EQ(closed(), k.closed);
        EXPECT_EQ(stored(s).isEmpty(), k.deleted);
        if (!k.deleted) {
            EXPECT_EQ(stored(s)["EntityName"].toString(), QString(k.stored ? "Changed" : "Before"));
        }
        // Only Enter on cmdDelete asks a question; every other case must show no box.
        const bool asked = k.focus == std::string("cmdDelete");
        ASSERT_EQ(MsgBox::shown().size(), asked ? 1u : 0u);
        if (asked) {
            EXPECT_EQ(MsgBox::shown()[0].title, "Telemond Confirmation");
        }
        // Leaves no editor open for the next pass.
        if (!closed()) e->close();
    }
}

// Tab enters each option group at its selected button and leaves the others
// to the arrow keys.
TEST_F(EditorTest, TabEntersEachGroupAtItsSelectedButton) {
    // Only the selected button of a group is a stop. With the chain order from FormDesign
    // (OptionHourly, OptionDaily, txtDaily, OptionPeriodically, txtMinutes), selecting
    // Periodically puts txtDaily before it.
    const struct {
        const char* schedule;
        const char* hours;
        QStringList monitor; // the stops inside "Monitor When:"
        const char* notify;  // the stop of the hours group
    } cases[] = {
        {"Hourly", "Anytime", {"OptionHourly", "txtDaily", "txtMinutes"}, "OptionAnytime"},
        {"Daily", "TheseHours", {"OptionDaily", "txtDaily", "txtMinutes"}, "OptionHours"},
        {"Periodically", "Anytime", {"txtDaily", "OptionPeriodically", "txtMinutes"}, "OptionAnytime"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.schedule) + " " + k.hours);
        // Every flag is cleared first so exactly one button of each group is selected.
        QVariantMap fields{{"CheckData", "10.0.0.1"}};
        for (const char* f : {"Hourly", "Daily", "Periodically", "Anytime", "TheseHours"})
            fields[f] = false;
        fields[k.schedule] = true;
        fields[k.hours] = true;
        open(add(fields));
        showActive();
        // Tab starts from txtName, so want begins with comboType and wraps round to end on
        // txtName.
        box("txtName")->setFocus();
        const QStringList want =
            QStringList{"comboType", "txtTypeData"} + k.monitor +
            QStringList{k.notify,      "chkOverride",    "txtStart",    "txtEnd",     "comboDependent",
                        "chkDisabled", "txtAutoDisable", "cmdOkay",     "cmdCancel",  "cmdDelete",
                        "chkExtended", "txtNumericCode", "comboNotify", "txtMessage", "txtName"};
        QStringList seen;
        // Two rounds show the wrap from txtMessage to txtName keeps the same order.
        for (int round = 0; round < 2; ++round) // the second round goes the same way
            for (qsizetype i = 0; i < want.size(); ++i) {
                press(Qt::Key_Tab);
                seen << focusName();
            }
        EXPECT_EQ(seen, want + want);
        e->close();
    }

    // An arrow key moves to the next button of the group and selects it;
    // Tab then enters the group there.
    open(add({{"CheckData", "10.0.0.1"}}));
    showActive();
    ASSERT_TRUE(tabTo("OptionPeriodically"));
    // Up moves to the previous button and selects it, so Periodically loses its check.
    press(Qt::Key_Up);
    EXPECT_EQ(focusName(), "OptionDaily");
    EXPECT_TRUE(c<QRadioButton>("OptionDaily")->isChecked());
    EXPECT_FALSE(c<QRadioButton>("OptionPeriodically")->isChecked());
    box("txtName")->setFocus();
    // Three Tabs from txtName pass comboType and txtTypeData, then enter the group at the newly
    // selected OptionDaily.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "OptionDaily");
    e->close();
}

// What the check type hides is neither checked nor changed: a START system
// whose minutes are Null is stored, and its minutes stay Null.
TEST_F(EditorTest, HiddenNumberBoxesAreNotChecked) {
    // Types 6, 4 and 5 hide the cases' boxes, as in TypeSwitch. The field is stored as Null; when
    // typed is set, PING is picked to show the box, bad text goes in, and the case's type hides
    // the box again.
    const struct {
        int type;
        const char* field;
        const char* box;
        const char* typed; // into the box before the type hides it; null: as loaded
    } cases[] = {
        {6, "PeriodTime", "txtMinutes", nullptr},
        {6, "Starting", "txtStart", nullptr},
        {6, "Ending", "txtEnd", "x"},
        {4, "AutoDisableCount", "txtAutoDisable", nullptr},
        {5, "AutoDisableCount", "txtAutoDisable", "-"},
        {6, "AutoDisableCount", "txtAutoDisable", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.box) + " " + std::to_string(k.type));
        MsgBox::clearShown();
        const int s = add({{"EntityName", "Kept"}, {"CheckType", k.type}, {k.field, QVariant()}});
        open(s);
        showActive();
        if (k.typed) {
            pickType(0);
            box(k.box)->setText(k.typed);
            pickType(k.type);
        }
        // Checked against the editor, not the screen, so the box counts as hidden only because the
        // type hides it.
        EXPECT_FALSE(box(k.box)->isVisibleTo(e.get()));
        box("txtName")->setText("Stored");
        click("cmdOkay");
        EXPECT_TRUE(MsgBox::shown().empty());
        EXPECT_TRUE(closed());
        // A refused number would move focus to its box; focus elsewhere shows the hidden box was
        // never checked.
        EXPECT_NE(QApplication::focusWidget(), box(k.box));
        const QVariantMap m = stored(s);
        EXPECT_EQ(m["EntityName"].toString(), "Stored");
        EXPECT_TRUE(m[k.field].isNull());
    }

    // A box the type shows is still checked.
    const int s = add(
        {{"EntityName", "Kept"}, {"CheckType", 0}, {"CheckData", "10.0.0.1"}, {"PeriodTime", QVariant()}});
    open(s);
    click("cmdOkay");
    EXPECT_EQ(MsgBox::shown().size(), 1u);
    EXPECT_FALSE(closed());
}

TEST_F(EditorTest, FramesHoldTheirControlsBelowTheirCaptions) {
    // Checks the frame layout through the shared helper with a record whose target is valid.
    open(add({{"CheckData", "10.0.0.1"}}));
    ExpectControlsInsideFrames(*e, 3);
}

} // namespace
