/*
 * Tests the personnel editor and the notification-list editor through an EditorFixture that opens
 * each editor on a record of a test database, drives its controls, and reads the table rows back
 * for comparison. PersonTest and NotifyTest each bind the fixture's open to a list kind and the
 * table cursor that editor works on, and bind stored() to a row fetch by key. MsgBox records every
 * box it shows and answers questions with whatever answer was set before the click, so tests clear
 * it or set the next answer first. Refused writes are produced by SQL triggers that raise ABORT,
 * and the tests check what the editors leave behind.
 */
#include "EditorFixture.h"
#include "FakeMainView.h"
#include "FrameChecks.h"
#include "TestSupport.h"

#include "editors/ListWindow.h"
#include "editors/frmNotify.h"
#include "editors/frmPerson.h"
#include "engine/ScanEngine.h"
#include "mainwin/StatusGrid.h"
#include "platform/MsgBox.h"
#include "platform/Twips.h"
#include "platform/qt/TableGrid.h"
#include "store/Database.h"
#include "store/GlobalVars.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Columns that stored() reads back for a person; comparing two such maps detects a change to any
// of these fields.
const QStringList kPersonFields{"PersonID", "PersonName",     "EMail",      "AlphaService",
                                "AlphaPIN", "NumericService", "NumericPIN", "StartHour",
                                "EndHour",  "Enabled",        "SMSAddress", "SMSType"};

struct PersonTest : EditorFixture<frmPerson> {
    // Opens the editor the way the personnel list would, on the shared person cursor positioned at
    // the key, and returns the editor.
    frmPerson& open(int key) { return EditorFixture::open(ListKind::Personnel, *db.g->rsPersons, key); }
    // Yields an empty map when no row has the key, which is how the delete tests see that a person
    // is gone.
    QVariantMap stored(int key) { return row("tblPersons", "PersonID", key, kPersonFields); }
};

