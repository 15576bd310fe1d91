/*
 * Tells, before Qt's Wayland platform is started, whether it could work, and if not gives one line
 * for the operator saying why. WaylandProblem works out the socket path from the environment and
 * connects with a send timeout. Only once the connection is up does it ask pluginProblem whether
 * Qt's plugin is found and loads. Only after that does handshake, on the same socket, send the
 * requests Qt sends first and read the replies through Words until the sync answers. Each step
 * returns an empty string when all is well, and the socket is closed before the result is
 * returned.
 */
#include "platform/qt/WaylandProbe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Qt's plugin for the platform, looked for as Qt looks for it (the folder in
// QT_QPA_PLATFORM_PLUGIN_PATH, then "platforms" in each plugin path), and
// loaded: Qt aborts on a plugin it finds and cannot load just as on none.
QString pluginProblem(const QByteArray& platform) {
    // The folder from the environment is searched first, then each library path's "platforms"
    // folder; the first plugin found that serves the name decides the result.
    QStringList dirs;
    if (const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty()) dirs << own;
    for (const QString& path : QCoreApplication::libraryPaths())
        dirs << path + QStringLiteral("/platforms");
    const QString name = QString::fromLocal8Bit(platform);
    for (const QString& dir : dirs) {
        const QDir d(dir);
        for (const QString& file : d.entryList(QDir::Files)) {
            if (!QLibrary::isLibrary(file)) continue;
            // Reading the metadata does not load the library; only a plugin whose IID and keys
            // match is loaded below.
            QPluginLoader loader(d.filePath(file));
            const QJsonObject meta = loader.metaData();
            if (!meta.value(QLatin1String("IID"))
                     .toString()
                     .startsWith(QLatin1String("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface")))
                continue;
            const QJsonArray keys =
                meta.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray();
            // Keys are compared case-insensitively, so a key "Wayland" serves the platform
            // "wayland".
            const bool serves = std::any_of(keys.begin(), keys.end(), [&name](const QJsonValue& key) {
                return key.toString().compare(name, Qt::CaseInsensitive) == 0;
            });
            if (!serves) continue;
            // A plugin that fails to load ends the search: later files that might serve the same
            // name are not tried.
            if (loader.load()) return {};
            return QStringLiteral("Qt's platform plugin \"%1\" (%2) cannot be loaded: %3")
                .arg(name, loader.fileName(), loader.errorString());
        }
    }
    // Debian's qt6-wayland holds "wayland" and "wayland-egl".
    const bool debian = name == QLatin1String("wayland") || name == QLatin1String("wayland-egl");
    return QStringLiteral("Qt's platform plugin \"%1\" is not installed%2")
        .arg(name, debian ? QStringLiteral(" (Debian package qt6-wayland)") : QString());
}

// Bytes of the wire protocol: 32-bit words in this machine's byte order.
struct Words {
    const char* data;
    size_t size;
    // A word that would run past size reads as 0, so a short message yields zeros rather than a
    // read out of range.
    quint32 at(size_t offset) const {
        quint32 w = 0;
        if (offset + 4 <= size) std::memcpy(&w, data + offset, 4);
        return w;
    }
    // A string argument: its length with the final NUL, then its bytes.
    QByteArray string(size_t offset) const {
        const size_t length = at(offset);
        // A zero length, or one that runs past the arguments, gives an empty string;
        // "wl_compositor" has length 14 and its 13 bytes are copied without the NUL.
        if (length == 0 || offset + 4 + length > size) return {};
        return QByteArray(data + offset + 4, qsizetype(length - 1));
    }
};

