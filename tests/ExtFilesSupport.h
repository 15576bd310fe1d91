#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>

// Whole file contents; empty when the file is missing.
inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline QByteArray crlfLines(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

// Makes the cursor's n-th read-ahead query (1-based) on a table fail once, as
// a failing disk or a locked file would, so a walk breaks off in the middle.
class FailNthWalkRead final {
public:
    FailNthWalkRead(Database& db, int n);
    ~FailNthWalkRead();
    FailNthWalkRead(const FailNthWalkRead&) = delete;
    FailNthWalkRead& operator=(const FailNthWalkRead&) = delete;
    bool fired() const { return m_fired; }

private:
    static int onTrace(unsigned type, void* self, void* stmt, void* sql);
    static int onProgress(void* self);

    Database& m_db;
    int m_n;
    int m_seen = 0;
    bool m_armed = false;
    bool m_fired = false;
};