TEST_F(PersonTest, FormDesign) {
    open(db.addPerson({}));
    // Layout is given in twips and converted, so the expected size follows the same conversion as
    // the form.
    EXPECT_EQ(e->size(), QSize(TwipsToPixels(7065), TwipsToPixels(4530)));
    EXPECT_EQ(e->windowTitle(), "Telemond Personnel Definition");
    const struct {
        const char* name;
        int max;
    } boxes[] = {
        {"txtName", 50},           {"txtEMail", 255},     {"txtAlphaService", 25}, {"txtAlphaPIN", 15},
        {"txtNumericService", 25}, {"txtNumericPIN", 15}, {"txtStart", 5},         {"txtEnd", 5},
        {"txtSMSAddress", 25}};
    // Every text box gets its maximum length and its dark green text colour checked; the box name
    // is streamed so a failure says which box.
    for (const auto& b : boxes) {
        EXPECT_EQ(box(b.name)->maxLength(), b.max) << b.name;
        EXPECT_EQ(box(b.name)->palette().color(QPalette::Text), QColor(0, 64, 0)) << b.name;
    }
    EXPECT_EQ(box("txtName")->geometry(),
              QRect(TwipsToPixels(1560), TwipsToPixels(120), TwipsToPixels(4215), TwipsToPixels(285)));
    // All four buttons share a top of 4080 and a size of 1215 by 375 twips; only the left edge
    // differs.
    const struct {
        const char* name;
        const char* text;
        int left;
    } buttons[] = {{"cmdDelete", "&Delete", 120},
                   {"cmdOk", "&OK", 3120},
                   {"cmdCancel", "&Cancel", 4440},
                   {"cmdHelp", "Help", 5760}};
    for (const auto& b : buttons) {
        EXPECT_EQ(c<QPushButton>(b.name)->text(), b.text);
        EXPECT_EQ(c<QPushButton>(b.name)->geometry(),
                  QRect(TwipsToPixels(b.left), TwipsToPixels(4080), TwipsToPixels(1215), TwipsToPixels(375)));
    }
    EXPECT_TRUE(c<QPushButton>("cmdOk")->isDefault());
    // Help is present but disabled.
    EXPECT_FALSE(c<QPushButton>("cmdHelp")->isEnabled());
    EXPECT_TRUE(box("txtStart")->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(c<QRadioButton>("SMS_Subject")->text(), "Subject Line");
    EXPECT_EQ(c<QRadioButton>("SMS_Body")->text(), "Body Text");
    EXPECT_EQ(c<QCheckBox>("chkEnabled")->text(), "Enabled");
}

TEST_F(PersonTest, LoadShowsNullAsEmptyAndTheSmsPlace) {
    // Each case stores an SMSType and Enabled value and gives the expected option and check box
    // state. "S" checks Subject; lower-case "s", empty text and "B" check Body; a null SMSType
    // checks neither; a null Enabled leaves the box unchecked.
    const struct {
        QVariant smsType, enabled;
        bool subject, body, checked;
    } cases[] = {
        {"S", true, true, false, true},
        {"s", false, false, true, false},
        {"", QVariant(), false, true, false},
        {"B", true, false, true, true},
        {QVariant(), QVariant(), false, false, false},
    };
    for (const auto& k : cases) {
        // Null text fields must load as empty text, and the integer StartHour 7 must load as "7".
        const int id = db.addPerson({{"PersonName", "Ann"},
                                     {"EMail", QVariant()},
                                     {"NumericPIN", QVariant()},
                                     {"StartHour", 7},
                                     {"EndHour", QVariant()},
                                     {"SMSAddress", QVariant()},
                                     {"SMSType", k.smsType},
                                     {"Enabled", k.enabled}});
        open(id);
        // Names the case in failure messages, with a null type shown as "Null".
        const QString what = k.smsType.isNull() ? "Null" : k.smsType.toString();
        EXPECT_EQ(c<QLabel>("lblID")->text(), QString::number(id));
        EXPECT_EQ(box("txtName")->text(), "Ann");
        EXPECT_EQ(box("txtEMail")->text(), "");
        EXPECT_EQ(box("txtNumericPIN")->text(), "");
        EXPECT_EQ(box("txtStart")->text(), "7");
        EXPECT_EQ(box("txtEnd")->text(), "");
        EXPECT_EQ(c<QRadioButton>("SMS_Subject")->isChecked(), k.subject) << what.toStdString();
        EXPECT_EQ(c<QRadioButton>("SMS_Body")->isChecked(), k.body) << what.toStdString();
        EXPECT_EQ(c<QCheckBox>("chkEnabled")->isChecked(), k.checked) << what.toStdString();
    }
}

TEST_F(PersonTest, ValidationShowsOnlyTheLastFailureAndWritesNothing) {
    // Each case fills seven boxes and presses OK. When several rules fail, only the last message
    // appears: the final row has reversed hours, an empty name and bad addresses, yet only the SMS
    // address message shows. A one-character name fails while two spaces pass. "user.host" fails
    // as an address while "a@" and "@" pass. A six-digit service number or a one-character PIN
    // fails.
    const struct {
        const char* start;
        const char* end;
        const char* name;
        const char* email;
        const char* alphaService;
        const char* alphaPIN;
        const char* sms;
        const char* message; // empty: passes
    } cases[] = {
        {"", "", "Ann", "", "", "", "", "End hours must be between 0 and 24"},
        {"8", "8", "Ann", "", "", "", "", "Start hour must be before end hour."},
        {"0", "24", "Ann", "", "", "", "", ""},
        {"7.5", "8", "Ann", "", "", "", "", "Start hour must be before end hour."}, // 7.5 counts as 8
        {"8.5", "9", "Ann", "", "", "", "", ""},                                    // 8.5 counts as 8
        {"8", "8.5", "Ann", "", "", "", "", "Start hour must be before end hour."},
        {"-1", "8", "Ann", "", "", "", "", "Start hours must be between 0 and 24"},
        {"0", "25", "Ann", "", "", "", "", "End hours must be between 0 and 24"},
        {"99999", "8", "Ann", "", "", "", "", "Start hours must be between 0 and 24"},
        {"32768", "40000", "Ann", "", "", "", "", "End hours must be between 0 and 24"},
        {" 8 ", "+9", "Ann", "", "", "", "", ""},
        {"x", "9", "Ann", "", "", "", "", "Start hours must be between 0 and 24"},
        {"0", "24", "A", "", "", "", "", "Please specify a valid name for this entry."},
        {"0", "24", "  ", "", "", "", "", ""}, // nothing is trimmed
        {"0", "24", "", "user.host", "", "", "", "Please specify a valid SMTP address, i.e. user@host"},
        {"0", "24", "Ann", "", "5551234", "1", "", "Please enter the alpha pager PIN."},
        {"0", "24", "Ann", "", "555123", "12", "", "Please enter the alpha service telephone number."},
        {"0", "24", "Ann", "", "5551234", "12", "", ""},
        {"0", "24", "Ann", "a@", "", "", "", ""},
        {"0", "24", "Ann", "@", "", "", "", ""},
        {"0", "24", "Ann", "x", "", "", "sms", "Please specify a valid SMTP-SMS address, i.e. user@host"},
        {"9", "8", "", "x", "1", "", "sms", "Please specify a valid SMTP-SMS address, i.e. user@host"},
    };
    // A single record serves every case, and its snapshot is the reference for "nothing written".
    const int id = db.addPerson({{"PersonName", "Kept"}, {"StartHour", 1}, {"EndHour", 2}});
    const QVariantMap before = stored(id);
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.start) + " " + k.end + " " + k.name + " " + k.email);
        // Cleared so that the count of shown boxes covers this case only.
        MsgBox::clearShown();
        open(id);
        box("txtStart")->setText(k.start);
        box("txtEnd")->setText(k.end);
        box("txtName")->setText(k.name);
        box("txtEMail")->setText(k.email);
        box("txtAlphaService")->setText(k.alphaService);
        box("txtAlphaPIN")->setText(k.alphaPIN);
        box("txtSMSAddress")->setText(k.sms);
        // An empty expected message marks a case that must pass.
        if (*k.message) {
            click("cmdOk");
            // Exactly one box, even for cases where several rules fail.
            ASSERT_EQ(MsgBox::shown().size(), 1u);
            EXPECT_EQ(MsgBox::shown()[0], ErrorBox(k.message));
            EXPECT_FALSE(closed());
            // The form stays open with the typed text in place, so the operator can correct it.
            EXPECT_EQ(box("txtStart")->text(), k.start); // the typed values stay
        } else {
            click("cmdOk");
            EXPECT_TRUE(MsgBox::shown().empty()) << MsgBox::shown()[0].text.toStdString();
            EXPECT_TRUE(closed());
            // Put the record back for the next case.
            TableCursor& rs = *db.g->rsPersons;
            // A passing case has stored the typed values. Each non-key field is rewritten from the
            // snapshot through the cursor, so the next case starts from the same row and its
            // unchanged-row check still holds.
            rs.seek("=", id);
            rs.edit();
            for (auto it = before.begin(); it != before.end(); ++it)
                if (it.key() != "PersonID") rs.setField(it.key(), it.value());
            rs.update();
            // Skips the unchanged-row check, because OK did change this row.
            continue;
        }
        // A refused OK must leave every listed field as it was.
        EXPECT_EQ(stored(id), before);
    }
}

