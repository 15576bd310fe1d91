/*
 * Edits one notification list, which is the current rsNotify record, and the persons on it, each
 * membership being an rsNotifyMap row that pairs its NotifyID with a PersonID. Form_Load reads the
 * ID and name, fills the left list with every name in rsPersons, then calls UpdateList2, which
 * walks the map rows for this ID and seeks each person to fill the right list and m_entryCount.
 * Add and Remove turn the selected name back into a PersonID by scanning rsPersons, write or
 * delete one map row at once, and refill the right list. OK and Delete first call returnToList,
 * because rsNotify is a shared cursor, and only then edit or delete the record.
 */
#include "editors/frmNotify.h"

#include "editors/EditorForm.h"
#include "editors/ListWindow.h"
#include "editors/MapRows.h"
#include "store/AppInfo.h"
#include "store/DbError.h"
#include "store/FieldRead.h"
#include "store/GlobalVars.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace EditorForm;

namespace {

// Returns the first selected item's text, or a null QString when nothing is selected; the lists
// allow one selection at most.
QString selectedText(const QListWidget* list) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

bool hasSelection(const QListWidget* list) {
    return !list->selectedItems().isEmpty();
}

} // namespace

// Only builds the widgets; they stay empty until Form_Load reads the record.
frmNotify::frmNotify(GlobalVars& g, ListWindow& list) : RecordEditor(g, list) {
    setObjectName(QStringLiteral("frmNotify"));
    buildControls();
}

frmNotify::~frmNotify() = default;

void frmNotify::buildControls() {
    // All sizes and positions in this file are in the design's twips.
    setUpDialog(*this, 7200, 4665);

    label(this, QStringLiteral("Notify Name:"), 120, 120, 1260);
    m_txtName = textBox(this, "txtName", 1440, 120, 4095, 50);
    label(this, QStringLiteral("ID:"), 5760, 120, 540);
    // Shows the record's NotifyID, read only; Form_Load sets it.
    m_lblID = placed(new QLabel(this), "lblID", 6360, 120, 735, 255);
    m_lblID->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_lblID->setAlignment(Qt::AlignCenter);

    // Both personnel lists are built the same way; only the object name, the heading and the left
    // edge differ.
    auto list = [this](const char* name, const QString& heading, int left) {
        label(this, heading, left, 600, 2775);
        auto* l = placed(new QListWidget(this), name, left, 840, 2775, 3180);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setUniformItemSizes(true); // long lists lay out in constant time
        QPalette p = l->palette();
        p.setColor(QPalette::Base, QColor(224, 224, 224));
        l->setPalette(p);
        greenText(l);
        return l;
    };
    m_List1 = list("List1", QStringLiteral("AVAILABLE PERSONNEL"), 120);
    m_List2 = list("List2", QStringLiteral("THIS NOTIFICATION"), 4320);

    QLabel* help = label(
        this, QStringLiteral("Use these buttons to add and remove personnel from the list on the right."),
        3000, 600, 1215, Qt::AlignHCenter | Qt::AlignTop);
    // label gives the text one width; the place call below also gives it 1215 of height, so the
    // wrapped sentence has room for several lines.
    help->setWordWrap(true);
    place(help, 3000, 600, 1215, 1215);

    // A dialog's buttons take Enter while they have the focus; OK takes it
    // from every other control.
    auto button = [this](const char* name, const QString& text, int left, int top, int width) {
        return placed(new QPushButton(text, this), name, left, top, width, 375);
    };
    m_cmdAdd = button("cmdAdd", QStringLiteral("------>"), 3000, 2040, 1215);
    m_cmdRemove = button("cmdRemove", QStringLiteral("<-------"), 3000, 2760, 1215);
    m_cmdDelete = button("cmdDelete", QStringLiteral("&Delete Notification Record"), 120, 4200, 2055);
    m_cmdOk = button("cmdOk", QStringLiteral("&OK"), 4560, 4200, 1215);
    m_cmdHelp = button("cmdHelp", QStringLiteral("&Help"), 5880, 4200, 1215);
    // Help has no handler and stays disabled.
    m_cmdHelp->setEnabled(false);
    m_cmdOk->setDefault(true);

    // The ID label, the help text and the disabled Help button are left out of the tab chain.
    QWidget* order[] = {m_txtName, m_List1, m_cmdAdd, m_cmdRemove, m_List2, m_cmdDelete, m_cmdOk};
    // Chains each control to the one before it; starting at 1 keeps i - 1 in range.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(m_cmdAdd, &QPushButton::clicked, this, &frmNotify::cmdAdd_Click);
    connect(m_cmdRemove, &QPushButton::clicked, this, &frmNotify::cmdRemove_Click);
    connect(m_cmdOk, &QPushButton::clicked, this, &frmNotify::cmdOK_Click);
    connect(m_cmdDelete, &QPushButton::clicked, this, &frmNotify::cmdDelete_Click);
}

