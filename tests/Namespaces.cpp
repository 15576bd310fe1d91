/*
 * Decides whether this machine can give a test a network namespace, a mount namespace or both, and
 * answers with an empty text when it can or a reason when it cannot. parts splits the flag value
 * into single namespaces with readable names. ask runs unshare to create them around the command
 * true and turns a failure into a reason. NamespacesMissing checks for root first, checks each
 * part of a combination by calling itself, and caches every answer in a function-static map.
 */
#include "Namespaces.h"

#include <QMap>
#include <QProcess>
#include <unistd.h>

namespace {

// The single namespaces asked for, each with its name.
QList<std::pair<Namespaces, QString>> parts(Namespaces needs) {
    QList<std::pair<Namespaces, QString>> all;
    // Flags are tested bit by bit, so NetworkAndMount (3) yields two entries, Network first.
    if (int(needs) & int(Namespaces::Network))
        all.append({Namespaces::Network, QStringLiteral("network namespace")});
    if (int(needs) & int(Namespaces::Mount))
        all.append({Namespaces::Mount, QStringLiteral("private mount namespace")});
    return all;
}

QString ask(Namespaces needs) {
    QStringList args, names;
    for (const auto& [one, name] : parts(needs)) {
        if (one == Namespaces::Network)
            args << QStringLiteral("-n");
        else
            args << QStringLiteral("-m") << QStringLiteral("--propagation=private");
        names << name;
    }
    args << QStringLiteral("true");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("unshare"), args);
    if (!p.waitForStarted(10000))
        return QStringLiteral("unshare is not installed (Debian package util-linux)");
    if (!p.waitForFinished(30000)) return QStringLiteral("unshare did not end");
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {};
    return QStringLiteral("no %1 here: %2")
        .arg(names.join(QStringLiteral(" with a ")), QString::fromLocal8Bit(p.readAll()).trimmed());
}

} // namespace

QString NamespacesMissing(Namespaces needs) {
    // Empty answers are cached as well, so a machine that can give the namespaces is asked only
    // once per process.
    static QMap<Namespaces, QString> known;
    if (known.contains(needs)) return known.value(needs);
    const auto namespaces = parts(needs);
    QString why;
    if (::geteuid() != 0) {
        QStringList made;
        for (const auto& part : namespaces)
            made << QStringLiteral("a ") + part.second;
        why = QStringLiteral("needs root to make ") + made.join(QStringLiteral(" and "));
    } else if (namespaces.size() > 1) {
        // Only the ones refused are named; each alone may work where both together do not.
        QStringList refused;
        for (const auto& part : namespaces)
            if (const QString one = NamespacesMissing(part.first); !one.isEmpty()) refused << one;
        // When every single namespace works, the combination is still asked, because both together
        // can fail where each alone succeeds.
        why = refused.isEmpty() ? ask(needs) : refused.join(QStringLiteral("; "));
    } else {
        why = ask(needs);
    }
    known.insert(needs, why);
    return why;
}