TEST_F(PersonTest, OkStoresEveryFieldInItsType) {
    // Enabled, SMSType and both hours start null, so the test sees exactly what OK writes into
    // them.
    const int id = db.addPerson({{"PersonName", "New"},
                                 {"Enabled", QVariant()},
                                 {"SMSType", QVariant()},
                                 {"StartHour", QVariant()},
                                 {"EndHour", QVariant()}});
    open(id);
    box("txtName")->setText("Ann Operator");
    box("txtEMail")->setText("ann@example.invalid");
    box("txtAlphaService")->setText("5551234");
    box("txtAlphaPIN")->setText("77");
    box("txtNumericService")->setText("5559876");
    box("txtNumericPIN")->setText("42");
    box("txtStart")->setText("6.5"); // 6
    box("txtEnd")->setText("22");
    box("txtSMSAddress")->setText("ann@sms.invalid");
    click("cmdOk");
    ASSERT_TRUE(closed());
    QVariantMap m = stored(id);
    EXPECT_EQ(m["PersonName"], QVariant("Ann Operator"));
    EXPECT_EQ(m["EMail"], QVariant("ann@example.invalid"));
    EXPECT_EQ(m["AlphaService"], QVariant("5551234"));
    EXPECT_EQ(m["AlphaPIN"], QVariant("77"));
    EXPECT_EQ(m["NumericService"], QVariant("5559876"));
    EXPECT_EQ(m["NumericPIN"], QVariant("42"));
    // Hours are stored as integers, and halves go to the even neighbour: "6.5" becomes 6 here,
    // while the validation cases treat 7.5 and 8.5 as 8.
    EXPECT_EQ(m["StartHour"], QVariant(6));
    EXPECT_EQ(m["EndHour"], QVariant(22));
    EXPECT_EQ(m["SMSAddress"], QVariant("ann@sms.invalid"));
    EXPECT_TRUE(m["SMSType"].isNull()); // neither option chosen: unchanged
    // An unchecked box is stored as false, not left null.
    EXPECT_EQ(m["Enabled"], QVariant(false));

    // Emptied boxes store empty text; the options and the check box store their letter and flag.
    open(id);
    // An emptied box is stored as empty text rather than null.
    box("txtNumericService")->setText("");
    c<QRadioButton>("SMS_Subject")->click();
    c<QCheckBox>("chkEnabled")->click();
    click("cmdOk");
    m = stored(id);
    EXPECT_EQ(m["NumericService"], QVariant(""));
    EXPECT_EQ(m["SMSType"], QVariant("S"));
    EXPECT_EQ(m["Enabled"], QVariant(true));

    // A lower-case s loads as "Body Text" and is stored as "B".
    db.g->rsPersons->seek("=", id);
    db.g->rsPersons->edit();
    db.g->rsPersons->setField("SMSType", "s");
    db.g->rsPersons->update();
    open(id);
    click("cmdOk");
    // The lower-case letter loaded as the Body option, so OK writes that option's letter.
    EXPECT_EQ(stored(id)["SMSType"], QVariant("B"));
}

TEST_F(PersonTest, CancelWritesNothing) {
    const int id = db.addPerson({{"PersonName", "New"}});
    const QVariantMap before = stored(id);
    open(id);
    // Typed but never stored, because Cancel follows.
    box("txtName")->setText("Changed");
    click("cmdCancel");
    EXPECT_TRUE(closed());
    EXPECT_EQ(stored(id), before);
}