// What Qt's plugin asks first: the registry's globals (wl_display.get_registry
// as object 2), then wl_display.sync as object 3, whose "done" ends the list.
// A message is its object, size << 16 | opcode, then its arguments.
QString handshake(int fd, const QString& path, int seconds) {
    const QDeadlineTimer deadline(seconds * 1000);
    // On object 1 (the display): opcode 1 (get_registry) with new id 2, then opcode 0 (sync) with
    // new id 3; each message is 12 bytes.
    const quint32 ask[] = {1, (12u << 16) | 1, 2, 1, (12u << 16) | 0, 3};
    if (::send(fd, ask, sizeof ask, MSG_NOSIGNAL) != qsizetype(sizeof ask))
        return QStringLiteral("what answers at %1 closed the connection: no Wayland compositor").arg(path);
    // Room for the largest message (its size is 16 bits), so one always fits.
    std::array<char, 1 << 16> in;
    size_t have = 0;
    bool compositor = false;
    for (;;) {
        size_t used = 0;
        // Only whole messages are handled; a partial one stays in the buffer for the next receive.
        while (have - used >= 8) {
            const Words head{in.data() + used, 8};
            const quint32 object = head.at(0), size = head.at(4) >> 16, opcode = head.at(4) & 0xffff;
            // Any message shorter than its 8-byte header, or not a whole number of words, cannot
            // be Wayland.
            if (size < 8 || size % 4 != 0)
                return QStringLiteral("what answers at %1 is no Wayland compositor").arg(path);
            if (have - used < size) break;
            const Words args{in.data() + used + 8, size - 8};
            used += size;
            // The error event's arguments are the object, the code and then the message string at
            // offset 8.
            if (object == 1 && opcode == 0) // wl_display.error
                return QStringLiteral("the compositor at %1 refused: %2")
                    .arg(path, QString::fromUtf8(args.string(8)));
            // A registry global holds its numeric name at offset 0 and the interface string at
            // offset 4.
            if (object == 2 && opcode == 0 && args.string(4) == "wl_compositor") compositor = true;
            // Done on callback 3 arrives after every global that was sent before it, so the list
            // is complete at this point.
            if (object == 3 && opcode == 0) {
                if (compositor) return {};
                return QStringLiteral("the compositor at %1 has no wl_compositor to draw windows with")
                    .arg(path);
            }
        }
        // The unread tail is moved to the front; since a message is at most 65532 bytes, a whole
        // one always fits after the move.
        std::memmove(in.data(), in.data() + used, have - used);
        have -= used;
        pollfd p{fd, POLLIN, 0};
        // A single deadline covers the whole handshake: each wait gets only what is left of it,
        // never less than 0.
        const int ready = ::poll(&p, 1, int(std::max<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0)
            return QStringLiteral("no Wayland compositor answered at %1 within %2 seconds")
                .arg(path)
                .arg(seconds);
        // If poll failed for a reason other than EINTR, recv is skipped and the errno from poll is
        // reported.
        const ssize_t got = ready < 0 ? -1 : ::recv(fd, in.data() + have, in.size() - have, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A receive of 0 bytes means the other end closed the connection.
        if (got <= 0)
            return QStringLiteral("what answers at %1 is no Wayland compositor (%2)")
                .arg(path, got < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                   : QStringLiteral("it closed the connection"));
        have += size_t(got);
    }
}

} // namespace

QString WaylandProblem(const QByteArray& platform, int seconds) {
    // With WAYLAND_SOCKET set, Qt uses a connection it was handed rather than a path, so there is
    // nothing to check.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) return {}; // a connection handed over
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty()) name = "wayland-0";
    const auto said = [&name](const char* verb, const QString& why) {
        return QStringLiteral("cannot %1 the Wayland display \"%2\" (WAYLAND_DISPLAY): %3")
            .arg(QLatin1String(verb), QString::fromLocal8Bit(name), why);
    };
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // A name starting with '/' is used as the path itself; otherwise it is joined onto
    // XDG_RUNTIME_DIR.
    if (!name.startsWith('/') && runtime.isEmpty())
        return said("open", QStringLiteral("XDG_RUNTIME_DIR is not set"));
    const QByteArray path = name.startsWith('/') ? name : runtime + '/' + name;
    const QString shown = QFile::decodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must keep room for the final NUL, which the zero-initialised address already holds
    // after the copy.
    if (size_t(path.size()) >= sizeof addr.sun_path)
        return said("open", QStringLiteral("nothing answers at ") + shown);
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return said("open", QString::fromLocal8Bit(std::strerror(errno)));
    // A listener whose queue is full keeps connect waiting: not for ever.
    const timeval limit{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    QString problem;
    // With SO_SNDTIMEO set, a connect that runs out of time fails with EAGAIN or EINPROGRESS; any
    // other error means nothing is listening.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        problem = said("open", errno == EAGAIN || errno == EINPROGRESS
                                   ? QStringLiteral("no Wayland compositor answered at %1 within %2 seconds")
                                         .arg(shown)
                                         .arg(seconds)
                                   : QStringLiteral("nothing answers at ") + shown);
    else if (const QString plugin = pluginProblem(platform); !plugin.isEmpty())
        problem = said("use", plugin);
    else if (const QString answer = handshake(fd, shown, seconds); !answer.isEmpty())
        problem = said("open", answer);
    ::close(fd);
    return problem;
}
