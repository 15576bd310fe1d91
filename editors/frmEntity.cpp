/*
 * Builds the system editor's controls with positions in twips, fills them from rsEntity's current
 * record in Form_Load and writes them back on OK. The selected check type picks, through
 * kTypeRows, which target controls and frames show, and a number box the type hides is neither
 * checked nor stored. Loading and saving walk rsNotify and rsEntity to turn combo positions into
 * keys and back; since those walks move rsEntity off the edited record, returnToSystem puts it
 * back by m_entityId before its fields are read or edited. Delete clears each DependID naming the
 * system and deletes it in one transaction, then tells the list window. Store failures arrive as
 * DbError and are shown with showError.
 */
#include "editors/frmEntity.h"

#include "editors/EditorForm.h"
#include "editors/FrameBox.h"
#include "editors/ListWindow.h"
#include "notify/CursorPlace.h"
#include "platform/IcmpEcho.h"
#include "platform/Twips.h"
#include "store/AppInfo.h"
#include "store/DbError.h"
#include "store/FieldRead.h"
#include "store/FieldValues.h"
#include "store/GlobalVars.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <utility>

using EditorForm::place;
using EditorForm::placed;
using EditorForm::setBoxText;
using EditorForm::showError;

namespace {

// Control heights in twips, the unit every position and size on this form is given in.
constexpr int kTextHeight = 285;
constexpr int kComboHeight = 315;
constexpr int kButtonHeight = 255;

// The combo's item index is the stored CheckType value: index 0 is PING, 1 is HTTP, and so on;
// ValidateSystem tests types by these indexes.
const char* const kTypes[] = {"PING", "HTTP", "SMTP", "FILE", "TEST", "UPDATE", "START", "TELNET", "SERVICE"};

// What the check type shows. A type without a target hides the target, the
// dependency and the auto-disable count, and resets the dependency.
struct TypeRow {
    const char* type;
    const char* label; // null: kept
    int width;         // twips; 0: kept
    bool target;
    bool frames;
};
// Matched by name, ignoring case, in UpdateDataType; with no type selected nothing matches and
// every control stays as it was. E.g. HTTP sets the label to "URL:", widens the box to 4455 twips
// and shows the target controls and both frames.
const TypeRow kTypeRows[] = {
    {"PING", "IP Address:", 1335, true, true}, {"HTTP", "URL:", 4455, true, true},
    {"SMTP", "IP Host:", 1335, true, true},    {"FILE", "UNC Path:", 4455, true, true},
    {"TEST", nullptr, 0, false, true},         {"UPDATE", nullptr, 0, false, true},
    {"START", nullptr, 0, false, false},       {"TELNET", "IP Host:", 1335, true, true},
    {"SERVICE", "Service:", 4455, true, true},
};

// A max of 0 leaves the line edit's default length limit in place, as for the ID box.
QLineEdit* textBox(QWidget* parent, const char* name, int left, int top, int width, int max) {
    auto* t = placed(new QLineEdit(parent), name, left, top, width, kTextHeight);
    if (max > 0) t->setMaxLength(max);
    return t;
}

// A label right-aligned against the control it names.
QLabel* labelFor(QWidget* parent, const char* name, const QString& text, int right, int top, int width) {
    // The label ends 60 twips short of right, the left edge of its control: right 1440 and width
    // 1260 place it from 120 to 1380.
    auto* l = placed(new QLabel(text, parent), name, right - 60 - width, top, width, kTextHeight);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QRadioButton* option(QWidget* parent, const char* name, const QString& text, int left, int top, int width) {
    return placed(new QRadioButton(text, parent), name, left, top, width, kButtonHeight);
}

// Selecting a button clears the others of its frame; clearing touches only it.
void setOption(QRadioButton* o, bool on) {
    if (on) {
        o->setChecked(true);
        return;
    }
    // An auto-exclusive button cannot be unchecked on its own, so exclusivity is lifted just long
    // enough to clear this one.
    o->setAutoExclusive(false);
    o->setChecked(false);
    o->setAutoExclusive(true);
}

QString numberText(const QVariant& v) {
    return FieldRead::text(v);
}

} // namespace

// The controls exist from construction; nothing is read from the store until Form_Load.
frmEntity::frmEntity(GlobalVars& g, ListWindow& list) : RecordEditor(g, list) {
    setObjectName(QStringLiteral("frmEntity"));
    buildControls();
}

frmEntity::~frmEntity() = default;

void frmEntity::buildControls() {
    EditorForm::setUpDialog(*this, 6795, 4995);
    m_txtName = textBox(this, "txtName", 1440, 120, 3255, 50);
    m_txtName->setToolTip(QStringLiteral("Enter a name/description of the Entity."));
    labelFor(this, "Label1", QStringLiteral("System Name:"), 1440, 120, 1260);
    // The box only shows the key; later code uses m_entityId, not this text.
    m_txtID = textBox(this, "txtID", 5880, 120, 855, 0);
    m_txtID->setReadOnly(true);
    m_txtID->setAlignment(Qt::AlignCenter);
    m_txtID->setFocusPolicy(Qt::NoFocus);
    labelFor(this, "Label7", QStringLiteral("Entity ID:"), 5880, 120, 1000);

    m_comboType = placed(new QComboBox(this), "comboType", 1440, 480, 1335, kComboHeight);
    for (const char* t : kTypes)
        m_comboType->addItem(QString::fromLatin1(t));
    // No type is selected until Form_Load chooses one, so the type-dependent controls start
    // hidden.
    m_comboType->setCurrentIndex(-1);
    m_comboType->setToolTip(QStringLiteral("What type of Entity is this?"));
    labelFor(this, "Label2", QStringLiteral("Monitor Type:"), 1440, 480, 1260);

    // Hidden until UpdateDataType finds a type whose row has a target.
    m_txtTypeData = textBox(this, "txtTypeData", 1440, 840, 1335, 80);
    m_lblType = labelFor(this, "lblType", QString(), 1440, 840, 1260);
    m_txtTypeData->hide();
    m_lblType->hide();

    m_frameMonitor =
        EditorForm::frame(this, "FrameMonitor", QStringLiteral("Monitor When:"), 120, 1200, 3375, 1095);
    m_frameMonitor->setToolTip(QStringLiteral("Always use 24-hour time formats."));
    m_optionHourly = option(m_frameMonitor, "OptionHourly", QStringLiteral("Hourly"), 240, 240, 975);
    m_optionDaily = option(m_frameMonitor, "OptionDaily", QStringLiteral("Daily at"), 240, 480, 975);
    m_txtDaily = textBox(m_frameMonitor, "txtDaily", 1080, 480, 735, 7);
    m_txtDaily->setToolTip(QStringLiteral("Please use 24-hour time format."));
    m_optionPeriodically =
        option(m_frameMonitor, "OptionPeriodically", QStringLiteral("Periodically - every"), 240, 720, 1695);
    m_txtMinutes = textBox(m_frameMonitor, "txtMinutes", 1920, 720, 615, 5);
    placed(new QLabel(QStringLiteral("minutes"), m_frameMonitor), "Label5", 2595, 720, 700, kTextHeight);

    m_frameNotify =
        EditorForm::frame(this, "frameNotify", QStringLiteral("Notify When:"), 3600, 1200, 3135, 1095);
    m_frameNotify->setToolTip(QStringLiteral("Always use 24-hour time formats."));
    m_optionAnytime = option(m_frameNotify, "OptionAnytime", QStringLiteral("Anytime"), 240, 240, 1095);
    m_optionHours = option(m_frameNotify, "OptionHours", QStringLiteral("These hours:"), 240, 480, 1335);
    m_txtStart = textBox(m_frameNotify, "txtStart", 2400, 240, 495, 2);
    m_txtStart->setAlignment(Qt::AlignCenter);
    labelFor(m_frameNotify, "Label3", QStringLiteral("Starting:"), 2400, 240, 700);
    m_txtEnd = textBox(m_frameNotify, "txtEnd", 2400, 480, 495, 2);
    m_txtEnd->setAlignment(Qt::AlignCenter);
    labelFor(m_frameNotify, "Label4", QStringLiteral("Ending:"), 2400, 480, 700);
    // Wide enough for its caption in this font.
    m_chkOverride = placed(new QCheckBox(QStringLiteral("Override Personnel Notify Period"), m_frameNotify),
                           "chkOverride", 240, 720, 2775, kButtonHeight);

    m_comboDependent = placed(new QComboBox(this), "comboDependent", 2400, 2400, 2415, kComboHeight);
    m_label6 = labelFor(this, "Label6", QStringLiteral("System Dependency:"), 2400, 2400, 2100);
    m_chkExtended = placed(new QCheckBox(this), "chkExtended", 6480, 2420, 255, kButtonHeight);
    labelFor(this, "Label12", QStringLiteral("Extended Log:"), 6480, 2400, 1400);
    m_txtAutoDisable = textBox(this, "txtAutoDisable", 2400, 2760, 495, 5);
    m_label9 = labelFor(this, "Label9", QStringLiteral("Auto disable count:"), 2400, 2760, 2100);
    m_chkDisabled = placed(new QCheckBox(this), "chkDisabled", 6480, 2760, 255, kButtonHeight);
    labelFor(this, "Label13", QStringLiteral("Disable Scan:"), 6480, 2745, 1400);

    m_frameInfo = EditorForm::frame(this, "frameInfo", QStringLiteral("Notification Information:"), 120, 3120,
                                    6615, 1335);
    m_comboNotify = placed(new QComboBox(m_frameInfo), "comboNotify", 2040, 240, 2415, kComboHeight);
    m_comboNotify->setToolTip(QStringLiteral("Who should be notified?"));
    labelFor(m_frameInfo, "Label14", QStringLiteral("Notification List:"), 2040, 240, 1800);
    m_txtNumericCode = textBox(m_frameInfo, "txtNumericCode", 2040, 600, 1335, 15);
    labelFor(m_frameInfo, "Label15", QStringLiteral("Numeric Pager Code:"), 2040, 600, 1800)
        ->setToolTip(QStringLiteral(
            "Enter the number you wish to use to identify this system (for numeric pagers only)."));
    m_txtMessage = textBox(m_frameInfo, "txtMessage", 2040, 960, 4455, 150);
    labelFor(m_frameInfo, "Label8", QStringLiteral("SMS/Alpha Message:"), 2040, 960, 1800);

    // A dialog's buttons take Enter while they have the focus; OK takes it
    // from every other control.
    auto button = [this](const char* name, const QString& text, int left) {
        return placed(new QPushButton(text, this), name, left, 4560, 1215, 375);
    };
    m_cmdDelete = button("cmdDelete", QStringLiteral("&Delete"), 120);
    m_cmdOkay = button("cmdOkay", QStringLiteral("&OK"), 2880);
    m_cmdCancel = button("cmdCancel", QStringLiteral("&Cancel"), 4200);
    m_command1 = button("Command1", QStringLiteral("&Help"), 5520);
    m_command1->setEnabled(false);
    m_cmdOkay->setDefault(true);

    // Below the client area: never seen, it carries CmdFile through unchanged.
    m_txtCommand = textBox(this, "txtCommand", 1560, 5400, 5295, 80);
    m_txtCommand->setReadOnly(true);
    m_txtCommand->setEnabled(false);
    m_txtCommand->setToolTip(QStringLiteral("Future versions will support this feature."));
    labelFor(this, "Label11", QStringLiteral("Command file:"), 1560, 5400, 1300)
        ->setToolTip(QStringLiteral("Future versions will support this feature."));

    // Boxes and lists show their text in dark green, the auto-disable box aside.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w)) continue;
        if (w == m_txtAutoDisable) continue;
        QPalette p = w->palette();
        p.setColor(QPalette::Text, QColor(0, 64, 0));
        p.setColor(QPalette::ButtonText, QColor(0, 64, 0));
        w->setPalette(p);
    }
    QPalette grey = m_txtID->palette();
    grey.setColor(QPalette::Base, QColor(192, 192, 192));
    m_txtID->setPalette(grey);

