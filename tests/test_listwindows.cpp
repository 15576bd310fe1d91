#include "TestSupport.h"

#include "editors/EditorWindows.h"
#include "editors/ListWindow.h"
#include "mainwin/frmMain.h"
#include "platform/MsgBox.h"
#include "platform/SettingsStore.h"
#include "platform/Twips.h"
#include "platform/qt/TableGrid.h"
#include "store/Database.h"
#include "store/GlobalVars.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Stands in for an editor: notes the record it was opened on, then does what
// the test asks from inside the modal display.
class ScriptEditor final : public RecordEditor {
public:
    using Action = std::function<void(ScriptEditor&)>;
    ScriptEditor(GlobalVars& g, ListWindow& list, TableCursor& rs, Action act)
        : RecordEditor(g, list), m_rs(rs), m_act(std::move(act)) {}
    void Form_Load() override {
        key = m_rs.field(0).toInt();
        QTimer::singleShot(0, this, [this] { m_act(*this); });
    }
    void deleteRecord() {
        m_rs.deleteRecord();
        listWindow().DeleteRecord();
        accept();
    }
    int key = 0;

private:
    TableCursor& m_rs;
    Action m_act;
};

struct ListWindowTest : ::testing::Test {
    TempDb db;
    std::unique_ptr<ListWindow> w;
    int unloads = 0;
    QList<int> opened; // keys the editor was opened on
    ScriptEditor::Action next = [](ScriptEditor& e) { e.accept(); };

