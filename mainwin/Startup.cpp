#include "mainwin/Startup.h"

#include "mainwin/frmMain.h"
#include "mainwin/frmSplash.h"
#include "platform/OsVersion.h"
#include "store/GlobalVars.h"
#include "store/ProgramSettings.h"

#include <QCoreApplication>
#include <QTimer>

Startup::Startup(GlobalVars& g, SettingsStore& store, QObject* parent)
    : QObject(parent), g(g), m_store(store) {}

Startup::~Startup() {
    delete m_splash.data();
}

frmSplash* Startup::splash() const {
    return m_splash.data();
}

void Startup::Main() {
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
    frmMain& main = LoadMain();
    main.show();
    main.sysTimer()->start();
}