    // Design state: "Periodically - every" and "Anytime" selected, boxes unchecked.
    m_optionPeriodically->setChecked(true);
    m_optionAnytime->setChecked(true);

    // Tab order follows this array, not creation order: OK, Cancel and Delete come before Extended
    // Log and the notification frame.
    QWidget* order[] = {m_txtName,        m_comboType,      m_txtTypeData,        m_optionHourly,
                        m_optionDaily,    m_txtDaily,       m_optionPeriodically, m_txtMinutes,
                        m_optionAnytime,  m_optionHours,    m_chkOverride,        m_txtStart,
                        m_txtEnd,         m_comboDependent, m_chkDisabled,        m_txtAutoDisable,
                        m_cmdOkay,        m_cmdCancel,      m_cmdDelete,          m_chkExtended,
                        m_txtNumericCode, m_comboNotify,    m_txtMessage};
    // Starts at 1 so that each control is chained after the one before it.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The Help button is disabled and kept out of the focus chain.
    m_command1->setFocusPolicy(Qt::NoFocus);
    EditorForm::tabStopAtSelected({m_optionHourly, m_optionDaily, m_optionPeriodically});
    EditorForm::tabStopAtSelected({m_optionAnytime, m_optionHours});

    // activated fires only on a user's choice, not on setCurrentIndex, so Form_Load calls
    // UpdateDataType itself.
    connect(m_comboType, &QComboBox::activated, this, &frmEntity::comboType_Click);
    connect(m_cmdOkay, &QPushButton::clicked, this, &frmEntity::cmdOkay_Click);
    connect(m_cmdDelete, &QPushButton::clicked, this, &frmEntity::cmdDelete_Click);
    // clicked fires only on a user's click, so setChecked in Form_Load does not store anything.
    connect(m_chkDisabled, &QCheckBox::clicked, this, &frmEntity::chkDisabled_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmEntity::cmdCancel_Click);
}

