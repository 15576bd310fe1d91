#include "mainwin/Monitor.h"
#include "mainwin/Startup.h"
#include "mainwin/frmMain.h"
#include "platform/Clock.h"
#include "platform/FileDialog.h"
#include "platform/MsgBox.h"
#include "platform/SettingsStore.h"
#include "platform/qt/PaintSetup.h"
#include "platform/qt/QtFileDialog.h"
#include "platform/qt/QtMsgBox.h"
#include "store/GlobalVars.h"

#include <QApplication>
#include <cstdio>
#include <memory>

namespace {
// Qt aborts when no window system can be reached; with no display named at all,
// say so plainly instead. A platform chosen by QT_QPA_PLATFORM (offscreen, say)
// needs none.
bool DisplayNamed() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name)) return true;
    return false;
}
} // namespace

int main(int argc, char** argv) {
    if (!DisplayNamed()) {
        std::fputs("Telemond: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "Start it from a terminal in a desktop session.\n",
                   stderr);
        return 1;
    }
    UseCachedLocalTimeZone();
    SendRepaintsOverTheConnection();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Telemond"));
    KeepPaintingOnOneWorker();
    QtMsgBox msgBox;
    MsgBox::setBackend(&msgBox);
    QtFileDialog fileDialog;
    FileDialog::setBackend(&fileDialog);

    SystemClock clock;
    GlobalVars g(clock);
    IniSettingsStore store;
    Startup startup(g, store);
    std::unique_ptr<Monitor> monitor;
    startup.wireMain = [&](frmMain& w) {
        msgBox.setOwner(&w);
        fileDialog.setOwner(&w);
        monitor = std::make_unique<Monitor>(g, w);
    };
    QObject::connect(&startup, &Startup::finished, &app, &QApplication::quit);
    startup.Main();
    const int rc = app.exec();
    FileDialog::setBackend(nullptr);
    MsgBox::setBackend(nullptr);
    return rc;
}
