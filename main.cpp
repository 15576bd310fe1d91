#include "mainwin/Monitor.h"
#include "mainwin/Startup.h"
#include "mainwin/frmMain.h"
#include "platform/Clock.h"
#include "platform/FileDialog.h"
#include "platform/MsgBox.h"
#include "platform/SettingsStore.h"
#include "platform/StopSignals.h"
#include "platform/qt/DisplayCheck.h"
#include "platform/qt/PaintSetup.h"
#include "platform/qt/QtFileDialog.h"
#include "platform/qt/QtMsgBox.h"
#include "store/GlobalVars.h"

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    // An ignored SIGCHLD passes through exec from whoever started us, and makes
    // the kernel reap our children unasked: the display check and the ssh of a
    // service check would find nothing to wait for.
    std::signal(SIGCHLD, SIG_DFL);
    const DisplayChoice display = ChooseDisplay();
    if (!display.problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(display.problem));
        return 1;
    }
    if (!display.passedOver.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(display.passedOver));
    if (!display.platform.isEmpty()) qputenv("QT_QPA_PLATFORM", display.platform);
    UseCachedLocalTimeZone();
    SendRepaintsOverTheConnection();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Telemond"));
    KeepPaintingOnOneWorker();
    // Caught from here on; a stop signal closes the program once it runs.
    StopSignals stopSignals;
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
    QObject::connect(&stopSignals, &StopSignals::received, &startup, &Startup::Quit);
    // The start runs in the event loop, where the program also ends.
    QTimer::singleShot(0, &startup, [&] {
        startup.Main();
        stopSignals.start();
    });
    const int rc = app.exec();
    FileDialog::setBackend(nullptr);
    MsgBox::setBackend(nullptr);
    return rc;
}
