#include "notify/NotifyFiles.h"

#include "store/GlobalVars.h"

#include <QFile>
#include <limits>

namespace NotifyFiles {

qint32 NextQueueSeq(GlobalVars& g) {
    g.QueueSeq = g.QueueSeq >= std::numeric_limits<qint32>::max() || g.QueueSeq < 0 ? 1 : g.QueueSeq + 1;
    return g.QueueSeq;
}

QString OneLine(const QString& s) {
    const QChar nul(u'\0');
    if (!s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n')) && !s.contains(nul)) return s;
    QString r = s;
    r.remove(QLatin1Char('\r'));
    r.remove(QLatin1Char('\n'));
    r.remove(nul);
    return r;
}

bool WriteWhole(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool ok = f.write(data) == data.size() && f.flush();
    f.close();
    return ok && f.error() == QFileDevice::NoError;
}

} // namespace NotifyFiles
