#include "platform/FileOpen.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileOpen {

namespace {

QString describe(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool hasControlCharacter(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    return false;
}

// Accepts 1 to 255 ASCII letters, digits, '-', '_' and '.', not starting with '.' or '-'; for
// example "fs-01.lan" passes and "-x" fails.
bool isServerName(const QString& name) {
    if (name.isEmpty() || name.size() > 255) return false;
    const QChar first = name.front();
    if (first == u'.' || first == u'-') return false;
    for (const QChar c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'-' || c == u'_' || c == u'.';
        if (!ok) return false;
    }
    return true;
}

// The empty array is the failure signal that OpenForReading tests, and the reason is stored only
// when a slot is given.
QByteArray refuse(QString* why, const QString& text) {
    if (why) *why = text;
    return {};
}

Result openLocal(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // A NUL would cut the name short and open another file.
    if (name.contains('\0')) return {false, describe(EINVAL)};
    // Non-blocking so that a FIFO without a writer does not hang the check.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {false, describe(errno)};
    struct stat st {};
    // A failing fstat counts as not a directory, so the open alone decides the result.
    const bool isDir = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    // Linux opens a directory for reading; the check wants a file.
    if (isDir) return {false, describe(EISDIR)};
    return {true, {}};
}

} // namespace

bool IsUncPath(const QString& path) {
    return path.startsWith(QLatin1String("\\\\"));
}

QByteArray SmbUrl(const QString& uncPath, QString* why) {
    if (!IsUncPath(uncPath)) return refuse(why, QStringLiteral("Not a UNC path"));
    if (hasControlCharacter(uncPath)) return refuse(why, QStringLiteral("Control character in UNC path"));
    static const QRegularExpression separator(QStringLiteral("[\\\\/]"));
    // The two leading backslashes are dropped and both kinds of separator split, so
    // \\srv\share/a\b gives srv, share, a, b.
    const QStringList parts = uncPath.mid(2).split(separator);
    const QString& server = parts.at(0);
    if (!isServerName(server)) return refuse(why, QStringLiteral("Invalid server name in UNC path"));
    // An empty share must not let the next name become the share.
    const QString share = parts.value(1);
    if (share.isEmpty()) return refuse(why, QStringLiteral("No share name in UNC path"));
    if (share == u'.' || share == QLatin1String(".."))
        return refuse(why, QStringLiteral("Invalid share name in UNC path"));

    QByteArray url = "smb://" + server.toLatin1() + '/' + QUrl::toPercentEncoding(share);
    // Segments from index 2 on are the path below the share; doubled separators give empty
    // segments, which are skipped like ".".
    for (qsizetype i = 2; i < parts.size(); ++i) {
        const QString& segment = parts.at(i);
        if (segment.isEmpty() || segment == u'.') continue;
        if (segment == QLatin1String(".."))
            return refuse(why, QStringLiteral("\"..\" is not allowed in a UNC path"));
        url += '/' + QUrl::toPercentEncoding(segment);
    }
    return url;
}

Result OpenForReading(const QString& path) {
    if (!IsUncPath(path)) return openLocal(path);
    QString why;
    const QByteArray url = SmbUrl(path, &why);
    if (url.isEmpty()) return {false, why};
    return OpenSmbUrl(url);
}

} // namespace FileOpen
