#pragma once

#include <QByteArray>
#include <QString>

// Why Qt's platform `platform` ("wayland", "wayland-egl", ...) could not use
// the Wayland compositor that Qt would reach (WAYLAND_DISPLAY, else
// "wayland-0", in XDG_RUNTIME_DIR): nothing answers there, Qt's plugin for
// the platform is missing, or what answers does not list its globals within
// `seconds`, as Qt asks first, or has no wl_compositor. Empty when it could;
// otherwise one line for the operator that names the display and the path.
QString WaylandProblem(const QByteArray& platform, int seconds);