TEST_F(PersonTest, DeleteRemovesEveryMembershipAndKeepsTheCounts) {
    const int ann = db.addPerson({{"PersonName", "Ann"}});
    const int bob = db.addPerson({{"PersonName", "Bob"}});
    // The first person is on three lists and the second on two, giving five memberships in all.
    const int l1 = db.addNotify("One", {ann, bob});
    const int l2 = db.addNotify("Two", {bob, ann});
    const int l3 = db.addNotify("Three", {ann});

    // The first answer is No, so the delete must change nothing and keep all five memberships.
    MsgBox::setNextAnswer(MsgBox::No);
    open(ann);
    click("cmdDelete");
    ASSERT_EQ(MsgBox::shown().size(), 1u);
    EXPECT_EQ(MsgBox::shown()[0], ConfirmationBox("Are you certain you wish to delete this person?"));
    EXPECT_FALSE(closed());
    EXPECT_EQ(members().size(), 5);

    MsgBox::setNextAnswer(MsgBox::Yes);
    click("cmdDelete");
    EXPECT_TRUE(closed());
    EXPECT_TRUE(stored(ann).isEmpty());
    // Only the second person's two memberships remain, in list order.
    EXPECT_EQ(members(), (QList<QPair<int, int>>{{l1, bob}, {l2, bob}}));
    QList<int> counts;
    for (const QVariantMap& m : rows("tblNotify", {"NumEntries"}))
        counts << m["NumEntries"].toInt();
    // NumEntries keeps its values of 2, 2 and 1 even though the lists now hold one, one and zero
    // members: deleting a person does not recount.
    EXPECT_EQ(counts, (QList<int>{2, 2, 1}));
    (void)l3;
    // The fixture's list window grid now shows only the remaining person.
    EXPECT_EQ(list->grdInfo().Rows(), 2); // the grid keeps Bob

    // Nobody on any list, and then no membership at all: the person still goes.
    const int cy = db.addPerson({{"PersonName", "Cy"}});
    MsgBox::setNextAnswer(MsgBox::Yes);
    open(cy);
    click("cmdDelete");
    EXPECT_TRUE(stored(cy).isEmpty());
    db.g->dbMain->exec("DELETE FROM tblNotifyMap");
    MsgBox::setNextAnswer(MsgBox::Yes);
    open(bob);
    click("cmdDelete");
    EXPECT_TRUE(closed());
    EXPECT_TRUE(stored(bob).isEmpty());
    // Two questions for the first person and one each for the other two deletes; no error box was
    // added.
    EXPECT_EQ(MsgBox::shown().size(), 4u); // the questions only
}

TEST_F(PersonTest, RefusedStoreOrDeleteShowsOneBoxAndWritesNothing) {
    const int ann = db.addPerson({{"PersonName", "Ann"}});
    const int list1 = db.addNotify("One", {ann});
    const QVariantMap before = stored(ann);
    // These triggers make every update and every delete on the person table fail inside the
    // database.
    db.g->dbMain->exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON tblPersons BEGIN SELECT RAISE(ABORT, 'refused'); END");
    db.g->dbMain->exec(
        "CREATE TRIGGER refuse2 BEFORE DELETE ON tblPersons BEGIN SELECT RAISE(ABORT, 'refused'); END");
    open(ann);
    box("txtName")->setText("Changed");
    click("cmdOk");
    ASSERT_EQ(MsgBox::shown().size(), 1u);
    // The fixed prefix is followed by the database's error text.
    EXPECT_TRUE(MsgBox::shown()[0].text.startsWith("Unable to store the person: "));
    EXPECT_FALSE(closed());
    EXPECT_EQ(stored(ann), before);

    MsgBox::clearShown();
    MsgBox::setNextAnswer(MsgBox::Yes);
    click("cmdDelete");
    // The question comes first, then the failure.
    ASSERT_EQ(MsgBox::shown().size(), 2u); // the question, then the failure
    EXPECT_TRUE(MsgBox::shown()[1].text.startsWith("Unable to delete the person: "));
    EXPECT_EQ(MsgBox::shown()[1].title, "Telemond Error");
    EXPECT_FALSE(closed());
    EXPECT_EQ(stored(ann), before);
    // The membership removal is undone together with the refused person delete, so nothing is left
    // half done.
    EXPECT_EQ(members(), (QList<QPair<int, int>>{{list1, ann}})); // the membership is back too
    // The shared cursor stays on the person after the failure.
    EXPECT_EQ(db.g->rsPersons->field("PersonID").toInt(), ann);
    click("cmdCancel");
    EXPECT_TRUE(closed());
}

// Real keys, as the operator presses them: a focused button takes Enter; OK
// takes it from any other control. Delete by Enter deletes, it never stores.
TEST_F(PersonTest, EnterPressesTheFocusedButton) {
    // Each case names the control that holds focus when Enter is pressed, the answer to any delete
    // question, and the expected outcome.
    const struct {
        const char* focus;
        bool answerYes; // to the delete question, when one is asked
        bool stored, deleted, closed;
    } cases[] = {
        {"txtName", false, true, false, true},    {"cmdOk", false, true, false, true},
        {"cmdCancel", false, false, false, true}, {"cmdDelete", false, false, false, false},
        {"cmdDelete", true, false, true, true},   {"SMS_Body", false, true, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.focus) + (k.answerYes ? " Yes" : ""));
        MsgBox::clearShown();
        const int id =
            db.addPerson({{"PersonName", "Before"}, {"StartHour", 0}, {"EndHour", 24}, {"SMSType", "B"}});
        const int other = db.addPerson({{"PersonName", "Other"}});
        const int l1 = db.addNotify("One", {id, other});
        open(id);
        // Real key events need the editor shown and active.
        showActive();
        ASSERT_TRUE(changeNameAndEnterOn(k.focus, k.answerYes));
        // A question is expected only when Delete has the focus.
        const bool asked = k.focus == std::string("cmdDelete");
        EXPECT_EQ(closed(), k.closed);
        EXPECT_EQ(stored(id).isEmpty(), k.deleted);
        if (!k.deleted) {
            EXPECT_EQ(stored(id)["PersonName"].toString(), QString(k.stored ? "Changed" : "Before"));
        }
        // The edited person's membership survives unless that person was deleted; the other
        // person's membership always stays.
        EXPECT_EQ(members().contains(qMakePair(l1, id)), !k.deleted);
        EXPECT_TRUE(members().contains(qMakePair(l1, other)));
        ASSERT_EQ(MsgBox::shown().size(), asked ? 1u : 0u);
        if (asked) {
            EXPECT_EQ(MsgBox::shown()[0], ConfirmationBox("Are you certain you wish to delete this person?"));
        }
        // A case that leaves the editor open closes it so the next case opens a new one.
        if (!closed()) e->close();
    }
}

