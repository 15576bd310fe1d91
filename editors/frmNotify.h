#pragma once

#include "editors/RecordEditor.h"

#include <QtGlobal>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The notification list editor: the name and the members of the current
// rsNotify record, which the notification list window has positioned. Add
// and Remove store a membership at once; OK stores the name and the count;
// Delete removes the list, its memberships and every system's use of it.
class frmNotify final : public RecordEditor {
    Q_OBJECT
public:
    frmNotify(GlobalVars& g, ListWindow& list);
    ~frmNotify() override;

    void Form_Load() override;
    // Refills "THIS NOTIFICATION" and EntryCount from the membership rows.
    void UpdateList2();
    qint16 EntryCount() const { return m_entryCount; }

private slots:
    void cmdAdd_Click();
    void cmdRemove_Click();
    void cmdOK_Click();
    void cmdDelete_Click();

private:
    qint16 GetPersonID(const QString& name);
    bool MapEntryExists(qint16 personId, qint16 notifyId);
    bool ValidateNotify();
    void LoadTextField(const QString& fieldName, const QString& controlName);
    void buildControls();
    // Puts rsNotify back on the edited list if anything moved it.
    void returnToList();

    qint16 m_notifyId = 0;
    qint16 m_entryCount = 0;

    QLineEdit* m_txtName = nullptr;
    QLabel* m_lblID = nullptr;
    QListWidget* m_List1 = nullptr;
    QListWidget* m_List2 = nullptr;
    QPushButton* m_cmdAdd = nullptr;
    QPushButton* m_cmdRemove = nullptr;
    QPushButton* m_cmdDelete = nullptr;
    QPushButton* m_cmdOk = nullptr;
    QPushButton* m_cmdHelp = nullptr;
};