// A control name that finds no line edit leaves nothing set, without error.
void frmEntity::LoadTextField(const QString& fieldName, const QString& controlName) {
    if (auto* box = findChild<QLineEdit*>(controlName))
        setBoxText(box, FieldRead::text(g.rsEntity->field(fieldName)));
}

void frmEntity::Form_Load() {
    // Without the cursor the load throws, and the editor never opens.
    if (!g.rsEntity) throw DbError(QStringLiteral("Object variable not set."));
    TableCursor& rs = *g.rsEntity;
    setWindowTitle(ProgramTitle() + QStringLiteral(" System Definition"));
    // m_entityId is the key the later walks skip and returnToSystem seeks.
    m_entityId = FieldRead::requireInt16(rs.field(QStringLiteral("EntityID")), "EntityID");
    m_txtID->setText(QString::number(m_entityId));
    LoadTextField(QStringLiteral("EntityName"), QStringLiteral("txtName"));
    LoadTextField(QStringLiteral("CheckData"), QStringLiteral("txtTypeData"));
    LoadTextField(QStringLiteral("DailyTime"), QStringLiteral("txtDaily"));
    LoadTextField(QStringLiteral("CmdFile"), QStringLiteral("txtCommand"));
    LoadTextField(QStringLiteral("Message"), QStringLiteral("txtMessage"));

    auto flag = [&rs](const char* f) { return FieldRead::isTrue(rs.field(QString::fromLatin1(f))); };
    // Each stored flag is applied in turn: if two options of one frame are set, the later call
    // wins, since checking clears the others; if none is set, every option of that frame ends
    // unchecked.
    setOption(m_optionHourly, flag("Hourly"));
    setOption(m_optionDaily, flag("Daily"));
    setOption(m_optionPeriodically, flag("Periodically"));
    setOption(m_optionAnytime, flag("Anytime"));
    setOption(m_optionHours, flag("TheseHours"));

    // Notification lists: a failure ends the list where it stands, unselected.
    const qint16 notifyId = FieldRead::int16Or(rs.field(QStringLiteral("NotifyID")), 0);
    // "None" takes index 0, so the n-th notification list lands at index n.
    m_comboNotify->addItem(QStringLiteral("None"));
    {
        QStringList names;
        int found = 0;
        bool failed = false;
        try {
            if (!g.rsNotify) throw DbError(QStringLiteral("Object variable not set."));
            TableCursor& rn = *g.rsNotify;
            rn.moveFirst();
            while (!rn.eof()) {
                names << FieldRead::text(rn.field(QStringLiteral("NotifyName")));
                // found is the 1-based position, the combo index after "None": a match on the
                // third name gives index 3.
                if (FieldRead::int16(rn.field(QStringLiteral("NotifyID"))) == notifyId)
                    found = int(names.size());
                rn.moveNext();
            }
        } catch (const DbError&) {
            failed = true;
        }
        m_comboNotify->addItems(names);
        // With nothing selected, OK later stores NotifyID 0, since notifyKey of -1 is 0.
        m_comboNotify->setCurrentIndex(failed ? -1 : found);
    }

    // Dependency: every other system, in key order.
    const qint16 dependId = FieldRead::int16Or(rs.field(QStringLiteral("DependID")), 0);
    m_comboDependent->addItem(QStringLiteral("None"));
    {
        QStringList names;
        int found = 0;
        {
            CursorPlace back(rs);
            try {
                rs.moveFirst();
                while (!rs.eof()) {
                    const auto key = FieldRead::int16(rs.field(QStringLiteral("EntityID")));
                    // The edited system is left out, so positions count only the other systems;
                    // dependencyKey skips it the same way when mapping back.
                    if (key != m_entityId) {
                        names << FieldRead::text(rs.field(QStringLiteral("EntityName")));
                        if (key == dependId) found = int(names.size());
                    }
                    rs.moveNext();
                }
            } catch (const DbError&) {
            }
        }
        // After a failed walk the names read so far are still listed, and found stays where it got
        // to, 0 ("None") if no match yet.
        m_comboDependent->addItems(names);
        m_comboDependent->setCurrentIndex(found);
    }
    // The remaining fields are read from rs's current record, so it must stand on the edited
    // system again first.
    returnToSystem();

    setBoxText(m_txtMinutes, numberText(rs.field(QStringLiteral("PeriodTime"))));
    setBoxText(m_txtStart, numberText(rs.field(QStringLiteral("Starting"))));
    setBoxText(m_txtEnd, numberText(rs.field(QStringLiteral("Ending"))));
    LoadTextField(QStringLiteral("NumericCode"), QStringLiteral("txtNumericCode"));
    setBoxText(m_txtAutoDisable, numberText(rs.field(QStringLiteral("AutoDisableCount"))));
    m_chkDisabled->setChecked(flag("IsDisabled"));
    m_chkOverride->setChecked(flag("NotifyOverride"));
    m_chkExtended->setChecked(flag("ExtendedLog"));

    // A type outside the list selects nothing; OK then keeps the stored one.
    const auto type = FieldRead::int16(rs.field(QStringLiteral("CheckType")));
    // E.g. a stored 2 selects SMTP, while a stored 9 or a null selects nothing.
    m_comboType->setCurrentIndex(type && *type >= 0 && *type < int(std::size(kTypes)) ? *type : -1);
    UpdateDataType();
}

