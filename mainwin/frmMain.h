#pragma once

#include "mainwin/MainView.h"
#include "store/ProgramSettings.h"

#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class SettingsStore;
class TableGrid;
class Heartbeat;
class frmAbout;
struct GlobalVars;

// The program's one permanent window: status grid, message list, activity
// label, clock, menus. It only shows and forwards; the work is done by the
// core logic and by the hooks wired at start-up.
class frmMain final : public QMainWindow, public MainView {
    Q_OBJECT
public:
    frmMain(GlobalVars& g, SettingsStore& store, QWidget* parent = nullptr);
    ~frmMain() override;

    // Runs Form_Load, once. The start routine calls it after wiring the hooks.
    void Load();
    bool loaded() const { return m_loaded; }

    // Operations of other subsystems; null ones do nothing.
    MainHooks hooks;
    // Windows built elsewhere. A list window or the options dialog shows
    // modally and calls its close callback when it unloads; while a hook is
    // missing, the entry behaves as if the window had been closed at once.
    struct WindowHooks {
        std::function<void()> showOptions; // replaces frmOptions, which the entry shows when unset
        std::function<void()> showEntityList;
        std::function<void()> showPersonnelList;
        std::function<void()> showNotifyList;
        std::function<void(qint16)> showAgent;
        std::function<void(qint16)> unloadAgent;
    } windows;

    // MainView
    Grid& grdInfo() override;
    void setProgressRange(double min, double max) override;
    void setProgressValue(double value) override;
    double progressValue() const override { return m_progressValue; }
    double progressMax() const override { return m_progressMax; }
    void toggleBeat() override;
    void setClockText(const QString& text) override;
    void itemOptions_Click() override;
    void showAgent(qint16 checkType) override;
    void unloadAgent(qint16 checkType) override;

    // Public operations of the window.
    void CloseDatabase();
    void Notify_Close();
    void Personnel_Close();
    void Modify_Close();
    void Options_Close(bool cancelled);

    // The window's edges and minimized state, and the per-user store, for
    // SaveSettings (the options dialog's OK saves through them too).
    MainPlacement& placement() { return m_placement; }
    SettingsStore& settingsStore() { return m_store; }
    QTimer* sysTimer() const { return m_sysTimer; }
    // True while a tick of sysTimer runs (a check window or a mail send may wait inside it).
    bool ticking() const { return m_ticking; }

    // The window's outer size as the layout counts it (twips): the client area
    // below the menu bar plus the borders, title bar and menu bar of the design.
    double outerWidthTwips() const;
    double outerHeightTwips() const;
    void ArrangeControls();

    static constexpr int kClientWidthTwips = 8505; // design client area
    static constexpr int kClientHeightTwips = 6690;
    static constexpr int kMinOuterWidthTwips = 5805;
    static constexpr int kMinOuterHeightTwips = 5520;

signals:
    // Form_Unload has run: the database is closed and the settings saved.
    void unloaded();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private slots:
    void sysTimer_Timer();
    void cmdScan_Click();
    void cmdExpire_Click();
    void itemExit_Click();
    void itemModifyEntity_Click();
    void itemModifyPersonnel_Click();
    void itemModifyNotification_Click();
    void itemAbout_Click();
    void updateStatusPanels();

private:
    class Placement final : public MainPlacement {
    public:
        explicit Placement(frmMain& w) : m_w(w) {}
        void setMainLeft(float twips) override;
        void setMainTop(float twips) override;
        float mainLeft() const override;
        float mainTop() const override;
        bool isMinimized() const override;

    private:
        frmMain& m_w;
    };

    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void InitializeDatabase();
    // Moves the window to the middle of the primary screen when no part of it is on any screen.
    void KeepOnAScreen();
    void buildControls();
    void buildMenus();
    void connectLog();
    void placeStatusBar();
    QAction* addItem(QMenu* menu, const char* name, const QString& caption, void (frmMain::*slot)());

    GlobalVars& g;
    SettingsStore& m_store;
    Placement m_placement;
    bool m_loaded = false;
    bool m_unloadDone = false;
    bool m_ticking = false;
    double m_progressMin = 0, m_progressMax = 1, m_progressValue = 0;
    bool m_progressPending = false;
    int m_barPaintedValue = 0; // the bar's value when it was last asked to paint
    qint64 m_panelMinute = -1;
    QLocale m_panelLocale;

    QWidget* m_client = nullptr;
    QLabel* m_lblTitle = nullptr;
    Heartbeat* m_beat = nullptr;
    QLabel* m_image2 = nullptr;
    TableGrid* m_grdInfo = nullptr;
    QProgressBar* m_progressBar1 = nullptr;
    QListWidget* m_listMessages = nullptr;
    QFrame* m_frame1 = nullptr;
    QLabel* m_image1 = nullptr;
    QPushButton* m_cmdScan = nullptr;
    QPushButton* m_cmdExpire = nullptr;
    QLabel* m_lblProc = nullptr;
    QLabel* m_lblTime = nullptr;
    QStatusBar* m_statusBar1 = nullptr;
    QLabel* m_panelDate = nullptr;
    QLabel* m_panelTime = nullptr;
    QLabel* m_panelVersion = nullptr;
    QTimer* m_sysTimer = nullptr;
    QTimer* m_panelTimer = nullptr;
    QPointer<frmAbout> m_about;
};