    void SetUp() override {
        MsgBox::clearShown();
        ASSERT_TRUE(db.open());
    }
    ListWindow& make(ListKind kind) {
        w = std::make_unique<ListWindow>(*db.g, kind, [this] { ++unloads; });
        TableCursor& rs = *(db.g.get()->*ListInstanceOf(kind).cursor);
        w->setEditor([this, &rs](GlobalVars& g, ListWindow& l) {
            return new ScriptEditor(g, l, rs, [this](ScriptEditor& e) {
                opened << e.key;
                next(e);
            });
        });
        return *w;
    }
    TableGrid& grid() { return w->grdInfo(); }
    QStringList row(int r) {
        QStringList out;
        for (int c = 0; c < grid().Cols(); ++c)
            out << grid().TextMatrix(r, c);
        return out;
    }
    void click(const char* name) { w->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
    void doubleClick(int r) { emit grid().cellDoubleClicked(r - 1, 1); }
    // The selected row as the grid keeps it.
    void expectSelected(int r) {
        EXPECT_EQ(grid().Row(), r);
        EXPECT_EQ(grid().RowSel(), r);
        EXPECT_EQ(grid().ColSel(), grid().Cols() - 1);
        EXPECT_EQ(w->CurrentRow(), r);
    }
    // Shown as the active window, as its modal opening shows it, so that key
    // presses reach the control with the focus.
    void showActive() { ASSERT_TRUE(ShowActive(w.get())); }
    QString focusName() const { return FocusName(); }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { PressKey(key, mods); }
    int addSystems(int n) {
        int last = 0;
        for (int i = 1; i <= n; ++i)
            last = db.addEntity({{"EntityName", QStringLiteral("S%1").arg(i)}});
        return last;
    }
};

TEST_F(ListWindowTest, FormAndHeaders) {
    const struct {
        ListKind kind;
        const char* name;
        const char* caption;
        const char* heading;
        const char* add;
        QStringList headers;
        QList<int> widths;
    } cases[] = {
        {ListKind::Entity,
         "frmListEntity",
         "Telemond System Database",
         "CURRENT SYSTEM DATABASE",
         "&Add System",
         {"ID", "Description", "Type", "Time", "Notify"},
         {710, 2340, 1010, 1010, 1210}},
        {ListKind::Personnel,
         "frmPersonnelList",
         "Telemond Personnel Database",
         "CURRENT PERSONNEL DATABASE",
         "&Add Person",
         {"ID", "Name", "E-Mail", "Alpha", "Numeric"},
         {710, 2340, 1010, 1010, 1210}},
        {ListKind::Notify,
         "frmNotifyList",
         "Telemond Notification Database",
         "CURRENT NOTIFICATION DATABASE",
         "&Add",
         {"ID", "Name", "Entries"},
         {930, 4340, 1010}},
    };
    for (const auto& c : cases) {
        make(c.kind).Form_Load();
        EXPECT_EQ(w->objectName(), c.name);
        const ListInstance& inst = ListInstanceOf(c.kind);
        EXPECT_EQ(w->size(), QSize(TwipsToPixels(inst.clientWidth), TwipsToPixels(inst.clientHeight)));
        EXPECT_EQ(grid().geometry(), QRect(TwipsToPixels(120), TwipsToPixels(480), TwipsToPixels(6495),
                                           TwipsToPixels(inst.gridHeight)));
        EXPECT_EQ(w->windowTitle(), c.caption);
        EXPECT_EQ(w->findChild<QLabel*>("Label2")->text(), c.heading);
        EXPECT_EQ(w->findChild<QPushButton*>("cmdNew")->text(), c.add);
        EXPECT_EQ(w->findChild<QPushButton*>("cmdExit")->text(), "&OK");
        EXPECT_EQ(w->findChild<QLabel*>("Label3")->text(), "WARNING: Monitoring has been paused.");
        EXPECT_EQ(row(0), c.headers);
        for (int col = 0; col < c.widths.size(); ++col) {
            EXPECT_NEAR(grid().ColWidth(col), c.widths[col], 8) << c.name << col;
            EXPECT_EQ(grid().ColAlignment(col), col == 1 ? Grid::AlignLeftTop : Grid::AlignCenter);
        }
        // Empty table: one empty data row, selected.
        EXPECT_EQ(grid().Rows(), 2);
        EXPECT_EQ(row(1).join(""), "");
        expectSelected(1);
        EXPECT_EQ(w->RowCount(), 0);
    }
}

// The windows have no default button: Enter in the grid presses nothing, and
// Enter on a button presses that button. Tab leaves the grid for the buttons;
// the arrow keys move within it.
TEST_F(ListWindowTest, EnterPressesOnlyTheFocusedButtonAndTabLeavesTheGrid) {
    addSystems(2);
    db.addPerson({});
    db.addPerson({});
    db.addNotify("A", {});
    db.addNotify("B", {});
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* focus;
    } moves[] = {
        {Qt::Key_Tab, Qt::NoModifier, "cmdNew"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "cmdExit"},
        {Qt::Key_Tab, Qt::ControlModifier, "cmdNew"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "cmdExit"},
        {Qt::Key_Down, Qt::NoModifier, "grdInfo"},
    };
    for (ListKind kind : {ListKind::Entity, ListKind::Personnel, ListKind::Notify}) {
        SCOPED_TRACE(ListInstanceOf(kind).objectName);
        make(kind).Form_Load();
        TableCursor& rs = *(db.g.get()->*ListInstanceOf(kind).cursor);
        const qint64 records = rs.recordCount();
        showActive();
        ASSERT_EQ(focusName(), "grdInfo");
        press(Qt::Key_Return);
        press(Qt::Key_Enter);
        EXPECT_EQ(rs.recordCount(), records);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(unloads, 0);

        for (const auto& m : moves) {
            grid().setFocus();
            grid().setCurrentCell(0, 0);
            press(m.key, m.mods);
            EXPECT_EQ(focusName(), QString::fromLatin1(m.focus)) << m.key;
        }
        EXPECT_EQ(grid().currentRow(), 1); // Down moved to the second record

        // Enter on the focused Add adds; back in the grid Enter adds no more.
        grid().setFocus();
        press(Qt::Key_Tab);
        press(Qt::Key_Return);
        EXPECT_EQ(opened.size(), 1);
        showActive(); // the editor has closed: the list window is active again
        grid().setFocus();
        press(Qt::Key_Return);
        EXPECT_EQ(opened.size(), 1);
        EXPECT_EQ(rs.recordCount(), records + 1);

        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        press(Qt::Key_Return);
        EXPECT_EQ(unloads, 1);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(opened.size(), 1);
        unloads = 0;
        opened.clear();
    }
}

