#pragma once
// Database files that other programs change under the running engine: files
// made by the project's tool, what a file holds as another connection reads it.
#include "EngineFixture.h"

#include "store/Database.h"
#include "store/Schema.h"
#include "store/TableCursor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <sqlite3.h>
#include <sys/stat.h>

inline QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A database file made by the project's tool, holding TEST systems that are
// due at `due`, one per name; closed, so that all of it is in the file.
inline void makeFile(const QString& path, const QStringList& names, const QDateTime& due) {
    Schema::CreateDatabaseFile(path);
    auto db = Database::open(path);
    auto rs = db->openTable(QStringLiteral("tblEntity"));
    for (const QString& name : names) {
        rs->addNew();
        const QVariantMap fields = F({{"EntityName", name},
                                      {"CheckType", 4},
                                      {"IsDisabled", false},
                                      {"CurrentState", "?"},
                                      {"LastState", "?"},
                                      {"NextCheck", due},
                                      {"Periodically", true},
                                      {"PeriodTime", 1},
                                      {"Anytime", true},
                                      {"TheseHours", false},
                                      {"DependID", 0},
                                      {"NotifyID", 0}});
        for (auto it = fields.begin(); it != fields.end(); ++it)
            rs->setField(it.key(), it.value());
        rs->update();
    }
}

// The system names a file holds, and SQLite's verdict on it, read through a
// connection of its own (with whatever log lies beside the file).
struct FileContent {
    QStringList names;
    QStringList states; // CurrentState, as recorded
    QString integrity;
};

inline FileContent contentOf(const QString& path) {
    FileContent c;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "SELECT EntityName, CurrentState FROM tblEntity ORDER BY EntityID", -1, &st,
                           nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            c.names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            c.states << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        }
        sqlite3_finalize(st);
        st = nullptr;
        sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr);
        if (st && sqlite3_step(st) == SQLITE_ROW)
            c.integrity = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return c;
}

inline qint64 rowsIn(const QString& path, const char* table) {
    sqlite3* h = nullptr;
    qint64 n = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, QByteArray("SELECT count(*) FROM ") + table, -1, &st, nullptr);
        if (st && sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return n;
}

// Another program: python3's sqlite3 on the file, one SQL statement per line
// of its input, answered "ok" or "error ..."; it ends when its input ends.
class OtherProgram {
public:
    explicit OtherProgram(const QString& path) {
        m_p.start(QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import sqlite3, sys\n"
                                  "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)\n"
                                  "print('ready', flush=True)\n"
                                  "for line in sys.stdin:\n"
                                  "    try:\n"
                                  "        c.execute(line).fetchall()\n"
                                  "        print('ok', flush=True)\n"
                                  "    except Exception as e:\n"
                                  "        print('error', e, flush=True)\n"
                                  "c.close()\n"),
                   path});
        EXPECT_EQ(answer(), QStringLiteral("ready")) << m_p.readAllStandardError().toStdString();
    }
    ~OtherProgram() { end(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Runs one statement; its answer.
    QString run(const QString& sql) {
        m_p.write(sql.toUtf8() + '\n');
        return answer();
    }
    void end() {
        if (m_p.state() == QProcess::NotRunning) return;
        m_p.closeWriteChannel();
        EXPECT_TRUE(m_p.waitForFinished(10000));
    }

private:
    QString answer() {
        while (!m_p.canReadLine())
            if (!m_p.waitForReadyRead(10000)) return QStringLiteral("no answer");
        return QString::fromUtf8(m_p.readLine()).trimmed();
    }
    QProcess m_p;
};

// The engine over a file that other programs change.
class FileTest : public EngineTest {
protected:
    QString path() const { return db.path(); }
    QString beside(const char* name) const { return QDir(db.dir()).filePath(QLatin1String(name)); }
    static bool exists(const QString& p) {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0;
    }
    // 0 for a file that is not there.
    static qint64 sizeOf(const QString& p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? qint64(st.st_size) : 0;
    }
    // The logs moved aside beside the database, by their paths.
    QStringList asideLogs() const {
        QStringList out;
        for (const QString& n :
             QDir(db.dir()).entryList({QStringLiteral("KelmDB.MDB-wal.left-*")}, QDir::Files))
            out << beside(n.toUtf8().constData());
        return out;
    }
    // Another file, holding one system "New", moved over the path.
    void moveNewFileOver() {
        makeFile(beside("new.mdb"), {QStringLiteral("New")}, db.clock.now());
        ASSERT_EQ(
            ::rename(QFile::encodeName(beside("new.mdb")).constData(), QFile::encodeName(path()).constData()),
            0);
    }
    // What the pass after that says while another program still uses the
    // old file's log (all of what was committed to that file in it).
    QStringList keptByAnotherProgram() const {
        return {
            QStringLiteral("DB: %1 was replaced by another file: the file that was open is let go of and "
                           "keeps what was committed to it.")
                .arg(path()),
            QStringLiteral("DB: Unable to load database."),
            QStringLiteral("DB: %1: the log beside it (%1-wal) is still used by another program for the "
                           "file that was there before; the file is loaded once that program lets go of it")
                .arg(path())};
    }
    QStringList logSince(int from) const {
        QStringList out;
        for (const QString& l : g.log.lines().mid(from))
            out << l.mid(6); // without the time
        return out;
    }
};
