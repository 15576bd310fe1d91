#include "mainwin/Startup.h"

#include "mainwin/frmMain.h"
#include "mainwin/frmSplash.h"
#include "platform/OsVersion.h"
#include "store/GlobalVars.h"
#include "store/ProgramSettings.h"

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>

namespace {
// Closes the open popups and the innermost modal window, as its Cancel
// (Escape) does: nothing it holds is stored. Its caller goes on (an outer
// window may open a box after it) before the next call closes the next one.
void CancelInnermostWindow() {
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    QWidget* w = QApplication::activeModalWidget();
    if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
    else if (w)
        w->close();
}
} // namespace

Startup::Startup(GlobalVars& g, SettingsStore& store, QObject* parent)
    : QObject(parent), g(g), m_store(store) {}

Startup::~Startup() {
    delete m_splash.data();
}

frmSplash* Startup::splash() const {
    return m_splash.data();
}

void Startup::Main() {
    m_mainLoopLevel = QThread::currentThread()->loopLevel();
    g.OSInfo = OSVersionInfo{};
    g.OSInfo.dwOSVersionInfoSize = 148;
    GetVersionEx(g.OSInfo);
    ConvertOldSettings(g, m_store);
    m_splash = new frmSplash(g.OSInfo, [this] { splashUnloaded(); });
    m_splash->show();
    m_splash->activateWindow();
    QCoreApplication::processEvents();
    LoadMain();
}

frmMain& Startup::LoadMain() {
    if (!m_main) {
        m_main = std::make_unique<frmMain>(g, m_store);
        connect(m_main.get(), &frmMain::unloaded, this, &Startup::finished);
        if (wireMain) wireMain(*m_main);
        m_main->Load();
    }
    return *m_main;
}

void Startup::splashUnloaded() {
    if (m_quitting) return;
    frmMain& main = LoadMain();
    main.show();
    main.sysTimer()->start();
}

void Startup::Quit() {
    if (m_quitting) return;
    m_quitting = true;
    // Not from inside the caller: it may be a signal's notifier in a nested loop.
    QTimer::singleShot(0, this, &Startup::quitWhenUnwound);
}

void Startup::quitWhenUnwound() {
    CancelInnermostWindow();
    // A cancelled window's loop ends once control returns to it, and a tick
    // ends its step (a mail send within its time limits): the database stays
    // open for them until then.
    frmMain* main = m_main.get();
    if (QApplication::activeModalWidget() || QThread::currentThread()->loopLevel() > m_mainLoopLevel ||
        (main && main->ticking())) {
        QTimer::singleShot(20, this, &Startup::quitWhenUnwound);
        return;
    }
    if (main)
        main->close(); // unloads: the database closed, the settings saved, finished
    else
        emit finished();
    if (m_splash) m_splash->close(); // the main window is not shown
}
