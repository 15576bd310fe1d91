#include "platform/qt/DisplayCheck.h"

#include "platform/qt/WaylandProbe.h"

#include <QByteArrayList>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

const char kHint[] = "Start it from a terminal in a desktop session.";

// The platforms named by QT_QPA_PLATFORM ("xcb", "wayland;xcb", "offscreen:size=..."), as given.
QByteArrayList namedPlatforms() {
    QByteArrayList entries;
    for (const QByteArray& entry : qgetenv("QT_QPA_PLATFORM").split(';'))
        if (!entry.trimmed().isEmpty()) entries << entry.trimmed();
    return entries;
}

// "offscreen" of "offscreen:size=...".
QByteArray platformName(const QByteArray& entry) {
    const qsizetype colon = entry.indexOf(':');
    return (colon < 0 ? entry : entry.left(colon)).trimmed();
}

// libxcb's reason for a connection that failed, in words; empty for none.
QString xConnectWords(int error) {
    switch (error) {
    case 0:
        return {};
    case XCB_CONN_CLOSED_PARSE_ERR:
        return QStringLiteral("that is not a display name");
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return QStringLiteral("that display has no such screen");
    default:
        return QStringLiteral("no X server answers there, or it refused the connection");
    }
}

// Why the X display named by DISPLAY cannot be opened; empty when it can.
// libxcb waits for the server's first answer without a limit, so a child
// process asks (its exit status carries libxcb's answer) and one still waiting
// after the limit is ended; the program itself stays single-threaded.
QString xProblem(const QByteArray& display) {
    if (display.isEmpty()) return QStringLiteral("no display found (DISPLAY is not set)");
    std::fflush(nullptr); // nothing buffered is written twice by the child
    const pid_t child = ::fork();
    if (child == 0) {
        xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
        const int error = xcb_connection_has_error(c);
        xcb_disconnect(c);
        ::_exit(error & 0x7F);
    }
    std::optional<int> error;
    if (child < 0) { // no child: ask directly, without the limit
        xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
        error = xcb_connection_has_error(c);
        xcb_disconnect(c);
    } else {
        // A few milliseconds between looks: an answering display takes about one.
        const timespec pause{0, 2'000'000};
        int status = 0;
        pid_t done = 0;
        for (int waited = 0; waited < kDisplayAnswerSeconds * 500; ++waited) {
            done = ::waitpid(child, &status, WNOHANG);
            if (done != 0) break;
            ::nanosleep(&pause, nullptr);
        }
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        } else {
            error = done == child && WIFEXITED(status) ? WEXITSTATUS(status) : XCB_CONN_ERROR;
        }
    }
    const QString why =
        error ? xConnectWords(*error)
              : QStringLiteral("no X server answered there within %1 seconds").arg(kDisplayAnswerSeconds);
    if (why.isEmpty()) return {};
    return QStringLiteral("cannot open the display \"%1\" (DISPLAY): %2")
        .arg(QString::fromLocal8Bit(display), why);
}

} // namespace

DisplayChoice ChooseDisplay() {
    const QByteArrayList named = namedPlatforms();
    const QByteArray display = qgetenv("DISPLAY");
    if (named.isEmpty() && display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {QStringLiteral("Telemond: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n") +
                    QLatin1String(kHint),
                {},
                {}};
    // The platforms Qt tries, in its order.
    QByteArrayList order = named;
    if (named.isEmpty()) {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
            order << "wayland";
        order << "xcb";
    }
    QStringList problems;
    // Without DISPLAY no X display was tried: the displays that were come first.
    QString xUnset;
    const auto lines = [&] {
        QStringList all = problems;
        if (!xUnset.isEmpty())
            all << (all.isEmpty() ? xUnset : QStringLiteral("no X display either (DISPLAY is not set)"));
        return QStringLiteral("Telemond: ") + all.join(QStringLiteral(".\nTelemond: "));
    };
    for (const QByteArray& entry : order) {
        const QByteArray name = platformName(entry);
        const bool x = name == "xcb", wayland = name.startsWith("wayland");
        // Any other platform (offscreen, ...) is left to Qt.
        const QString p = x         ? xProblem(display)
                          : wayland ? WaylandProblem(name, kDisplayAnswerSeconds)
                                    : QString();
        if (p.isEmpty()) {
            if (problems.isEmpty() && xUnset.isEmpty()) return {};
            // Qt would try the display that cannot be used first: it waits on
            // one that does not answer, and aborts on a plugin it cannot load.
            const QString instead =
                x ? QStringLiteral("the X display \"%1\" (DISPLAY)").arg(QString::fromLocal8Bit(display))
                  : QStringLiteral("the platform \"%1\"").arg(QString::fromLocal8Bit(name));
            return {{}, lines() + QStringLiteral("; using %1 instead.").arg(instead), entry};
        }
        // The X display is named first, as the one most sessions have.
        if (x && display.isEmpty())
            xUnset = p;
        else if (x)
            problems.prepend(p);
        else
            problems << p;
    }
    return {lines() + QStringLiteral(".\n") + QLatin1String(kHint), {}, {}};
}
