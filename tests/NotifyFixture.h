/*
 * Sets up notification tests: it opens a temporary database, builds a Notification on its globals
 * and a fake main view, and points page output and the queue spool at two temporary directories.
 * The constructor replaces the rule hooks with counters and a log-entry recorder, so tests see
 * which hooks fired. It also notes where the message log stood, so newLog returns only the lines
 * added afterwards. The file helpers read back what was written.
 */
#pragma once

#include "TestSupport.h"

#include "FakeMainView.h"
#include "notify/Notification.h"
#include "notify/NotifyFiles.h"
#include "platform/qt/TableGrid.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// An open database, the notification parts wired together, a spool directory
// and a page directory, all temporary.
struct NotifyFixture {
    // db.open() runs inside the comma expression, so the database is open before Notification
    // receives *db.g. This relies on db being declared before n.
    NotifyFixture() : n((db.open(), *db.g), &view) {
        g().settings.PageDir = pages.path() + QLatin1Char('/');
        n.queue.setQueueDir(spool.path());
        n.rules.hooks().StopCheckingEntity = [this] { ++stopCalls; };
        n.rules.hooks().HTMLStatusUpdate = [this] { ++htmlCalls; };
        n.rules.hooks().WriteLogEntry = [this](const QString& k, const QString& name, const QString& d) {
            logEntries << QStringList{k, name, d};
        };
        view.grid.setHighLight(1);
        logStart = int(g().log.lines().size());
    }
    GlobalVars& g() { return *db.g; }
    // The message log since the database was opened.
    QStringList newLog() { return g().log.lines().mid(logStart); }

    static QByteArray read(const QString& path) {
        QFile f(path);
        // A missing or unreadable file reads as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray spoolFile(const QString& name) const { return read(QDir(spool.path()).filePath(name)); }
    QByteArray pageFile(const QString& name) const { return read(QDir(pages.path()).filePath(name)); }
    QStringList spoolNames() const { return QDir(spool.path()).entryList(QDir::Files, QDir::Name); }
    QStringList pageNames() const { return QDir(pages.path()).entryList(QDir::Files, QDir::Name); }
    // Every file written, in counter order ("121.Q00", "kv2122.pag", ...).
    QStringList allFiles() const {
        QStringList all = spoolNames() + pageNames();
        // Spool and page files share one counter, so merging the two lists and sorting by number
        // gives the order in which they were written.
        std::sort(all.begin(), all.end(),
                  [](const QString& a, const QString& b) { return seqOf(a) < seqOf(b); });
        return all;
    }
    // Strips the prefix and both suffixes: "kv2122.pag" gives 122 and "121.Q00" gives 121. Any
    // other name that is not a plain number gives 0.
    static long seqOf(const QString& name) {
        QString s = name;
        s.remove(QStringLiteral("kv2")).remove(QStringLiteral(".Q00")).remove(QStringLiteral(".pag"));
        return s.toLong();
    }
    // Positions rsEntity on a system, as the recording step leaves it.
    void standOn(int entityID) {
        g().CurrentScanID = qint16(entityID);
        g().rsEntity->seek(QStringLiteral("="), entityID);
    }

    TempDb db;
    FakeMainView view;
    QTemporaryDir spool;
    QTemporaryDir pages;
    Notification n;
    int logStart = 0;
    int stopCalls = 0;
    int htmlCalls = 0;
    QList<QStringList> logEntries;
};
