#include "notify/PageMgr.h"

#include "notify/NotifyFiles.h"
#include "store/AppInfo.h"
#include "store/GlobalVars.h"

using NotifyFiles::OneLine;

QString PageMgr::PageFileName(const QString& pageDir, qint32 seq) {
    return pageDir + QStringLiteral("kv2") + QString::number(seq) + QStringLiteral(".pag");
}

QByteArray PageMgr::PageFile(const QString& type, const QString& service, const QString& pin,
                             const QString& message) {
    // A value cannot add lines of its own (a stray "|" line would end the page early).
    const QString text =
        QStringLiteral("VERSION=2.0\r\nTYPE=") + type + QStringLiteral("\r\nPRIORITY=100\r\nSERVICE= ") +
        OneLine(service) + QStringLiteral("\r\nID= ") + OneLine(pin) + QStringLiteral("\r\nMESSAGE=") +
        OneLine(message) + QStringLiteral("\r\nSOURCE= ") + ProgramTitle() + QStringLiteral("\r\n|\r\n");
    return text.toUtf8();
}

void PageMgr::write(const QString& type, const QString& service, const QString& pin, const QString& message) {
    const qint32 seq = NotifyFiles::NextQueueSeq(m_g);
    NotifyFiles::WriteWhole(PageFileName(m_g.settings.PageDir, seq), PageFile(type, service, pin, message));
}

void PageMgr::WriteAlphaPage(const QString& service, const QString& pin, const QString& message) {
    write(QStringLiteral("ALPHA"), service, pin, message);
}

void PageMgr::WriteNumericPage(const QString& service, const QString& pin, const QString& message) {
    write(QStringLiteral("NUM"), service, pin, message);
}
