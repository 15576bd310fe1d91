#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class SettingsStore;
class frmMain;
class frmSplash;
struct GlobalVars;

// The program's start: the operating-system record, the one-time settings
// migration, the splash window, and the main window loaded hidden behind it.
// The main window shows, and its timer starts, when the splash closes.
class Startup final : public QObject {
    Q_OBJECT
public:
    Startup(GlobalVars& g, SettingsStore& store, QObject* parent = nullptr);
    ~Startup() override;

    // Runs once, from the program's event loop; returns with the splash on the screen.
    void Main();

    // Called with the new main window before its Form_Load runs, to wire its hooks.
    std::function<void(frmMain&)> wireMain;

    // Ends the program as File, Exit does, from the event loop (a stop signal):
    // every modal window is closed as by its Cancel, and the main window closes
    // once the code that opened them, and a tick under way, have returned.
    // Runs once; later calls do nothing.
    void Quit();

    frmMain* mainWindow() const { return m_main.get(); }
    frmSplash* splash() const;

signals:
    // The main window has unloaded: the program ends.
    void finished();

private:
    // Loads the main window if it is not loaded yet.
    frmMain& LoadMain();
    void splashUnloaded();
    void quitWhenUnwound();

    GlobalVars& g;
    SettingsStore& m_store;
    std::unique_ptr<frmMain> m_main;
    QPointer<frmSplash> m_splash;
    bool m_quitting = false;
    int m_mainLoopLevel = 0; // the event loop Main ran in: the program ends there
};