// The box is found by object name; if no box has that name, nothing happens. The value comes from
// the current rsNotify record.
void frmNotify::LoadTextField(const QString& fieldName, const QString& controlName) {
    if (auto* box = findChild<QLineEdit*>(controlName))
        setBoxText(box, FieldRead::text(g.rsNotify->field(fieldName)));
}

void frmNotify::Form_Load() {
    // Fails before any widget is touched if the notification table is not open.
    if (!g.rsNotify) throw DbError(QStringLiteral("Object variable not set."));
    setWindowTitle(ProgramTitle() + QStringLiteral(" Notification Definition"));
    // m_notifyId keys every membership lookup and every return to this record.
    m_notifyId = FieldRead::requireInt16(g.rsNotify->field(QStringLiteral("NotifyID")), "NotifyID");
    m_lblID->setText(QString::number(m_notifyId));
    LoadTextField(QStringLiteral("NotifyName"), QStringLiteral("txtName"));
    m_entryCount = 0;

    // Every person by name, in key order; a person without a name shows as
    // empty text and is found again by it.
    QStringList names;
    // A DbError part way through the walk keeps the names gathered so far.
    try {
        if (!g.rsPersons) throw DbError(QStringLiteral("Object variable not set."));
        TableCursor& rp = *g.rsPersons;
        const int nameField = rp.fieldIndex(QStringLiteral("PersonName"));
        rp.moveFirst();
        while (!rp.eof()) {
            names << FieldRead::text(rp.field(nameField));
            rp.moveNext();
        }
    } catch (const DbError&) {
        // The list ends where it stands.
    }
    m_List1->addItems(names);
    // An empty personnel table ends the loading here: no member can be shown.
    if (names.isEmpty()) return;
    // Skipped when there are no persons, so the right list and the count stay empty.
    UpdateList2();
}

// Clearing the list and the count first lets this run again after each Add or Remove without
// doubling entries. A map row is counted only if its person is still found: rows (5,3), (5,9),
// (7,3) for list 5 with person 9 gone give one name and a count of 1.
void frmNotify::UpdateList2() {
    m_List2->clear();
    m_entryCount = 0;
    QStringList names;
    try {
        if (!g.rsNotifyMap || !g.rsPersons) throw DbError(QStringLiteral("Object variable not set."));
        TableCursor& map = *g.rsNotifyMap;
        TableCursor& rp = *g.rsPersons;
        const int notifyField = map.fieldIndex(QStringLiteral("NotifyID"));
        const int personField = map.fieldIndex(QStringLiteral("PersonID"));
        const int nameField = rp.fieldIndex(QStringLiteral("PersonName"));
        map.moveFirst();
        while (!map.eof()) {
            if (FieldRead::int16(map.field(notifyField)) == m_notifyId) {
                // Moves rsPersons by key; the scans in GetPersonID and Form_Load begin with
                // moveFirst, so they do not depend on where this leaves it.
                rp.seek(QStringLiteral("="), map.field(personField));
                if (!rp.noMatch()) {
                    ++m_entryCount;
                    names << FieldRead::text(rp.field(nameField));
                }
            }
            map.moveNext();
        }
    } catch (const DbError&) {
        // The walk ends; what was reached stays.
    }
    m_List2->addItems(names);
}

// Finds a person by exact name in a full scan from the first record; if two persons share a name,
// the first one found wins. Returns 0 for no match, no open table or a DbError, and callers take 0
// as no person.
qint16 frmNotify::GetPersonID(const QString& name) {
    try {
        if (!g.rsPersons) return 0;
        TableCursor& rp = *g.rsPersons;
        const int nameField = rp.fieldIndex(QStringLiteral("PersonName"));
        rp.moveFirst();
        while (!rp.eof()) {
            if (FieldRead::text(rp.field(nameField)) == name)
                return FieldRead::requireInt16(rp.field(QStringLiteral("PersonID")), "PersonID");
            rp.moveNext();
        }
    } catch (const DbError&) {
    }
    return 0;
}

// Scans every map row for this pair; a DbError or a missing table answers false.
bool frmNotify::MapEntryExists(qint16 personId, qint16 notifyId) {
    try {
        if (!g.rsNotifyMap) return false;
        TableCursor& map = *g.rsNotifyMap;
        const int notifyField = map.fieldIndex(QStringLiteral("NotifyID"));
        const int personField = map.fieldIndex(QStringLiteral("PersonID"));
        map.moveFirst();
        while (!map.eof()) {
            if (FieldRead::int16(map.field(notifyField)) == notifyId &&
                FieldRead::int16(map.field(personField)) == personId)
                return true;
            map.moveNext();
        }
    } catch (const DbError&) {
    }
    return false;
}