TEST_F(ListWindowTest, AddOnEmptyTableFillsRowOne) {
    make(ListKind::Entity).Form_Load();
    db.clock.set(At(2026, 5, 4, 10, 20, 30));
    click("cmdNew");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(grid().Rows(), 2);
    EXPECT_EQ(row(1), (QStringList{QString::number(opened[0]), "New", "PING", "Minutes", "Anytime"}));
    expectSelected(1);

    // The new-record values, with the clock's time.
    TableCursor& rs = *db.g->rsEntity;
    rs.seek("=", opened[0]);
    const QVariantMap expected{
        {"EntityName", "New"},
        {"CheckType", 0},
        {"CheckData", ""},
        {"Hourly", false},
        {"Daily", false},
        {"DailyTime", "0:00"},
        {"Periodically", true},
        {"PeriodTime", 5},
        {"Anytime", true},
        {"TheseHours", false},
        {"Starting", 0},
        {"Ending", 24},
        {"DependID", 0},
        {"NotifyID", 0},
        {"LastState", "?"},
        {"CurrentState", "?"},
        {"IsDisabled", false},
        {"AutoDisableCount", 0},
        {"BeenDown", 0},
        {"NumericCode", ""},
        {"NotifyOverride", false},
        {"MinutesDown", 0},
        {"ExtendedLog", false},
        {"CmdFile", QVariant()},
        {"Message", "%system% - state changed to %state%"},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(rs.field(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    for (const char* f : {"LastCheck", "NextCheck", "LastTimeDown"})
        EXPECT_EQ(rs.field(f).toDateTime(), At(2026, 5, 4, 10, 20, 30)) << f;
}

TEST_F(ListWindowTest, AddWithRecordsThenOkCancelOrDelete) {
    const int n = 3;
    addSystems(n);
    for (const char* how : {"ok", "cancel", "delete"}) {
        SCOPED_TRACE(how);
        make(ListKind::Entity).Form_Load();
        const int before = int(db.g->rsEntity->recordCount());
        next = [how](ScriptEditor& e) {
            if (QString(how) == "delete")
                e.deleteRecord();
            else if (QString(how) == "ok")
                e.accept();
            else
                e.reject();
        };
        click("cmdNew");
        if (QString(how) == "delete") {
            EXPECT_EQ(grid().Rows(), before + 1);
            expectSelected(before);
        } else {
            EXPECT_EQ(grid().Rows(), before + 2);
            EXPECT_EQ(row(before + 1)[1], "New");
            expectSelected(before + 1);
        }
    }
}

TEST_F(ListWindowTest, DoubleClickOpensTheRowAndReselectsIt) {
    const int n = 4;
    addSystems(n);
    make(ListKind::Entity).Form_Load();
    doubleClick(3);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], grid().TextMatrix(3, 0).toInt());
    expectSelected(3);
}

TEST_F(ListWindowTest, DeleteThroughTheEditorSelectsTheRowAbove) {
    const struct {
        int records, row, rowsAfter, selected;
    } cases[] = {
        {4, 3, 4, 2},
        {4, 4, 4, 3},
        {4, 1, 4, 1}, // the header would be next: row 1 stays selected
        {1, 1, 2, 1}, // the only record: one empty row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        while (db.g->rsEntity->recordCount() > 0) {
            db.g->rsEntity->moveFirst();
            db.g->rsEntity->deleteRecord();
        }
        addSystems(c.records);
        make(ListKind::Entity).Form_Load();
        next = [](ScriptEditor& e) { e.deleteRecord(); };
        doubleClick(c.row);
        EXPECT_EQ(grid().Rows(), c.rowsAfter);
        expectSelected(c.selected);
        if (c.records == 1) {
            EXPECT_EQ(row(1).join(""), "");
        }
    }
}