TEST_F(PersonTest, FramesHoldTheirControlsBelowTheirCaptions) {
    open(db.addPerson({}));
    ExpectControlsInsideFrames(*e, 5);
}

// A failure while removing the memberships ends that step only: the person
// is still deleted.
TEST_F(PersonTest, AFailedMembershipStepStillDeletesThePerson) {
    const int ann = db.addPerson({{"PersonName", "Ann"}});
    const int l1 = db.addNotify("One", {ann});
    // Deletes on the membership table are refused, yet the person delete goes ahead with no error
    // box and leaves the membership row behind.
    db.g->dbMain->exec(
        "CREATE TRIGGER refuse BEFORE DELETE ON tblNotifyMap BEGIN SELECT RAISE(ABORT, 'refused'); END");
    MsgBox::setNextAnswer(MsgBox::Yes);
    open(ann);
    click("cmdDelete");
    EXPECT_TRUE(closed());
    EXPECT_EQ(MsgBox::shown().size(), 1u); // the question only
    EXPECT_TRUE(stored(ann).isEmpty());
    EXPECT_EQ(members(), (QList<QPair<int, int>>{{l1, ann}}));
}

struct NotifyTest : EditorFixture<frmNotify> {
    // Opens on the shared notification cursor, as the notification list would.
    frmNotify& open(int key) { return EditorFixture::open(ListKind::Notify, *db.g->rsNotify, key); }
    QVariantMap stored(int key) {
        return row("tblNotify", "NotifyID", key, {"NotifyID", "NotifyName", "NumEntries"});
    }
    // Item texts in display order.
    static QStringList texts(const QListWidget* l) {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
    QStringList left() { return texts(c<QListWidget>("List1")); }
    QStringList right() { return texts(c<QListWidget>("List2")); }
    // Selecting a row is what Add and Remove act on.
    void pick(const char* listName, int row) { c<QListWidget>(listName)->setCurrentRow(row); }
};

TEST_F(NotifyTest, FormDesignAndLoad) {
    const int ann = db.addPerson({{"PersonName", "Ann"}});
    const int bob = db.addPerson({{"PersonName", "Bob"}});
    const int gone = db.addPerson({{"PersonName", "Gone"}});
    // A person with a null name must appear as empty text in the left list.
    db.addPerson({{"PersonName", QVariant()}});
    const int id = db.addNotify("Ops", {bob, gone, ann});
    db.addNotify("Other", {ann});
    db.g->rsPersons->seek("=", gone);
    // Deleting this person after putting them on the list leaves a membership that points at no
    // person.
    db.g->rsPersons->deleteRecord();
    open(id);
    EXPECT_EQ(e->size(), QSize(TwipsToPixels(7200), TwipsToPixels(4665)));
    EXPECT_EQ(e->windowTitle(), "Telemond Notification Definition");
    EXPECT_EQ(c<QLabel>("lblID")->text(), QString::number(id));
    EXPECT_EQ(box("txtName")->text(), "Ops");
    EXPECT_EQ(box("txtName")->maxLength(), 50);
    // The left list shows every remaining person; the right list keeps the order in which the
    // memberships were added.
    EXPECT_EQ(left(), (QStringList{"Ann", "Bob", ""}));
    // A membership whose person is gone is neither listed nor counted.
    EXPECT_EQ(right(), (QStringList{"Bob", "Ann"}));
    // The count covers only the shown members, 2 rather than 3.
    EXPECT_EQ(e->EntryCount(), 2);
    const struct {
        const char* name;
        const char* text;
        int left, top, width;
    } buttons[] = {{"cmdAdd", "------>", 3000, 2040, 1215},
                   {"cmdRemove", "<-------", 3000, 2760, 1215},
                   {"cmdDelete", "&Delete Notification Record", 120, 4200, 2055},
                   {"cmdOk", "&OK", 4560, 4200, 1215},
                   {"cmdHelp", "&Help", 5880, 4200, 1215}};
    for (const auto& b : buttons) {
        EXPECT_EQ(c<QPushButton>(b.name)->text(), b.text);
        EXPECT_EQ(c<QPushButton>(b.name)->geometry(), QRect(TwipsToPixels(b.left), TwipsToPixels(b.top),
                                                            TwipsToPixels(b.width), TwipsToPixels(375)));
    }
    EXPECT_TRUE(c<QPushButton>("cmdOk")->isDefault());
    EXPECT_FALSE(c<QPushButton>("cmdHelp")->isEnabled());
    for (const char* name : {"List1", "List2"}) {
        const QListWidget* l = c<QListWidget>(name);
        EXPECT_EQ(l->palette().color(QPalette::Base), QColor(224, 224, 224));
        EXPECT_EQ(l->palette().color(QPalette::Text), QColor(0, 64, 0));
    }
    QStringList labels;
    for (const QLabel* l : e->findChildren<QLabel*>())
        labels << l->text();
    EXPECT_TRUE(labels.contains("AVAILABLE PERSONNEL"));
    EXPECT_TRUE(labels.contains("THIS NOTIFICATION"));
    EXPECT_TRUE(labels.contains("Use these buttons to add and remove personnel from the list on the right."));

    // The gone person's row cannot be removed here; OK stores the count of those shown.
    click("cmdOk");
    EXPECT_EQ(stored(id)["NumEntries"].toInt(), 2);
    // The count is four: three memberships of this list, including the orphan one, plus one of the
    // other list. OK keeps them all.
    EXPECT_EQ(members().size(), 4);
}

TEST_F(NotifyTest, EmptyTablesLoadEmpty) {
    // With no persons and no members, Add and Remove have nothing to act on and show no box, and
    // OK stores a count of 0.
    const int id = db.addNotify("Ops", {});
    open(id);
    EXPECT_TRUE(left().isEmpty());
    EXPECT_TRUE(right().isEmpty());
    click("cmdAdd");
    click("cmdRemove");
    click("cmdOk");
    EXPECT_TRUE(MsgBox::shown().empty());
    EXPECT_EQ(stored(id)["NumEntries"].toInt(), 0);
}

TEST_F(NotifyTest, AddAndRemoveAreStoredAtOnce) {
    const int ann = db.addPerson({{"PersonName", "Ann"}});
    const int bob = db.addPerson({{"PersonName", "Bob"}});
    const int id = db.addNotify("Ops", {});
    open(id);
    click("cmdAdd"); // nothing selected
    EXPECT_TRUE(members().isEmpty());
    // Row 1 of the left list is the second person added.
    pick("List1", 1);
    click("cmdAdd");
    click("cmdAdd"); // already a member: nothing
    pick("List1", 0);
    click("cmdAdd");
    // Add writes each membership at once, and the right list follows the order of adding.
    EXPECT_EQ(members(), (QList<QPair<int, int>>{{id, bob}, {id, ann}}));
    EXPECT_EQ(right(), (QStringList{"Bob", "Ann"}));
    EXPECT_EQ(e->EntryCount(), 2);

    // Closed without OK: the rows stay, the count and the name do not.
    box("txtName")->setText("Renamed");
    // Shown first so that close() goes through the window's own close handling, as the title-bar
    // button would.
    e->show();
    e->close(); // the title-bar button
    EXPECT_TRUE(closed());
    EXPECT_EQ(members().size(), 2);
    // The membership rows were written at Add time, but the count and the name are stored only by
    // OK; the list grid still shows 0.
    EXPECT_EQ(stored(id)["NumEntries"].toInt(), 0);
    EXPECT_EQ(stored(id)["NotifyName"].toString(), "Ops");
    EXPECT_EQ(list->grdInfo().TextMatrix(1, 2), "0");

    open(id);
    click("cmdRemove"); // nothing selected
    pick("List2", 0);
    click("cmdRemove");
    EXPECT_EQ(members(), (QList<QPair<int, int>>{{id, ann}}));
    EXPECT_EQ(right(), QStringList{"Ann"});
    box("txtName")->setText("");
    click("cmdOk");
    EXPECT_TRUE(closed());
    EXPECT_EQ(stored(id)["NumEntries"].toInt(), 1);
    EXPECT_EQ(stored(id)["NotifyName"].toString(), ""); // an empty name is accepted
    EXPECT_EQ(list->grdInfo().TextMatrix(1, 2), "1");
    EXPECT_TRUE(MsgBox::shown().empty());
}

// Two persons share a name. Picking either row adds only the lower key, so after the first Add
// both rows count as already on the list.
TEST_F(NotifyTest, TwoPersonsWithOneNameAddTheLowerKey) {
    const int first = db.addPerson({{"PersonName", "Sam"}});
    db.addPerson({{"PersonName", "Sam"}});
    const int id = db.addNotify("Ops", {});
    open(id);
    EXPECT_EQ(left(), (QStringList{"Sam", "Sam"}));
    pick("List1", 1);
    click("cmdAdd");
    pick("List1", 0);
    click("cmdAdd");
    pick("List1", 1);
    click("cmdAdd");
    EXPECT_EQ(members(), (QList<QPair<int, int>>{{id, first}}));
    EXPECT_EQ(right(), QStringList{"Sam"});
}

TEST_F(NotifyTest, DeleteDetachesEverySystemAndTheScanGoesOn) {
    GlobalVars& g = *db.g;
    const int ann = db.addPerson({{"PersonName", "Ann"}});
    const int keep = db.addNotify("Keep", {ann});
    const int id = db.addNotify("Ops", {ann});
    db.addNotify("Other", {ann});
    const int s1 = db.addEntity({{"EntityName", "S1"}, {"CheckType", 4}, {"NotifyID", id}});
    const int s2 = db.addEntity({{"EntityName", "S2"}, {"CheckType", 4}, {"NotifyID", keep}});
    const int s3 = db.addEntity({{"EntityName", "S3"}, {"CheckType", 4}, {"NotifyID", id}});
    // A new notification list window replaces the fixture's, so its grid reflects the lists that
    // remain after the delete.
    list = std::make_unique<ListWindow>(g, ListKind::Notify, [] {});

    MsgBox::setNextAnswer(MsgBox::No);
    open(id);
    click("cmdDelete");
    ASSERT_EQ(MsgBox::shown().size(), 1u);
    EXPECT_EQ(MsgBox::shown()[0], ConfirmationBox("Are you certain you wish to delete this notification?"));
    EXPECT_FALSE(closed());
    EXPECT_FALSE(stored(id).isEmpty());

    MsgBox::setNextAnswer(MsgBox::Yes);
    click("cmdDelete");
    EXPECT_TRUE(closed());
    EXPECT_TRUE(stored(id).isEmpty());
    // The memberships of the other two lists remain.
    EXPECT_EQ(members().size(), 2);
    auto notifyOf = [&](int s) {
        return row("tblEntity", "EntityID", s, {"EntityID", "NotifyID"})["NotifyID"];
    };
    // Systems that used the deleted list get NotifyID 0; a system on another list keeps its own.
    EXPECT_EQ(notifyOf(s1), QVariant(0));
    EXPECT_EQ(notifyOf(s2), QVariant(keep));
    EXPECT_EQ(notifyOf(s3), QVariant(0));
    EXPECT_EQ(list->grdInfo().Rows(), 3);

    // Monitoring resumes: the pass checks all three systems from the first.
    FakeMainView view;
    QStringList checked;
    std::unique_ptr<ScanEngine> engine;
    ScanHooks h;
    // Each time the engine asks for personnel to be notified, the hook records the system under
    // scan, returns the process to scanning and stops checking that system, so the pass moves on.
    h.NotifyPersonnel = [&] {
        g.rsEntity->seek("=", g.CurrentScanID);
        checked << g.rsEntity->field("EntityName").toString();
        g.SetProcess(ActivityState::Scan);
        engine->StopCheckingEntity();
    };
    // Only stamps the update time.
    h.HTMLStatusUpdate = [&g] { g.LastHTMLUpdate = g.Now(); };
    engine = std::make_unique<ScanEngine>(g, view, h);
    // Settings and state are prepared so that timer ticks run a normal scan pass over the grid
    // filled from the entity table.
    g.settings.FirstRun = false;
    g.LastHTMLUpdate = g.Now();
    InitEntityGrid(view);
    FillEntityGrid(g, view);
    g.ScanState = ScanWaiting;
    g.SetProcess(ActivityState::Scan);
    // Up to 300 ticks of 900 ms on the test clock, stopping once three systems have been reached.
    for (int i = 0; i < 300 && checked.size() < 3; ++i) {
        db.clock.advanceMSecs(900);
        engine->sysTimer_Timer();
    }
    // The order S1, S2, S3 shows the pass starts at the first system and skips none, including the
    // two whose NotifyID was zeroed.
    EXPECT_EQ(checked, (QStringList{"S1", "S2", "S3"}));

    // A list that no system uses and that has no members goes too.
    const int empty = db.addNotify("Empty", {});
    // With the membership table emptied, this delete finds no membership rows at all.
    db.g->dbMain->exec("DELETE FROM tblNotifyMap");
    MsgBox::setNextAnswer(MsgBox::Yes);
    open(empty);
    click("cmdDelete");
    EXPECT_TRUE(stored(empty).isEmpty());
}

TEST_F(NotifyTest, RefusalsShowOneBoxAndLeaveNothingHalfDone) {
    const int ann = db.addPerson({{"PersonName", "Ann"}});
    const int bob = db.addPerson({{"PersonName", "Bob"}});
    const int id = db.addNotify("Ops", {ann});
    const int s1 = db.addEntity({{"NotifyID", id}});
    // These triggers refuse adding memberships and refuse deleting or updating the list row.
    db.g->dbMain->exec(
        "CREATE TRIGGER r1 BEFORE INSERT ON tblNotifyMap BEGIN SELECT RAISE(ABORT, 'refused'); END");
    db.g->dbMain->exec(
        "CREATE TRIGGER r2 BEFORE DELETE ON tblNotify BEGIN SELECT RAISE(ABORT, 'refused'); END");
    db.g->dbMain->exec(
        "CREATE TRIGGER r3 BEFORE UPDATE ON tblNotify BEGIN SELECT RAISE(ABORT, 'refused'); END");
    open(id);
    pick("List1", 1);
    click("cmdAdd");
    ASSERT_EQ(MsgBox::shown().size(), 1u);
    EXPECT_TRUE(MsgBox::shown()[0].text.startsWith("Unable to add the person to the list: "));
    // A refused Add leaves the right list unchanged.
    EXPECT_EQ(right(), QStringList{"Ann"});

    click("cmdOk");
    ASSERT_EQ(MsgBox::shown().size(), 2u);
    EXPECT_TRUE(MsgBox::shown()[1].text.startsWith("Unable to store the notification list: "));
    EXPECT_FALSE(closed());

    MsgBox::setNextAnswer(MsgBox::Yes);
    click("cmdDelete");
    // The four boxes are the add failure, the store failure, the question and the delete failure.
    ASSERT_EQ(MsgBox::shown().size(), 4u);
    EXPECT_TRUE(MsgBox::shown()[3].text.startsWith("Unable to delete the notification list: "));
    EXPECT_EQ(MsgBox::shown()[3].title, "Telemond Error");
    EXPECT_FALSE(closed());
    EXPECT_FALSE(stored(id).isEmpty());
    // Nothing is half done: the membership, the system's link and the cursor position all stay as
    // they were.
    EXPECT_EQ(members(), (QList<QPair<int, int>>{{id, ann}}));
    EXPECT_EQ(row("tblEntity", "EntityID", s1, {"EntityID", "NotifyID"})["NotifyID"], QVariant(id));
    EXPECT_EQ(db.g->rsNotify->field("NotifyID").toInt(), id);
    (void)bob;
    // Closed through the window, because neither OK nor Delete could close it.
    e->show();
    e->close();
    EXPECT_TRUE(closed());
}

// Real keys: each command button takes Enter when it has the focus; OK takes
// it from the name box and the lists.
TEST_F(NotifyTest, EnterPressesTheFocusedButton) {
    const struct {
        const char* focus;
        bool answerYes;     // to the delete question, when one is asked
        QList<int> members; // of the list afterwards, by person: 0 Ann, 1 Bob
        bool stored, deleted, closed;
    } cases[] = {
        {"txtName", false, {1}, true, false, true},     {"List2", false, {1}, true, false, true},
        {"cmdAdd", false, {1, 0}, false, false, false}, {"cmdRemove", false, {}, false, false, false},
        {"cmdDelete", false, {1}, false, false, false}, {"cmdDelete", true, {}, false, true, true},
        {"cmdOk", false, {1}, true, false, true},
    };
    const int ann = db.addPerson({{"PersonName", "Ann"}});
    const int bob = db.addPerson({{"PersonName", "Bob"}});
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.focus) + (k.answerYes ? " Yes" : ""));
        MsgBox::clearShown();
        const int id = db.addNotify("Before", {bob});
        open(id);
        showActive();
        // Row 0 of the left list is the first person and row 0 of the right list is the second. A
        // focused Add therefore appends the first person, and a focused Remove empties the list;
        // neither closes the editor or stores the name.
        pick("List1", 0);
        pick("List2", 0);
        ASSERT_TRUE(changeNameAndEnterOn(k.focus, k.answerYes));
        const bool asked = k.focus == std::string("cmdDelete");
        EXPECT_EQ(closed(), k.closed);
        EXPECT_EQ(stored(id).isEmpty(), k.deleted);
        if (!k.deleted) {
            EXPECT_EQ(stored(id)["NotifyName"].toString(), QString(k.stored ? "Changed" : "Before"));
        }
        QList<QPair<int, int>> want;
        for (int p : k.members)
            want << qMakePair(id, p == 0 ? ann : bob);
        QList<QPair<int, int>> got;
        // Lists from earlier cases remain, so only this case's list is compared.
        for (const auto& m : members())
            if (m.first == id) got << m;
        EXPECT_EQ(got, want);
        ASSERT_EQ(MsgBox::shown().size(), asked ? 1u : 0u);
        if (!closed()) e->close();
    }
}

