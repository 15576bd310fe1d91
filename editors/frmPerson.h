#pragma once

#include "editors/RecordEditor.h"

#include <QtGlobal>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The personnel editor: one record of tblPersons, the current record of
// rsPersons, which the personnel list window has positioned. OK stores the
// typed values at once; Delete removes the person and their list memberships.
class frmPerson final : public RecordEditor {
    Q_OBJECT
public:
    frmPerson(GlobalVars& g, ListWindow& list);
    ~frmPerson() override;

    void Form_Load() override;

private slots:
    void cmdOK_Click();
    void cmdDelete_Click();
    void cmdCancel_Click();

private:
    bool ValidatePerson();
    void LoadTextField(const QString& fieldName, const QString& controlName);
    void buildControls();
    // Puts rsPersons back on the edited person if anything moved it.
    void returnToPerson();

    qint16 m_personId = 0;

    QLineEdit* m_txtName = nullptr;
    QLabel* m_lblID = nullptr;
    QLineEdit* m_txtEMail = nullptr;
    QLineEdit* m_txtAlphaService = nullptr;
    QLineEdit* m_txtAlphaPIN = nullptr;
    QLineEdit* m_txtNumericService = nullptr;
    QLineEdit* m_txtNumericPIN = nullptr;
    QLineEdit* m_txtStart = nullptr;
    QLineEdit* m_txtEnd = nullptr;
    QCheckBox* m_chkEnabled = nullptr;
    QLineEdit* m_txtSMSAddress = nullptr;
    QRadioButton* m_SMS_Subject = nullptr;
    QRadioButton* m_SMS_Body = nullptr;
    QPushButton* m_cmdDelete = nullptr;
    QPushButton* m_cmdOk = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    QPushButton* m_cmdHelp = nullptr;
};
