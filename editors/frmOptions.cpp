/*
 * A dialog over the settings held in g.settings. The constructor builds the controls, sends every
 * way the dialog finishes to Form_Unload, and runs Form_Load, which fills the boxes through
 * DisplaySettings. OK checks the three number fields, copies every control into g.settings, saves
 * them with SaveSettings and accepts; Cancel only rejects. Save and Load copy the settings to and
 * from the database and work only when it is open; Load redisplays the boxes. m_cancelled stays
 * true unless OK gets past its checks, and Form_Unload passes it to the callback once.
 */
#include "editors/frmOptions.h"

#include "editors/EditorForm.h"
#include "editors/FrameBox.h"
#include "platform/FileDialog.h"
#include "store/AppInfo.h"
#include "store/GlobalVars.h"
#include "store/ProgramSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

using EditorForm::place;
using EditorForm::placed;

namespace {

// The dialog's client area, in the same twips as every position below.
constexpr int kClientWidth = 7740; // twips
constexpr int kClientHeight = 5640;
constexpr int kBoxHeight = 285;
constexpr int kNoLimit = 32767; // QLineEdit's own default

// The label sits 30 below the given top: beside a box at 240, which spans 240 to 525, a 255-high
// label spans 270 to 525, so their bottoms line up.
QLabel* label(QWidget* parent, const QString& text, int left, int top, int width) {
    auto* l = new QLabel(text, parent);
    place(l, left, top + 30, width, 255);
    return l;
}

// The length limit is also kept in the designMaxLength property, so showText can raise the live
// limit and still know the one from the design.
QLineEdit* box(QWidget* parent, const char* name, int maxLength, int left, int top, int width) {
    auto* t = placed(new QLineEdit(parent), name, left, top, width, kBoxHeight);
    t->setMaxLength(maxLength);
    t->setProperty("designMaxLength", maxLength);
    QPalette p = t->palette();
    p.setColor(QPalette::Text, QColor(0, 64, 0));
    p.setColor(QPalette::Base, Qt::white);
    t->setPalette(p);
    return t;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                    int height) {
    return placed(new QPushButton(caption, parent), name, left, top, width, height);
}

// A button whose caption wraps onto a second line, as the two database
// buttons' captions must to fit their design.
class WrappingButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // Draws the button face without its text, then draws the caption word-wrapped inside the
    // contents rectangle; TextShowMnemonic keeps the & shortcut underlined.
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        // With its text cleared, the style draws only the frame, not a one-line caption that would
        // overlap the wrapped one.
        opt.text.clear();
        p.drawControl(QStyle::CE_PushButton, opt);
        const QRect r = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
        p.drawItemText(r, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, palette(), isEnabled(),
                       text(), QPalette::ButtonText);
    }
};

// The limit holds for typing only: a longer setting is shown in full.
void showText(QLineEdit* t, const QString& text) {
    // The limit becomes the longer of the design limit and the text: with a limit of 40, a
    // 55-character path sets it to 55 and a 10-character one leaves it at 40.
    t->setMaxLength(qMax(t->property("designMaxLength").toInt(), int(text.size())));
    t->setText(text);
}

} // namespace

frmOptions::frmOptions(GlobalVars& g, SettingsStore& store, const MainPlacement* main,
                       CloseCallback optionsClose, QWidget* parent)
    : QDialog(parent), g(g), m_store(store), m_main(main), m_optionsClose(std::move(optionsClose)) {
    setObjectName(QStringLiteral("frmOptions"));
    // The editors' look and font, which the twips of the design are measured for.
    EditorForm::setUpDialog(*this, kClientWidth, kClientHeight);
    buildControls();
    // finished fires on accept, on reject and on any other close that ends in done, so Form_Unload
    // sees every way out.
    connect(this, &QDialog::finished, this, &frmOptions::Form_Unload);
    // Runs after buildControls, since it fills the controls it built.
    Form_Load();
}

frmOptions::~frmOptions() = default;