// The keys go on from the row the window selected after its fill, after an
// edit, Add or a delete through the editor; Home and End go to the first and
// the last row without scrolling sideways. The editor is opened by a
// double-click of the mouse. More rows than the grid shows.
TEST_F(ListWindowTest, KeysGoOnFromTheSelectedRow) {
    const int n = 9;
    enum Step { Fill, Edit, Add, Delete };
    const struct {
        const char* what;
        Step step;
        int row; // the row double-clicked
        Qt::Key key;
        int selected, after; // the row selected after the step, and after the key
    } cases[] = {
        {"fill, Down", Fill, 0, Qt::Key_Down, 1, 2},   {"edit, Down", Edit, 3, Qt::Key_Down, 3, 4},
        {"edit, Up", Edit, 3, Qt::Key_Up, 3, 2},       {"Add, Up", Add, 0, Qt::Key_Up, n + 1, n},
        {"Add, Home", Add, 0, Qt::Key_Home, n + 1, 1}, {"delete, Down", Delete, 4, Qt::Key_Down, 3, 4},
        {"delete, Up", Delete, 4, Qt::Key_Up, 3, 2},   {"edit, Home", Edit, 4, Qt::Key_Home, 4, 1},
        {"edit, End", Edit, 2, Qt::Key_End, 2, n},     {"fill, End", Fill, 0, Qt::Key_End, 1, n},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TableCursor& rs = *db.g->rsEntity;
        while (rs.recordCount() > 0) {
            rs.moveFirst();
            rs.deleteRecord();
        }
        addSystems(n);
        make(ListKind::Entity).Form_Load();
        showActive();
        next = [&c](ScriptEditor& e) {
            if (c.step == Delete)
                e.deleteRecord();
            else
                e.accept();
        };
        if (c.step == Add) click("cmdNew");
        if (c.step == Edit || c.step == Delete) {
            const QRect cell = grid().visualRect(grid().model()->index(c.row - 1, 1));
            // As the mouse does it: a click, then the second press as a double-click.
            QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, cell.center());
            ASSERT_EQ(opened.size(), 1);
        }
        expectSelected(c.selected);
        showActive(); // an editor has closed: the list window is active again
        grid().setFocus();
        press(c.key);
        EXPECT_EQ(grid().currentRow(), c.after - 1);
        ASSERT_EQ(grid().selectedRanges().size(), 1);
        EXPECT_EQ(grid().selectedRanges().first().topRow(), c.after - 1);
        EXPECT_EQ(grid().selectedRanges().first().bottomRow(), c.after - 1);
        EXPECT_EQ(grid().RowSel(), c.after);
        EXPECT_TRUE(grid().RowIsVisible(c.after));
        EXPECT_EQ(grid().horizontalScrollBar()->value(), 0);
        opened.clear();
    }
}