// Adds the selected person unless the name finds no ID or the person is already a member, so
// duplicate map rows are not written.
void frmNotify::cmdAdd_Click() {
    if (!hasSelection(m_List1)) return;
    const qint16 personId = GetPersonID(selectedText(m_List1));
    if (personId == 0) return;
    if (MapEntryExists(personId, m_notifyId)) return;
    TableCursor* map = g.rsNotifyMap.get();
    if (!map) return;
    try {
        // If any step fails, cancelUpdate leaves the map cursor out of add mode and nothing is
        // stored.
        map->addNew();
        map->setField(QStringLiteral("NotifyID"), m_notifyId);
        map->setField(QStringLiteral("PersonID"), personId);
        map->update();
    } catch (const DbError& e) {
        if (map->editing()) map->cancelUpdate();
        showError(QStringLiteral("Unable to add the person to the list: ") + e.message());
        return;
    }
    // The right list and the count are refilled only after a successful write.
    UpdateList2();
}

// Removes the map row pairing the selected person with this list; a name that finds no ID does
// nothing.
void frmNotify::cmdRemove_Click() {
    if (!hasSelection(m_List2)) return;
    const qint16 personId = GetPersonID(selectedText(m_List2));
    if (personId == 0 || !g.rsNotifyMap) return;
    TableCursor& map = *g.rsNotifyMap;
    try {
        const int notifyField = map.fieldIndex(QStringLiteral("NotifyID"));
        const int personField = map.fieldIndex(QStringLiteral("PersonID"));
        map.moveFirst();
        // break leaves the cursor on the matching row, which deleteRecord then removes.
        while (!map.eof()) {
            if (FieldRead::int16(map.field(notifyField)) == m_notifyId &&
                FieldRead::int16(map.field(personField)) == personId)
                break;
            map.moveNext();
        }
    } catch (const DbError&) {
        // A failed search returns quietly, with nothing deleted.
        return;
    }
    // At eof no membership row matched, so there is nothing to delete.
    if (map.eof()) return;
    try {
        map.deleteRecord();
    } catch (const DbError& e) {
        showError(QStringLiteral("Unable to remove the person from the list: ") + e.message());
        return;
    }
    UpdateList2();
}

// Always accepts, so OK goes straight to storing.
bool frmNotify::ValidateNotify() {
    return true;
}

void frmNotify::returnToList() {
    standOn(*g.rsNotify, QStringLiteral("NotifyID"), m_notifyId, QStringLiteral("notification list"));
}

// Stores the name and the count of the last refill; memberships were already stored by Add and
// Remove.
void frmNotify::cmdOK_Click() {
    if (!ValidateNotify()) return;
    TableCursor& rs = *g.rsNotify;
    try {
        returnToList();
        rs.edit();
        rs.setField(QStringLiteral("NotifyName"), m_txtName->text());
        // NumEntries is the count of members found, not of map rows, so rows whose person is gone
        // are not counted.
        rs.setField(QStringLiteral("NumEntries"), m_entryCount);
        rs.update();
    } catch (const DbError& e) {
        if (rs.editing()) rs.cancelUpdate();
        showError(QStringLiteral("Unable to store the notification list: ") + e.message());
        return;
    }
    // Reached only when the update succeeded; on failure the dialog stays open.
    accept();
}

// Asks first; a refusal changes nothing.
void frmNotify::cmdDelete_Click() {
    if (!confirm(QStringLiteral("Are you certain you wish to delete this notification?"))) return;
    TableCursor& rs = *g.rsNotify;
    try {
        returnToList();
        // Memberships, the systems' references and the list go together or not at all.
        Database::Transaction tx(*g.dbMain);
        try {
            if (!g.rsNotifyMap) throw DbError(QStringLiteral("Object variable not set."));
            // A failure here ends only the membership removal, and the delete goes on.
            DeleteRowsWhere(*g.rsNotifyMap, QStringLiteral("NotifyID"), m_notifyId);
        } catch (const DbError&) {
            // Ends the memberships only (an empty table fails its first move).
        }
        // When there is an entity table, each row that points at this list has its NotifyID set to
        // 0.
        if (TableCursor* re = g.rsEntity.get()) {
            try {
                const int notifyField = re->fieldIndex(QStringLiteral("NotifyID"));
                re->moveFirst();
                while (!re->eof()) {
                    if (FieldRead::int16(re->field(notifyField)) == m_notifyId) {
                        re->edit();
                        re->setField(notifyField, 0);
                        re->update();
                    }
                    re->moveNext();
                }
            } catch (const DbError&) {
                // Ends the detaching only.
                if (re->editing()) re->cancelUpdate();
            }
        }
        // Puts rsNotify on this record again right before the delete, whatever the earlier steps
        // did to it.
        returnToList();
        rs.deleteRecord();
        tx.commit();
    } catch (const DbError& e) {
        // A failure to reposition is ignored, so the original error is still the one shown.
        try {
            returnToList();
        } catch (const DbError&) {
        }
        showError(QStringLiteral("Unable to delete the notification list: ") + e.message());
        return;
    }
    // The list window's entry goes only after the commit succeeded.
    listWindow().DeleteEntry();
    accept();
}
