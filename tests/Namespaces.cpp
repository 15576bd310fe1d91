#include "Namespaces.h"

#include <QMap>
#include <QProcess>
#include <unistd.h>

namespace {

QString what(Namespaces needs) {
    switch (needs) {
    case Namespaces::Network:
        return QStringLiteral("a network namespace");
    case Namespaces::Mount:
        return QStringLiteral("a private mount namespace");
    case Namespaces::NetworkAndMount:
        break;
    }
    return QStringLiteral("a network and a private mount namespace");
}

QString ask(Namespaces needs) {
    if (::geteuid() != 0) return QStringLiteral("needs root to make ") + what(needs);
    QStringList args;
    if (int(needs) & int(Namespaces::Network)) args << QStringLiteral("-n");
    if (int(needs) & int(Namespaces::Mount))
        args << QStringLiteral("-m") << QStringLiteral("--propagation=private");
    args << QStringLiteral("true");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("unshare"), args);
    if (!p.waitForStarted(10000))
        return QStringLiteral("unshare is not installed (Debian package util-linux)");
    if (!p.waitForFinished(30000)) return QStringLiteral("unshare did not end");
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {};
    return QStringLiteral("no %1 here: %2").arg(what(needs), QString::fromLocal8Bit(p.readAll()).trimmed());
}

} // namespace

QString NamespacesMissing(Namespaces needs) {
    static QMap<Namespaces, QString> known;
    if (!known.contains(needs)) known.insert(needs, ask(needs));
    return known.value(needs);
}