void frmEntity::UpdateDataType() {
    const QString type = m_comboType->currentText();
    for (const TypeRow& row : kTypeRows) {
        if (type.compare(QString::fromLatin1(row.type), Qt::CaseInsensitive) != 0) continue;
        if (row.label) m_lblType->setText(QString::fromLatin1(row.label));
        if (row.width) m_txtTypeData->resize(TwipsToPixels(row.width), m_txtTypeData->height());
        for (QWidget* w : {static_cast<QWidget*>(m_lblType), static_cast<QWidget*>(m_txtTypeData),
                           static_cast<QWidget*>(m_label6), static_cast<QWidget*>(m_comboDependent),
                           static_cast<QWidget*>(m_label9), static_cast<QWidget*>(m_txtAutoDisable)})
            w->setVisible(row.target);
        m_frameMonitor->setVisible(row.frames);
        m_frameNotify->setVisible(row.frames);
        // A type without a target resets the dependency to "None", so OK stores DependID 0 through
        // dependencyKey(0).
        if (!row.target) m_comboDependent->setCurrentIndex(0);
        return;
    }
}

void frmEntity::comboType_Click() {
    UpdateDataType();
}

bool frmEntity::ValidateSystem() {
    QString message;
    const int type = m_comboType->currentIndex();
    const QString target = m_txtTypeData->text();
    if (type == 0 && (target.size() < 7 || ICMP::AddressStringToLong(target) == 0))
        message = QStringLiteral("Please specify a valid IP address");
    if (type == 1) {
        if (target.left(7).toUpper() != QLatin1String("HTTP://"))
            message = QStringLiteral("You must specify a valid URL (http://)");
        if (target.size() < 8) message = QStringLiteral("You must specify a valid URL");
    }
    if (m_txtName->text().size() < 2) message = QStringLiteral("You must specify a system name");
    if (!message.isEmpty()) {
        showError(message);
        return false;
    }
    if (type == 1) m_txtTypeData->setText(QStringLiteral("HTTP://") + target.mid(7));
    return true;
}

