/*
 * Edits one person, the current rsPersons record: name, e-mail, notification hours and switch,
 * alpha and numeric pager numbers, SMS address and where the SMS text goes. Form_Load copies the
 * fields into the controls. OK runs ValidatePerson, puts the cursor back on the person with
 * returnToPerson, and writes every field in one edit and update. Delete removes the person's
 * notification memberships and the record in one transaction, then tells the list window. Cancel
 * only rejects.
 */
#include "editors/frmPerson.h"

#include "editors/EditorForm.h"
#include "editors/FrameBox.h"
#include "editors/ListWindow.h"
#include "editors/MapRows.h"
#include "store/AppInfo.h"
#include "store/DbError.h"
#include "store/FieldRead.h"
#include "store/FieldValues.h"
#include "store/GlobalVars.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace EditorForm;

namespace {

// An hour box's value, rounded halves to even, when it is a whole hour of the
// day. The conversion is the one the store applies, so what passes here is
// what is written; a number beyond 16 bits is simply out of range.
bool validHour(const QString& text, qint64* hour) {
    const auto n = FieldValues::ToWhole(text);
    // Both ends count: "0" and "24" pass, "-1" and "25" fail; "12.5" becomes 12 and "13.5" becomes
    // 14.
    if (!n || *n < 0 || *n > 24) return false;
    *hour = *n;
    return true;
}

} // namespace

frmPerson::frmPerson(GlobalVars& g, ListWindow& list) : RecordEditor(g, list) {
    setObjectName(QStringLiteral("frmPerson"));
    buildControls();
}

frmPerson::~frmPerson() = default;

void frmPerson::buildControls() {
    // All sizes and positions in this file are in the design's twips.
    setUpDialog(*this, 7065, 4530);

    label(this, QStringLiteral("Person's Name:"), 0, 120, 1500, Qt::AlignRight | Qt::AlignVCenter);
    m_txtName = textBox(this, "txtName", 1560, 120, 4215, 50);
    label(this, QStringLiteral("ID:"), 5760, 120, 540, Qt::AlignRight | Qt::AlignVCenter);
    m_lblID = placed(new QLabel(this), "lblID", 6360, 120, 615, 255);
    m_lblID->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_lblID->setAlignment(Qt::AlignCenter);

    FrameBox* mail = frame(this, "frameMail", QStringLiteral("E-Mail Information:"), 120, 480, 3375, 1215);
    label(mail, QStringLiteral("SMTP e-mail address:"), 180, 360, 3015);
    m_txtEMail = textBox(mail, "txtEMail", 180, 720, 3015, 255);

    FrameBox* hours = frame(this, "frameNotify", QStringLiteral("Notification:"), 3600, 480, 3375, 1215);
    label(hours, QStringLiteral("Start Hour:"), 120, 360, 1080);
    // Each hour box takes at most 5 characters.
    m_txtStart = textBox(hours, "txtStart", 1200, 360, 615, 5);
    m_txtStart->setAlignment(Qt::AlignCenter);
    label(hours, QStringLiteral("End Hour:"), 120, 720, 1080);
    m_txtEnd = textBox(hours, "txtEnd", 1200, 720, 615, 5);
    m_txtEnd->setAlignment(Qt::AlignCenter);
    m_chkEnabled =
        placed(new QCheckBox(QStringLiteral("Enabled"), hours), "chkEnabled", 2100, 540, 1095, 255);
    greenText(m_chkEnabled);

    FrameBox* alpha =
        frame(this, "frameAlpha", QStringLiteral("Alpha Pager Information:"), 120, 1800, 3375, 1215);
    label(alpha, QStringLiteral("Phone #:"), 120, 360, 960);
    m_txtAlphaService = textBox(alpha, "txtAlphaService", 1080, 360, 2115, 25);
    label(alpha, QStringLiteral("Pager ID:"), 120, 720, 960);
    m_txtAlphaPIN = textBox(alpha, "txtAlphaPIN", 1080, 720, 1335, 15);

    FrameBox* numeric =
        frame(this, "frameNumeric", QStringLiteral("Numeric Pager Information:"), 3600, 1800, 3375, 1215);
    label(numeric, QStringLiteral("Phone #:"), 120, 360, 960);
    m_txtNumericService = textBox(numeric, "txtNumericService", 1080, 360, 2115, 25);
    label(numeric, QStringLiteral("Pager ID:"), 120, 720, 960);
    m_txtNumericPIN = textBox(numeric, "txtNumericPIN", 1080, 720, 1335, 15);

    FrameBox* sms = frame(this, "frameSMS", QStringLiteral("SMS Information:"), 120, 3120, 6855, 855);
    label(sms, QStringLiteral("Address:"), 120, 360, 720);
    m_txtSMSAddress = textBox(sms, "txtSMSAddress", 840, 360, 2415, 25);
    label(sms, QStringLiteral("Message Location:"), 3480, 360, 1500, Qt::AlignRight | Qt::AlignVCenter);
    // Both buttons share the SMS frame as parent, so choosing one clears the other.
    m_SMS_Subject =
        placed(new QRadioButton(QStringLiteral("Subject Line"), sms), "SMS_Subject", 5100, 240, 1575, 255);
    m_SMS_Body = placed(new QRadioButton(QStringLiteral("Body Text"), sms), "SMS_Body", 5100, 510, 1575, 255);
    greenText(m_SMS_Subject);
    greenText(m_SMS_Body);

    // A dialog's buttons take Enter while they have the focus; OK takes it
    // from every other control.
    auto button = [this](const char* name, const QString& text, int left) {
        return placed(new QPushButton(text, this), name, left, 4080, 1215, 375);
    };
    m_cmdDelete = button("cmdDelete", QStringLiteral("&Delete"), 120);
    m_cmdOk = button("cmdOk", QStringLiteral("&OK"), 3120);
    m_cmdCancel = button("cmdCancel", QStringLiteral("&Cancel"), 4440);
    m_cmdHelp = button("cmdHelp", QStringLiteral("Help"), 5760);
    m_cmdHelp->setEnabled(false);
    m_cmdOk->setDefault(true);

    // The ID label and the disabled Help button are left out of the tab chain.
    QWidget* order[] = {m_txtName,       m_txtEMail,        m_txtStart,    m_txtEnd,
                        m_chkEnabled,    m_txtAlphaService, m_txtAlphaPIN, m_txtNumericService,
                        m_txtNumericPIN, m_txtSMSAddress,   m_SMS_Subject, m_SMS_Body,
                        m_cmdDelete,     m_cmdOk,           m_cmdCancel};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    tabStopAtSelected({m_SMS_Subject, m_SMS_Body});

    connect(m_cmdOk, &QPushButton::clicked, this, &frmPerson::cmdOK_Click);
    connect(m_cmdDelete, &QPushButton::clicked, this, &frmPerson::cmdDelete_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmPerson::cmdCancel_Click);
}