TEST_F(ListWindowTest, EmptyRowAndWideKeysOpenNothing) {
    make(ListKind::Entity).Form_Load();
    doubleClick(1); // the empty row
    grid().setRow(1);
    grid().setCol(0);
    grid().setText("40000"); // does not fit 16 bits
    doubleClick(1);
    grid().setText("999"); // no such record
    doubleClick(1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(MsgBox::shown().empty());
}

TEST_F(ListWindowTest, SystemCells) {
    const struct {
        QVariantMap fields;
        QString time, notify;
    } cases[] = {
        {{{"IsDisabled", true}, {"Hourly", true}, {"TheseHours", true}}, "Disabled", ""},
        {{{"Periodically", true}, {"Anytime", false}, {"TheseHours", true}, {"Starting", 8}, {"Ending", 17}},
         "Minutes",
         "During:8-17"},
        {{{"Periodically", false}, {"Daily", true}, {"Anytime", true}}, "Daily", "Anytime"},
        {{{"Periodically", false}, {"Hourly", true}}, "Hourly", "Anytime"},
        {{{"Periodically", false}, {"Anytime", false}}, "", ""},      // no flag of either group
        {{{"CheckType", 8}, {"Hourly", true}}, "Minutes", "Anytime"}, // later flags replace earlier
    };
    for (const auto& c : cases)
        db.addEntity(c.fields);
    make(ListKind::Entity).Form_Load();
    ASSERT_EQ(grid().Rows(), int(std::size(cases)) + 1);
    EXPECT_EQ(w->RowCount(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(row(i + 1)[3], cases[i].time) << i;
        EXPECT_EQ(row(i + 1)[4], cases[i].notify) << i;
    }
    EXPECT_EQ(row(6)[2], "SERVICE");
}

TEST_F(ListWindowTest, PersonAndListCells) {
    const int id = db.addPerson({{"PersonName", "Ann \"<\\\" Ü"},
                                 {"EMail", "ann@example.invalid"},
                                 {"AlphaService", ""},
                                 {"NumericService", QVariant()}});
    make(ListKind::Personnel).Form_Load();
    EXPECT_EQ(row(1), (QStringList{QString::number(id), "Ann \"<\\\" Ü", "Yes", "No", "No"}));

    const int list = db.addNotify("Ops", {id});
    make(ListKind::Notify).Form_Load();
    EXPECT_EQ(row(1), (QStringList{QString::number(list), "Ops", "1"}));
    click("cmdNew");
    EXPECT_EQ(row(2), (QStringList{QString::number(list + 1), "New", "0"}));
}

// A window without an editor only lists: a double-click opens nothing and
// Add adds nothing (a record could be neither edited nor deleted).
TEST_F(ListWindowTest, WindowsWithoutEditorOnlyList) {
    db.addPerson({});
    db.addNotify("Ops", {});
    for (ListKind kind : {ListKind::Personnel, ListKind::Notify}) {
        w = std::make_unique<ListWindow>(*db.g, kind, [] {});
        w->setEditor({});
        w->Form_Load();
        doubleClick(1);
        click("cmdNew");
        EXPECT_EQ(grid().Rows(), 2);
        EXPECT_EQ(w->CurrentRow(), 1);
    }
    EXPECT_EQ(db.g->rsPersons->recordCount(), 1);
    EXPECT_EQ(db.g->rsNotify->recordCount(), 1);
}

TEST_F(ListWindowTest, RefillScrollsToCurrentRow) {
    addSystems(80);
    make(ListKind::Entity).show();
    w->Form_Load();
    QCoreApplication::processEvents();
    ASSERT_FALSE(grid().RowIsVisible(70));
    grid().setTopRow(60);
    QCoreApplication::processEvents();
    doubleClick(70);
    grid().setTopRow(1);
    QCoreApplication::processEvents();
    w->EditClose();
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid().RowIsVisible(70));
    expectSelected(70);
}

TEST_F(ListWindowTest, UnloadCallsBackOnceEveryWayOfClosing) {
    for (const char* how : {"ok", "escape"}) {
        make(ListKind::Notify);
        QTimer::singleShot(0, w.get(), [this, how] {
            if (QString(how) == "ok")
                click("cmdExit");
            else
                w->reject();
        });
        w->Show();
        EXPECT_EQ(unloads, 1) << how;
        unloads = 0;
    }
}

TEST_F(ListWindowTest, AddRefusedByTheDatabaseShowsOneBox) {
    addSystems(2);
    db.g->dbMain->exec("INSERT INTO tblEntity (EntityID, EntityName) VALUES (32767, 'Top')");
    make(ListKind::Entity).Form_Load();
    ASSERT_EQ(grid().Rows(), 4);
    click("cmdNew");
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(MsgBox::shown().size(), 1u);
    EXPECT_EQ(MsgBox::shown().front().title, "Telemond Error");
    EXPECT_EQ(db.g->rsEntity->recordCount(), 3);
    EXPECT_EQ(grid().Rows(), 4);
    // The highest key still opens.
    doubleClick(3);
    EXPECT_EQ(opened, QList<int>{32767});
}

// The Tools menu shows the list window and resumes monitoring when it closes.
TEST_F(ListWindowTest, ToolsMenuOpensTheWindowAndResumes) {
    QTemporaryDir dir;
    IniSettingsStore store(dir.filePath("user.ini"));
    store.SaveSetting("Telemond", "Settings", "DatabaseName", db.path());
    db.g->DBOpen = false;
    db.g->rsEntity.reset();
    frmMain main(*db.g, store);
    EditorWindows editors(*db.g, main);
    main.Load();
    ASSERT_TRUE(db.g->DBOpen);
    const struct {
        const char* item;
        const char* window;
    } cases[] = {{"itemModifyEntity", "frmListEntity"},
                 {"itemModifyPersonnel", "frmPersonnelList"},
                 {"itemModifyNotification", "frmNotifyList"}};
    for (const auto& c : cases) {
        qint16 stateInside = -1;
        QString shown;
        QTimer::singleShot(0, &main, [&] {
            auto* list = qobject_cast<ListWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(list, nullptr);
            shown = list->objectName();
            stateInside = db.g->ProcessState();
            list->template findChild<QPushButton*>("cmdExit")->click();
        });
        main.findChild<QAction*>(c.item)->trigger();
        EXPECT_EQ(shown, c.window);
        EXPECT_EQ(stateInside, ActivityState::Idle);
        EXPECT_EQ(db.g->ProcessState(), ActivityState::Scan);
    }
}

} // namespace