bool frmEntity::ValidateNumbers() {
    const struct {
        QLineEdit* box;
        const char* field;
        const char* what;
    } boxes[] = {
        {m_txtMinutes, "PeriodTime", "the minutes"},
        {m_txtStart, "Starting", "the starting hour"},
        {m_txtEnd, "Ending", "the ending hour"},
        {m_txtAutoDisable, "AutoDisableCount", "the auto disable count"},
    };
    const TableDef& def = g.rsEntity->def();
    for (const auto& b : boxes) {
        if (!b.box->isVisibleTo(this)) continue; // hidden by the type: not stored either
        // The field's definition lets Convert judge the text by the field's own type; a null
        // result or a DbError both count as not a number.
        const FieldDef& f = def.fields.at(size_t(g.rsEntity->fieldIndex(QString::fromLatin1(b.field))));
        bool ok = true;
        try {
            ok = !FieldValues::Convert(f, b.box->text()).isNull();
        } catch (const DbError&) {
            ok = false;
        }
        if (!ok) {
            showError(QStringLiteral("\"%1\" is not a valid number for %2.")
                          .arg(b.box->text(), QLatin1String(b.what)));
            // Focus goes to the offending box so the operator can correct it at once.
            b.box->setFocus();
            return false;
        }
    }
    return true;
}

