#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class MainPlacement;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class SettingsStore;
struct GlobalVars;

// The options dialog over the settings held in memory. OK takes the boxes into
// the settings and saves them to the per-user store; the two database buttons
// copy the settings to and from the settings row. However it closes, it
// reports to the main window whether it was cancelled.
class frmOptions final : public QDialog {
    Q_OBJECT
public:
    using CloseCallback = std::function<void(bool cancelled)>;

    // main and optionsClose come from the main window: its edges for
    // SaveSettings and its Options_Close.
    frmOptions(GlobalVars& g, SettingsStore& store, const MainPlacement* main, CloseCallback optionsClose,
               QWidget* parent = nullptr);
    ~frmOptions() override;
    Q_DISABLE_COPY_MOVE(frmOptions)

    bool Cancelled() const { return m_cancelled; }

    // The database file's filter: the program's own database under any case
    // of its ".mdb" extension.
    static QString DatabaseFilter();
    static QString HtmlFilter();

private slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdDbFile_Click();
    void cmdHeader_Click();
    void cmdFooter_Click();
    void cmdSave_Click();
    void cmdLoad_Click();
    void Form_Unload();

private:
    void buildControls();
    void Form_Load();
    void DisplaySettings();
    QString SelectFile(const QString& filter, const QString& title);
    // The number boxes' values, or nothing after the error box naming the
    // last box that does not hold a 16-bit number.
    bool numbersValid(qint16& pings, qint16& timeout, qint16& logLevel);

    GlobalVars& g;
    SettingsStore& m_store;
    const MainPlacement* m_main;
    CloseCallback m_optionsClose;
    bool m_cancelled = true;
    bool m_unloaded = false;

    QLineEdit* m_txtPings = nullptr;
    QLineEdit* m_txtTimeout = nullptr;
    QLineEdit* m_txtMailFrom = nullptr;
    QLineEdit* m_txtSmartHost = nullptr;
    QComboBox* m_comboLog = nullptr;
    QCheckBox* m_chkLog = nullptr;
    QLineEdit* m_txtLogFile = nullptr;
    QLineEdit* m_txtLogPath = nullptr;
    QCheckBox* m_chkHTML = nullptr;
    QLineEdit* m_txtHTMLStatus = nullptr;
    QLineEdit* m_txtHTMLLog = nullptr;
    QLineEdit* m_txtHTMLHeader = nullptr;
    QLineEdit* m_txtHTMLFooter = nullptr;
    QLineEdit* m_txtDatabase = nullptr;
    QLineEdit* m_txtPageDir = nullptr;
    QPushButton* m_cmdHeader = nullptr;
    QPushButton* m_cmdFooter = nullptr;
    QPushButton* m_cmdDbFile = nullptr;
    QPushButton* m_cmdSave = nullptr;
    QPushButton* m_cmdLoad = nullptr;
    QPushButton* m_cmdOk = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    QPushButton* m_cmdHelp = nullptr;
};