// The box is found by object name; if no box has that name, nothing happens. The value comes from
// the current rsPersons record.
void frmPerson::LoadTextField(const QString& fieldName, const QString& controlName) {
    if (auto* box = findChild<QLineEdit*>(controlName))
        setBoxText(box, FieldRead::text(g.rsPersons->field(fieldName)));
}

void frmPerson::Form_Load() {
    if (!g.rsPersons) throw DbError(QStringLiteral("Object variable not set."));
    TableCursor& rs = *g.rsPersons;
    setWindowTitle(ProgramTitle() + QStringLiteral(" Personnel Definition"));
    // m_personId is the key that returnToPerson and Delete use.
    m_personId = FieldRead::requireInt16(rs.field(QStringLiteral("PersonID")), "PersonID");
    m_lblID->setText(QString::number(m_personId));
    // Each pair names a record field and the box that shows it; hours are loaded as text like the
    // rest.
    const struct {
        const char* field;
        const char* box;
    } texts[] = {
        {"PersonName", "txtName"},
        {"EMail", "txtEMail"},
        {"AlphaService", "txtAlphaService"},
        {"AlphaPIN", "txtAlphaPIN"},
        {"NumericService", "txtNumericService"},
        {"NumericPIN", "txtNumericPIN"},
        {"StartHour", "txtStart"},
        {"EndHour", "txtEnd"},
        {"SMSAddress", "txtSMSAddress"},
    };
    for (const auto& t : texts)
        LoadTextField(QString::fromLatin1(t.field), QString::fromLatin1(t.box));
    m_chkEnabled->setChecked(FieldRead::isTrue(rs.field(QStringLiteral("Enabled"))));
    const QVariant smsType = rs.field(QStringLiteral("SMSType"));
    // A null SMSType leaves both buttons unchecked, and OK then writes no SMSType.
    if (!smsType.isNull()) {
        // Only "S" selects Subject Line; any other value selects Body Text.
        const bool subject = smsType.toString() == QLatin1String("S");
        m_SMS_Subject->setChecked(subject);
        m_SMS_Body->setChecked(!subject);
    }
}