// A failure while removing the memberships, or while detaching the systems,
// ends that step only: the list is still deleted.
TEST_F(NotifyTest, AFailedStepOfDeleteStillDeletesTheList) {
    const int ann = db.addPerson({{"PersonName", "Ann"}});
    const int id = db.addNotify("Ops", {ann});
    const int s1 = db.addEntity({{"NotifyID", id}});
    // Membership deletes and system updates are refused; the list is still deleted, and the
    // membership and the system's link are left as they were.
    db.g->dbMain->exec(
        "CREATE TRIGGER r1 BEFORE DELETE ON tblNotifyMap BEGIN SELECT RAISE(ABORT, 'refused'); END");
    db.g->dbMain->exec(
        "CREATE TRIGGER r2 BEFORE UPDATE ON tblEntity BEGIN SELECT RAISE(ABORT, 'refused'); END");
    MsgBox::setNextAnswer(MsgBox::Yes);
    open(id);
    click("cmdDelete");
    EXPECT_TRUE(closed());
    EXPECT_EQ(MsgBox::shown().size(), 1u); // the question only
    EXPECT_TRUE(stored(id).isEmpty());
    EXPECT_EQ(members(), (QList<QPair<int, int>>{{id, ann}}));
    EXPECT_EQ(row("tblEntity", "EntityID", s1, {"EntityID", "NotifyID"})["NotifyID"], QVariant(id));
}

} // namespace
