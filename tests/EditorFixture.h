#pragma once

#include "TestSupport.h"

#include "editors/ListWindow.h"
#include "platform/MsgBox.h"
#include "store/Database.h"
#include "store/GlobalVars.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// An editor opened over its list window, as a double-click opens it.
template <class Editor> struct EditorFixture : ::testing::Test {
    TempDb db;
    std::unique_ptr<ListWindow> list;
    std::unique_ptr<Editor> e;
    std::unique_ptr<QSignalSpy> finished;

    void SetUp() override {
        MsgBox::clearShown();
        ASSERT_TRUE(db.open());
    }
    Editor& open(ListKind kind, TableCursor& rs, int key) {
        e.reset();
        list = std::make_unique<ListWindow>(*db.g, kind, [] {});
        list->Form_Load();
        rs.seek("=", key);
        e = std::make_unique<Editor>(*db.g, *list);
        finished = std::make_unique<QSignalSpy>(e.get(), &QDialog::finished);
        e->Form_Load();
        return *e;
    }
    template <class T> T* c(const char* name) {
        T* w = e->template findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* box(const char* name) { return c<QLineEdit>(name); }
    void click(const char* name) { c<QPushButton>(name)->click(); }
    // Shows the editor as the active window, as its modal opening does, so
    // that key presses reach the control with the focus.
    void showActive() { ASSERT_TRUE(ShowActive(e.get())); }
    QString focusName() const { return FocusName(); }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { PressKey(key, mods); }
    // Presses Tab until the named control has the focus; false when a round
    // of the dialog never reaches it.
    bool tabTo(const char* name) {
        for (int i = 0; i < 64; ++i) {
            if (focusName() == QLatin1String(name)) return true;
            press(Qt::Key_Tab);
        }
        return false;
    }
    // The name box changed to "Changed", Tab pressed until `focus` has the
    // focus, the question of a Delete answered `yes` beforehand, and Enter
    // pressed there. False when Tab never reaches `focus`.
    bool changeNameAndEnterOn(const char* focus, bool yes) {
        box("txtName")->setFocus();
        box("txtName")->setText(QStringLiteral("Changed"));
        if (!tabTo(focus)) return false;
        if (QLatin1String(focus) == QLatin1String("cmdDelete"))
            MsgBox::setNextAnswer(yes ? MsgBox::Yes : MsgBox::No);
        press(Qt::Key_Return);
        return true;
    }
    bool closed() const { return finished->count() > 0; }
    // Rows of a table read through a connection of its own.
    QList<QVariantMap> rows(const char* table, const QStringList& fields) {
        auto other = Database::open(db.path());
        auto rs = other->openTable(QString::fromLatin1(table));
        QList<QVariantMap> out;
        if (rs->recordCount() == 0) return out;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            QVariantMap m;
            for (const QString& f : fields)
                m[f] = rs->field(f);
            out << m;
        }
        return out;
    }
    QVariantMap row(const char* table, const char* keyField, int key, const QStringList& fields) {
        for (const QVariantMap& m : rows(table, fields))
            if (m.value(QString::fromLatin1(keyField)).toInt() == key) return m;
        return {};
    }
    // Membership rows as (NotifyID, PersonID) pairs, in their order.
    QList<QPair<int, int>> members() {
        QList<QPair<int, int>> out;
        for (const QVariantMap& m : rows("tblNotifyMap", {"NotifyID", "PersonID"}))
            out << qMakePair(m["NotifyID"].toInt(), m["PersonID"].toInt());
        return out;
    }
};