bool frmPerson::ValidatePerson() {
    // Every check runs, and a later failure replaces the message, so the last failing check is the
    // one shown: a one-letter name and an e-mail without '@' show the e-mail message.
    QString message;
    qint64 start = 0;
    qint64 end = 0;
    if (!validHour(m_txtStart->text(), &start))
        message = QStringLiteral("Start hours must be between 0 and 24");
    if (!validHour(m_txtEnd->text(), &end)) message = QStringLiteral("End hours must be between 0 and 24");
    // The order is checked only when both hours passed: start 9 and end 9 fail, start 0 and end 24
    // pass.
    if (message.isEmpty() && start >= end) message = QStringLiteral("Start hour must be before end hour.");
    if (m_txtName->text().size() < 2) message = QStringLiteral("Please specify a valid name for this entry.");
    // Each alpha field needs the other: a service number needs a PIN of 2 or more characters, and
    // a PIN needs a service number of 7 or more.
    if (!m_txtAlphaService->text().isEmpty() && m_txtAlphaPIN->text().size() < 2)
        message = QStringLiteral("Please enter the alpha pager PIN.");
    if (!m_txtAlphaPIN->text().isEmpty() && m_txtAlphaService->text().size() < 7)
        message = QStringLiteral("Please enter the alpha service telephone number.");
    // An address is checked only for an '@'; empty addresses pass.
    if (!m_txtEMail->text().isEmpty() && !m_txtEMail->text().contains(QLatin1Char('@')))
        message = QStringLiteral("Please specify a valid SMTP address, i.e. user@host");
    if (!m_txtSMSAddress->text().isEmpty() && !m_txtSMSAddress->text().contains(QLatin1Char('@')))
        message = QStringLiteral("Please specify a valid SMTP-SMS address, i.e. user@host");
    if (message.isEmpty()) return true;
    showError(message);
    return false;
}

void frmPerson::returnToPerson() {
    standOn(*g.rsPersons, QStringLiteral("PersonID"), m_personId, QStringLiteral("person"));
}

// Stores all fields after validation; on a failed check the dialog stays open and nothing is
// written.
void frmPerson::cmdOK_Click() {
    if (!ValidatePerson()) return;
    TableCursor& rs = *g.rsPersons;
    try {
        returnToPerson();
        rs.edit();
        rs.setField(QStringLiteral("PersonName"), m_txtName->text());
        rs.setField(QStringLiteral("EMail"), m_txtEMail->text());
        rs.setField(QStringLiteral("AlphaService"), m_txtAlphaService->text());
        rs.setField(QStringLiteral("AlphaPIN"), m_txtAlphaPIN->text());
        rs.setField(QStringLiteral("NumericService"), m_txtNumericService->text());
        rs.setField(QStringLiteral("NumericPIN"), m_txtNumericPIN->text());
        // The hours are written as the box text; validHour has already checked that the conversion
        // gives a whole hour.
        rs.setField(QStringLiteral("StartHour"), m_txtStart->text());
        rs.setField(QStringLiteral("EndHour"), m_txtEnd->text());
        rs.setField(QStringLiteral("SMSAddress"), m_txtSMSAddress->text());
        // SMSType is written only when one button is checked, and otherwise keeps its stored
        // value.
        if (m_SMS_Body->isChecked()) rs.setField(QStringLiteral("SMSType"), QStringLiteral("B"));
        if (m_SMS_Subject->isChecked()) rs.setField(QStringLiteral("SMSType"), QStringLiteral("S"));
        rs.setField(QStringLiteral("Enabled"), m_chkEnabled->isChecked());
        rs.update();
    } catch (const DbError& e) {
        // One statement stores the record: on failure nothing of it is stored.
        if (rs.editing()) rs.cancelUpdate();
        showError(QStringLiteral("Unable to store the person: ") + e.message());
        return;
    }
    // Reached only when the update succeeded.
    accept();
}

void frmPerson::cmdDelete_Click() {
    // Asks first; a refusal changes nothing.
    if (!confirm(QStringLiteral("Are you certain you wish to delete this person?"))) return;
    TableCursor& rs = *g.rsPersons;
    try {
        returnToPerson();
        // The memberships and the person go together or not at all.
        Database::Transaction tx(*g.dbMain);
        try {
            if (!g.rsNotifyMap) throw DbError(QStringLiteral("Object variable not set."));
            // A failure here ends only the membership removal, and the person is still deleted.
            DeleteRowsWhere(*g.rsNotifyMap, QStringLiteral("PersonID"), m_personId);
        } catch (const DbError&) {
            // Ends the memberships only (an empty table fails its first move).
        }
        // Puts rsPersons on this person again right before the delete, whatever the earlier steps
        // did to it.
        returnToPerson();
        rs.deleteRecord();
        tx.commit();
    } catch (const DbError& e) {
        // A failure to reposition is ignored, so the original error is still the one shown.
        try {
            returnToPerson();
        } catch (const DbError&) {
        }
        showError(QStringLiteral("Unable to delete the person: ") + e.message());
        return;
    }
    // The list window's entry goes only after the commit succeeded.
    listWindow().DeletePerson();
    accept();
}

void frmPerson::cmdCancel_Click() {
    reject();
}
