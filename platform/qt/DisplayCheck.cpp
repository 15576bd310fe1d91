#include "platform/qt/DisplayCheck.h"

#include <QByteArrayList>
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

// True when Qt tries the X display named by DISPLAY and nothing else.
bool onlyX(const QByteArrayList& named) {
    if (!named.isEmpty()) {
        for (const QByteArray& name : named)
            if (name != "xcb") return false;
        return true;
    }
    // Left to itself, Qt tries Wayland first in a Wayland session.
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qgetenv("XDG_SESSION_TYPE") != "wayland";
}

QString why(int xcbError) {
    switch (xcbError) {
    case XCB_CONN_CLOSED_PARSE_ERR:
        return QStringLiteral("that is not a display name");
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return QStringLiteral("that display has no such screen");
    default:
        return QStringLiteral("no X server answers there, or it refused the connection");
    }
}

} // namespace

QString DisplayProblem() {
    const QByteArrayList named = namedPlatforms();
    const QByteArray display = qgetenv("DISPLAY");
    if (named.isEmpty() && display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("Telemond: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n") +
               QLatin1String(kHint);
    if (!onlyX(named)) return {};
    if (display.isEmpty())
        return QStringLiteral("Telemond: no display found (DISPLAY is not set).\n") + QLatin1String(kHint);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const int error = xcb_connection_has_error(c);
    xcb_disconnect(c);
    if (error == 0) return {};
    return QStringLiteral("Telemond: cannot open the display \"%1\" (DISPLAY): %2.\n")
               .arg(QString::fromLocal8Bit(display), why(error)) +
           QLatin1String(kHint);
}
