#include "platform/qt/DisplayCheck.h"

#include <QByteArrayList>
#include <QFile>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

const char kHint[] = "Start it from a terminal in a desktop session.";

// The platforms named by QT_QPA_PLATFORM ("xcb", "wayland;xcb", "offscreen:size=...").
QByteArrayList namedPlatforms() {
    QByteArrayList names;
    for (const QByteArray& entry : qgetenv("QT_QPA_PLATFORM").split(';')) {
        const qsizetype colon = entry.indexOf(':');
        const QByteArray name = (colon < 0 ? entry : entry.left(colon)).trimmed();
        if (!name.isEmpty()) names << name;
    }
    return names;
}

// Why the X display named by DISPLAY cannot be opened; empty when it can.
QString xProblem(const QByteArray& display) {
    if (display.isEmpty()) return QStringLiteral("no display found (DISPLAY is not set)");
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const int error = xcb_connection_has_error(c);
    xcb_disconnect(c);
    QString why;
    switch (error) {
    case 0:
        return {};
    case XCB_CONN_CLOSED_PARSE_ERR:
        why = QStringLiteral("that is not a display name");
        break;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        why = QStringLiteral("that display has no such screen");
        break;
    default:
        why = QStringLiteral("no X server answers there, or it refused the connection");
    }
    return QStringLiteral("cannot open the display \"%1\" (DISPLAY): %2")
        .arg(QString::fromLocal8Bit(display), why);
}

// Why no Wayland compositor can be reached as Qt would reach it; empty when one answers.
QString waylandProblem() {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) return {}; // a connection handed over
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty()) name = "wayland-0";
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString what = QStringLiteral("cannot open the Wayland display \"%1\" (WAYLAND_DISPLAY): ")
                             .arg(QString::fromLocal8Bit(name));
    if (!name.startsWith('/') && runtime.isEmpty())
        return what + QStringLiteral("XDG_RUNTIME_DIR is not set");
    const QByteArray path = name.startsWith('/') ? name : runtime + '/' + name;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    bool answers = false;
    if (size_t(path.size()) < sizeof addr.sun_path) {
        memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        answers = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0) ::close(fd);
    }
    if (answers) return {};
    return what + QStringLiteral("nothing answers at ") + QFile::decodeName(path);
}

} // namespace

QString DisplayProblem() {
    const QByteArrayList named = namedPlatforms();
    const QByteArray display = qgetenv("DISPLAY");
    if (named.isEmpty() && display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("Telemond: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n") +
               QLatin1String(kHint);
    // Which of the two window systems Qt tries; any other platform is left to Qt.
    bool x = named.isEmpty(), wayland = false;
    if (named.isEmpty())
        wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    for (const QByteArray& name : named) {
        if (name == "xcb")
            x = true;
        else if (name.startsWith("wayland"))
            wayland = true;
        else
            return {};
    }
    QStringList problems;
    if (wayland) {
        const QString p = waylandProblem();
        if (p.isEmpty()) return {};
        problems << p;
    }
    if (x) {
        const QString p = xProblem(display);
        if (p.isEmpty()) return {};
        problems.prepend(p);
    }
    return QStringLiteral("Telemond: ") + problems.join(QStringLiteral(".\nTelemond: ")) +
           QStringLiteral(".\n") + QLatin1String(kHint);
}