void frmEntity::returnToSystem() {
    EditorForm::standOn(*g.rsEntity, QStringLiteral("EntityID"), m_entityId, QStringLiteral("system"));
}

// Repeats Form_Load's walk to map a combo position back to a key: position p is the p-th system
// other than this one. With systems 1, 2, 3 and 2 edited, position 2 gives 3; 0 or -1 gives 0, as
// does a position past the end.
qint16 frmEntity::dependencyKey(int position) {
    if (position < 1) return 0;
    TableCursor& rs = *g.rsEntity;
    qint16 key = 0;
    {
        CursorPlace back(rs);
        int p = 0;
        rs.moveFirst();
        while (!rs.eof()) {
            const qint16 id = FieldRead::requireInt16(rs.field(QStringLiteral("EntityID")), "EntityID");
            if (id != m_entityId && ++p == position) {
                key = id;
                break;
            }
            rs.moveNext();
        }
    }
    returnToSystem();
    return key;
}

qint16 frmEntity::notifyKey(int position) {
    qint16 key = 0;
    // No selection (-1), "None" (0) or a missing notify cursor all give key 0.
    if (position < 1 || !g.rsNotify) return key;
    try {
        TableCursor& rn = *g.rsNotify;
        int p = 0;
        rn.moveFirst();
        while (!rn.eof()) {
            if (++p == position) {
                key = FieldRead::requireInt16(rn.field(QStringLiteral("NotifyID")), "NotifyID");
                break;
            }
            rn.moveNext();
        }
    } catch (const DbError&) {
        // The key found so far stands.
    }
    return key;
}