QString frmOptions::DatabaseFilter() {
    return ProgramTitle() + QStringLiteral(" Database (*.mdb)|*.[Mm][Dd][Bb]");
}

QString frmOptions::HtmlFilter() {
    // The pattern is "*", so any file can be picked whatever the label says.
    return QStringLiteral("HTML Files (*.html)|*");
}

void frmOptions::buildControls() {
    // Positions of each frame's children are measured from that frame.
    FrameBox* ping =
        EditorForm::frame(this, "framePing", QStringLiteral("Ping Options"), 120, 120, 2895, 975);
    label(ping, QStringLiteral("# Test Pings:"), 120, 240, 1635);
    m_txtPings = box(ping, "txtPings", 5, 1800, 240, 975);
    label(ping, QStringLiteral("Ping Timeout (ms):"), 120, 600, 1635);
    m_txtTimeout = box(ping, "txtTimeout", 5, 1800, 600, 975);

    FrameBox* mail =
        EditorForm::frame(this, "frameMail", QStringLiteral("E-Mail Options"), 3120, 120, 4575, 975);
    label(mail, QStringLiteral("E-Mail From:"), 120, 240, 1635);
    m_txtMailFrom = box(mail, "txtMailFrom", 40, 1800, 240, 2655);
    label(mail, QStringLiteral("SMTP Smart Host:"), 120, 600, 1635);
    m_txtSmartHost = box(mail, "txtSmartHost", 40, 1800, 600, 2655);

    FrameBox* log =
        EditorForm::frame(this, "frameLog", QStringLiteral("Logging Options"), 120, 1200, 6135, 1335);
    label(log, QStringLiteral("Log Level:"), 120, 240, 1755);
    m_comboLog = placed(new QComboBox(log), "comboLog", 1920, 225, 855, 315);
    // Typing is allowed, but typed values are not added to the list; numbersValid checks them.
    m_comboLog->setEditable(true);
    m_comboLog->setInsertPolicy(QComboBox::NoInsert);
    // The list offers levels 1 to 10.
    for (int level = 1; level <= 10; ++level)
        m_comboLog->addItem(QString::number(level));
    m_chkLog = placed(new QCheckBox(QStringLiteral("Enable Log File"), log), "chkLog", 3120, 255, 2775, 255);
    label(log, QStringLiteral("Log File:"), 120, 600, 1755);
    m_txtLogFile = box(log, "txtLogFile", 99, 1920, 600, 4095);
    label(log, QStringLiteral("Log Directory:"), 120, 960, 1755);
    m_txtLogPath = box(log, "txtLogPath", 99, 1920, 960, 4095);

    FrameBox* html =
        EditorForm::frame(this, "frameHTML", QStringLiteral("HTML Options"), 120, 2640, 6135, 2055);
    m_chkHTML = placed(new QCheckBox(QStringLiteral("Enable HTML File Support"), html), "chkHTML", 120, 255,
                       3975, 255);
    label(html, QStringLiteral("Status File:"), 120, 600, 1755);
    m_txtHTMLStatus = box(html, "txtHTMLStatus", 100, 1920, 600, 4095);
    label(html, QStringLiteral("Log File:"), 120, 960, 1755);
    m_txtHTMLLog = box(html, "txtHTMLLog", 100, 1920, 960, 4095);
    label(html, QStringLiteral("Header File:"), 120, 1320, 1755);
    m_txtHTMLHeader = box(html, "txtHTMLHeader", 100, 1920, 1320, 3735);
    m_cmdHeader = button(html, "cmdHeader", QStringLiteral("..."), 5760, 1320, 255, 255);
    label(html, QStringLiteral("Footer File:"), 120, 1680, 1755);
    m_txtHTMLFooter = box(html, "txtHTMLFooter", 100, 1920, 1680, 3735);
    m_cmdFooter = button(html, "cmdFooter", QStringLiteral("..."), 5760, 1680, 255, 255);

    label(this, QStringLiteral("Database location:"), 240, 4920, 1755);
    // The database path and the paging queue have no design limit.
    m_txtDatabase = box(this, "txtDatabase", kNoLimit, 2040, 4920, 3735);
    m_cmdDbFile = button(this, "cmdDbFile", QStringLiteral("..."), 5880, 4920, 255, 255);
    label(this, QStringLiteral("Paging queue:"), 240, 5280, 1755);
    m_txtPageDir = box(this, "txtPageDir", kNoLimit, 2040, 5280, 4095);

    m_cmdSave = placed(new WrappingButton(QStringLiteral("&Save to Database"), this), "cmdSave", 6600, 1200,
                       1095, 495);
    m_cmdLoad = placed(new WrappingButton(QStringLiteral("&Load from Database"), this), "cmdLoad", 6600, 1800,
                       1095, 495);
    m_cmdOk = button(this, "cmdOk", QStringLiteral("&OK"), 6600, 4200, 1095, 375);
    m_cmdCancel = button(this, "cmdCancel", QStringLiteral("&Cancel"), 6600, 4680, 1095, 375);
    m_cmdHelp = button(this, "cmdHelp", QStringLiteral("&Help"), 6600, 5160, 1095, 375);
    m_cmdOk->setDefault(true);
    m_cmdHelp->setEnabled(false);

    connect(m_cmdOk, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
    connect(m_cmdDbFile, &QPushButton::clicked, this, &frmOptions::cmdDbFile_Click);
    connect(m_cmdHeader, &QPushButton::clicked, this, &frmOptions::cmdHeader_Click);
    connect(m_cmdFooter, &QPushButton::clicked, this, &frmOptions::cmdFooter_Click);
    connect(m_cmdSave, &QPushButton::clicked, this, &frmOptions::cmdSave_Click);
    connect(m_cmdLoad, &QPushButton::clicked, this, &frmOptions::cmdLoad_Click);
}

void frmOptions::Form_Load() {
    setWindowTitle(ProgramTitle() + QStringLiteral(" System Options"));
    // Stays true unless OK gets past its checks, so every other way out reports a cancel.
    m_cancelled = true;
    // With no open database, Save and Load stay disabled for the life of the dialog.
    if (!g.DBOpen) {
        m_cmdSave->setEnabled(false);
        m_cmdLoad->setEnabled(false);
    }
    DisplaySettings();
}

// Used at load and after Load from Database; showText makes sure long stored values show in full.
void frmOptions::DisplaySettings() {
    const Settings& s = g.settings;
    showText(m_txtPageDir, s.PageDir);
    showText(m_txtPings, QString::number(s.PingTries));
    showText(m_txtTimeout, QString::number(s.PingTimeout));
    showText(m_txtDatabase, s.DatabaseName);
    showText(m_txtMailFrom, s.MailFrom);
    showText(m_txtSmartHost, s.SmartHost);
    showText(m_txtLogFile, s.LogFile);
    showText(m_txtLogPath, s.LogPath);
    showText(m_txtHTMLStatus, s.HTMLStatus);
    showText(m_txtHTMLLog, s.HTMLLog);
    showText(m_txtHTMLHeader, s.HTMLHeader);
    showText(m_txtHTMLFooter, s.HTMLFooter);
    // setEditText shows the level even when it is not one of the 1 to 10 items.
    m_comboLog->setEditText(QString::number(s.DebugMode));
    m_chkLog->setChecked(s.LogEnabled);
    m_chkHTML->setChecked(s.HTMLEnabled);
}

// Each field is checked; only valid ones write their out value. With "abc" pings and a timeout of
// "70000", both fail, the timeout comes later, so its name is shown and it takes the focus.
bool frmOptions::numbersValid(qint16& pings, qint16& timeout, qint16& logLevel) {
    struct NumberBox {
        QWidget* widget;
        QString text;
        const char* name;
        qint16& value;
    };
    NumberBox boxes[] = {{m_txtPings, m_txtPings->text(), "# Test Pings:", pings},
                         {m_txtTimeout, m_txtTimeout->text(), "Ping Timeout (ms):", timeout},
                         {m_comboLog, m_comboLog->currentText(), "Log Level:", logLevel}};
    // Like the other editors: every check runs, the last failure is the one shown.
    const NumberBox* failed = nullptr;
    for (NumberBox& b : boxes) {
        const auto n = SettingToWhole(b.text, -32768, 32767);
        if (n)
            b.value = qint16(*n);
        else
            failed = &b;
    }
    if (!failed) return true;
    // chopped(1) drops the label's colon: "# Test Pings:" becomes "# Test Pings".
    EditorForm::showError(QStringLiteral("\"%1\" must be a number from -32768 to 32767.")
                              .arg(QString::fromLatin1(failed->name).chopped(1)));
    failed->widget->setFocus();
    // Only the line edits have their text selected; the combo box just takes the focus.
    if (auto* t = qobject_cast<QLineEdit*>(failed->widget)) t->selectAll();
    return false;
}

void frmOptions::cmdOK_Click() {
    qint16 pings = 0, timeout = 0, logLevel = 0;
    if (!numbersValid(pings, timeout, logLevel)) return; // stays open, nothing changed

    Settings& s = g.settings;
    // Set only after the numbers passed; a failure above leaves it true and the dialog open.
    m_cancelled = false;
    s.PageDir = m_txtPageDir->text();
    s.PingTries = pings;
    s.PingTimeout = timeout;
    s.DatabaseName = m_txtDatabase->text();
    s.MailFrom = m_txtMailFrom->text();
    s.SmartHost = m_txtSmartHost->text();
    s.LogFile = m_txtLogFile->text();
    // The separator is kept even past the box's limit for typing.
    showText(m_txtLogPath, WithFinalSeparator(m_txtLogPath->text()));
    s.LogPath = m_txtLogPath->text();
    s.HTMLStatus = m_txtHTMLStatus->text();
    s.HTMLLog = m_txtHTMLLog->text();
    s.HTMLHeader = m_txtHTMLHeader->text();
    s.HTMLFooter = m_txtHTMLFooter->text();
    s.DebugMode = logLevel;
    s.LogEnabled = m_chkLog->isChecked();
    s.HTMLEnabled = m_chkHTML->isChecked();
    // m_main gives SaveSettings the main window's edges.
    SaveSettings(g, m_store, m_main);
    accept();
}

void frmOptions::cmdCancel_Click() {
    reject();
}

QString frmOptions::SelectFile(const QString& filter, const QString& title) {
    // The picker opens in the process's current directory.
    return FileDialog::openFile({title, filter, QDir::currentPath()});
}

void frmOptions::cmdDbFile_Click() {
    const QString path = SelectFile(DatabaseFilter(),
                                    QStringLiteral("Select ") + ProgramTitle() + QStringLiteral(" Database"));
    // An empty path leaves the box as it was.
    if (!path.isEmpty()) showText(m_txtDatabase, path);
}

void frmOptions::cmdHeader_Click() {
    const QString path = SelectFile(HtmlFilter(), QStringLiteral("Select HTML Header File"));
    if (!path.isEmpty()) showText(m_txtHTMLHeader, path);
}

void frmOptions::cmdFooter_Click() {
    const QString path = SelectFile(HtmlFilter(), QStringLiteral("Select HTML Footer File"));
    if (!path.isEmpty()) showText(m_txtHTMLFooter, path);
}

void frmOptions::cmdSave_Click() {
    // Only g is passed, so the boxes are not read: it writes g.settings as they stand, without
    // edits made since the last OK.
    SaveSettingsToDB(g);
}

void frmOptions::cmdLoad_Click() {
    // The redisplay overwrites whatever was typed into the boxes.
    LoadSettingsFromDB(g);
    DisplaySettings();
}

void frmOptions::Form_Unload() {
    // m_unloaded makes the callback run at most once even if finished is emitted again.
    if (m_unloaded) return;
    m_unloaded = true;
    if (m_optionsClose) m_optionsClose(m_cancelled);
}
