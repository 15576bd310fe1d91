#pragma once

#include "editors/RecordEditor.h"

#include <QtGlobal>

class FrameBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The system editor: one record of tblEntity, the current record of rsEntity,
// which the system list window has positioned. OK stores the typed values at
// once; Delete removes the system and every reference to it; the Disable Scan
// box resets the consecutive-failure count at once.
class frmEntity final : public RecordEditor {
    Q_OBJECT
public:
    frmEntity(GlobalVars& g, ListWindow& list);
    ~frmEntity() override;

    void Form_Load() override;
    // Shows, hides and sets the controls that depend on the check type.
    void UpdateDataType();

private slots:
    void comboType_Click();
    void cmdOkay_Click();
    void cmdDelete_Click();
    void chkDisabled_Click();
    void cmdCancel_Click();

private:
    bool ValidateSystem();
    // The number boxes the type shows must hold numbers their fields can
    // take; one box names the first that does not.
    bool ValidateNumbers();
    void LoadTextField(const QString& fieldName, const QString& controlName);
    // Puts rsEntity back on the edited system if anything moved it.
    void returnToSystem();
    qint16 dependencyKey(int position);
    qint16 notifyKey(int position);
    void buildControls();

    qint16 m_entityId = 0;

    QLabel* m_lblType = nullptr;
    QLineEdit* m_txtName = nullptr;
    QLineEdit* m_txtID = nullptr;
    QComboBox* m_comboType = nullptr;
    QLineEdit* m_txtTypeData = nullptr;
    FrameBox* m_frameMonitor = nullptr;
    QRadioButton* m_optionHourly = nullptr;
    QRadioButton* m_optionDaily = nullptr;
    QLineEdit* m_txtDaily = nullptr;
    QRadioButton* m_optionPeriodically = nullptr;
    QLineEdit* m_txtMinutes = nullptr;
    FrameBox* m_frameNotify = nullptr;
    QRadioButton* m_optionAnytime = nullptr;
    QRadioButton* m_optionHours = nullptr;
    QLineEdit* m_txtStart = nullptr;
    QLineEdit* m_txtEnd = nullptr;
    QCheckBox* m_chkOverride = nullptr;
    QLabel* m_label6 = nullptr;
    QComboBox* m_comboDependent = nullptr;
    QCheckBox* m_chkExtended = nullptr;
    QLabel* m_label9 = nullptr;
    QLineEdit* m_txtAutoDisable = nullptr;
    QCheckBox* m_chkDisabled = nullptr;
    FrameBox* m_frameInfo = nullptr;
    QComboBox* m_comboNotify = nullptr;
    QLineEdit* m_txtNumericCode = nullptr;
    QLineEdit* m_txtMessage = nullptr;
    QPushButton* m_cmdDelete = nullptr;
    QPushButton* m_cmdOkay = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    QPushButton* m_command1 = nullptr;
    QLineEdit* m_txtCommand = nullptr;
};