void frmEntity::cmdOkay_Click() {
    // Both checks come before any cursor work, so a refused form leaves the record untouched and
    // the dialog open.
    if (!ValidateSystem()) return;
    if (!ValidateNumbers()) return;
    TableCursor& rs = *g.rsEntity;
    try {
        // The keys are found before edit() because their walks move the cursors; returnToSystem
        // then brings rsEntity back to the record being edited.
        const qint16 dependId = dependencyKey(m_comboDependent->currentIndex());
        const qint16 notifyId = notifyKey(m_comboNotify->currentIndex());
        returnToSystem();
        const auto option = [](const QRadioButton* o) { return o->isChecked(); };
        rs.edit();
        rs.setField(QStringLiteral("EntityName"), m_txtName->text());
        rs.setField(QStringLiteral("CheckData"), m_txtTypeData->text());
        rs.setField(QStringLiteral("DailyTime"), m_txtDaily->text());
        rs.setField(QStringLiteral("CmdFile"), m_txtCommand->text());
        if (m_comboType->currentIndex() >= 0)
            rs.setField(QStringLiteral("CheckType"), m_comboType->currentIndex());
        rs.setField(QStringLiteral("DependID"), dependId);
        rs.setField(QStringLiteral("NotifyID"), notifyId);
        rs.setField(QStringLiteral("Hourly"), option(m_optionHourly));
        rs.setField(QStringLiteral("Daily"), option(m_optionDaily));
        rs.setField(QStringLiteral("Periodically"), option(m_optionPeriodically));
        rs.setField(QStringLiteral("Anytime"), option(m_optionAnytime));
        rs.setField(QStringLiteral("TheseHours"), option(m_optionHours));
        // A number box the type hides keeps its field as stored: the operator
        // cannot see, let alone mend, what it holds.
        const std::pair<QLineEdit*, const char*> numbers[] = {{m_txtMinutes, "PeriodTime"},
                                                              {m_txtStart, "Starting"},
                                                              {m_txtEnd, "Ending"},
                                                              {m_txtAutoDisable, "AutoDisableCount"}};
        for (const auto& [box, field] : numbers)
            if (box->isVisibleTo(this)) rs.setField(QString::fromLatin1(field), box->text());
        rs.setField(QStringLiteral("NumericCode"), m_txtNumericCode->text());
        rs.setField(QStringLiteral("Message"), m_txtMessage->text());
        rs.setField(QStringLiteral("IsDisabled"), m_chkDisabled->isChecked());
        rs.setField(QStringLiteral("NotifyOverride"), m_chkOverride->isChecked());
        rs.setField(QStringLiteral("ExtendedLog"), m_chkExtended->isChecked());
        rs.update();
    } catch (const DbError& e) {
        // One statement stores the record: on failure nothing of it is stored.
        if (rs.editing()) rs.cancelUpdate();
        showError(QStringLiteral("Unable to store the system: ") + e.message());
        return;
    }
    // accept reaches done, which runs the unload chain and the list window's EditClose.
    accept();
}

void frmEntity::cmdDelete_Click() {
    if (!EditorForm::confirm(QStringLiteral("Are you certain you wish to delete this system?"))) return;
    TableCursor& rs = *g.rsEntity;
    try {
        returnToSystem();
        // The system's place is noted before the walk, which ends past the last record.
        const QByteArray here = rs.bookmark();
        const qint32 key = m_entityId;
        // The references and the system go together or not at all.
        Database::Transaction tx(*g.dbMain);
        rs.moveFirst();
        while (!rs.eof()) {
            const QVariant dep = rs.field(QStringLiteral("DependID"));
            // A null DependID is skipped; only references equal to this system's key are set to 0.
            if (!dep.isNull() && FieldRead::int16(dep) == key) {
                rs.edit();
                rs.setField(QStringLiteral("DependID"), 0);
                rs.update();
            }
            rs.moveNext();
        }
        // Back on the noted system, the one to delete.
        rs.setBookmark(here);
        rs.deleteRecord();
        tx.commit();
    } catch (const DbError& e) {
        if (rs.editing()) rs.cancelUpdate();
        // The form is put back on its record if possible; a second failure is dropped so the first
        // error is reported.
        try {
            returnToSystem();
        } catch (const DbError&) {
        }
        showError(QStringLiteral("Unable to delete the system: ") + e.message());
        return;
    }
    // DeleteEntity must precede accept: it shrinks the grid and moves CurrentRow, and the unload's
    // EditClose then refills it.
    listWindow().DeleteEntity();
    accept();
}

// Runs on each user click, checking or clearing, and stores only BeenDown 0 at once; IsDisabled
// itself waits for OK, and Cancel does not undo the reset.
void frmEntity::chkDisabled_Click() {
    TableCursor& rs = *g.rsEntity;
    try {
        returnToSystem();
        rs.edit();
        rs.setField(QStringLiteral("BeenDown"), 0);
        rs.update();
    } catch (const DbError& e) {
        if (rs.editing()) rs.cancelUpdate();
        showError(QStringLiteral("Unable to store the system: ") + e.message());
    }
}

void frmEntity::cmdCancel_Click() {
    // reject also goes through done, so Cancel runs the same unload chain as OK.
    reject();
}
