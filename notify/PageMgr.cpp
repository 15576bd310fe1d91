/*
 * Builds page files for the paging gateway and writes each one into the page directory under a new
 * queue sequence number. write gives NewQueueFile PageFileName as the name maker and the bytes
 * from PageFile. On failure it reports a single line through ShowMessage, which names any
 * temporary file left behind. The two public writers differ only in the TYPE value they pass.
 */
#include "notify/PageMgr.h"

#include "notify/NotifyFiles.h"
#include "store/AppInfo.h"
#include "store/GlobalVars.h"

using NotifyFiles::OneLine;

QString PageMgr::PageFileName(const QString& pageDir, qint32 seq) {
    // No separator is added, so PageDir must end in one: "spool/" and seq 7 give "spool/kv27.pag".
    return pageDir + QStringLiteral("kv2") + QString::number(seq) + QStringLiteral(".pag");
}

// Key=value lines joined by CR LF, closed by a line holding only "|". SERVICE, ID and SOURCE have
// a blank after "=" while MESSAGE has none.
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
    const QString dir = m_g.settings.PageDir;
    // The lambda holds dir by reference, which lasts only as long as this call; file does not
    // outlive it.
    NotifyFiles::NewQueueFile file(m_g, [&dir](qint32 seq) { return PageFileName(dir, seq); });
    if (file.write(PageFile(type, service, pin, message))) return;
    // A page that is not written is a person not paged: always said, one line per page.
    QString why = file.error();
    // The left-behind path is appended only when NewQueueFile reports one.
    if (!file.leftBehind().isEmpty())
        why += QStringLiteral("; the temporary file %1 is left").arg(file.leftBehind());
    m_g.ShowMessage(NotifyFiles::FailureLine(
        QStringLiteral("page file"), file.path() + QStringLiteral(" (pager ID %1)").arg(OneLine(pin)), why));
}

void PageMgr::WriteAlphaPage(const QString& service, const QString& pin, const QString& message) {
    write(QStringLiteral("ALPHA"), service, pin, message);
}

void PageMgr::WriteNumericPage(const QString& service, const QString& pin, const QString& message) {
    write(QStringLiteral("NUM"), service, pin, message);
}
