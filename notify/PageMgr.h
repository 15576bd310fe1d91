#pragma once

#include <QByteArray>
#include <QString>

struct GlobalVars;

// Page files for the outside paging gateway: "kv2<QueueSeq>.pag" in PageDir,
// never replacing a file there (the next free number is taken). A page that
// cannot be written is said in the message log, and the notification goes on
// with the next channel.
class PageMgr final {
public:
    explicit PageMgr(GlobalVars& g) : m_g(g) {}

    void WriteAlphaPage(const QString& service, const QString& pin, const QString& message);
    void WriteNumericPage(const QString& service, const QString& pin, const QString& message);

    // PageDir used as a prefix unchanged: "./" gives "./kv2121.pag".
    static QString PageFileName(const QString& pageDir, qint32 seq);
    // The eight lines of a page; type is "ALPHA" or "NUM".
    static QByteArray PageFile(const QString& type, const QString& service, const QString& pin,
                               const QString& message);

private:
    void write(const QString& type, const QString& service, const QString& pin, const QString& message);
    GlobalVars& m_g;
};
