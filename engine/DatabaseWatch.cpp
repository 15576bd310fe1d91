// Before each pass: the database file at DatabaseName is the one open, and it
// is read afresh after it failed as a whole.
#include "engine/ScanEngine.h"

#include "mainwin/MainView.h"
#include "mainwin/StatusGrid.h"
#include "store/Database.h"
#include "store/GlobalVars.h"
#include "store/dbCode.h"

namespace {

// What became of the file that was open, as the let-go line ends.
QString letGoText(Database::LetGo how, const QString& aside) {
    switch (how) {
    case Database::LetGo::Finished:
    case Database::LetGo::AsUsual:
        return QStringLiteral("the file that was open is let go of and keeps what was committed to it.");
    case Database::LetGo::Waiting:
        return QStringLiteral("the file that was open is let go of; what was committed to it goes into it "
                              "once another program has ended its reading of it.");
    case Database::LetGo::WithoutWriting:
        if (!aside.isEmpty())
            return QStringLiteral("the file that was open is let go of without writing into it; its log is "
                                  "moved aside to %1.")
                .arg(aside);
        return QStringLiteral("the file that was open is let go of without writing into it.");
    }
    return {};
}

} // namespace

bool ScanEngine::LookAtDatabase() {
    if (g.DBOpen) m_reloadDue = false; // opened meanwhile (the options dialog)
    bool asAtStartUp = true;           // not the same file read afresh
    if (Database* db = g.dbMain.get()) {
        db->beginPass();
        const FileLook look = db->lookAtFile(true);
        if (look.changed()) {
            // Another program removed, replaced, emptied or wrote over it:
            // what is open is no longer the database. Each such change is a
            // file of its own, whose failures are said afresh.
            ++m_fileEpisode;
            const QString path = db->path();
            QString aside;
            const Database::LetGo how = CloseDatabase(g, &look, &aside);
            g.ShowMessage(QStringLiteral("DB: %1 %2: %3").arg(path, look.text(), letGoText(how, aside)));
            m_reloadDue = true;
        } else if (db->failedAsAFile()) {
            // SQLite would go on serving what it holds of the file; a good
            // copy put back over a damaged file is read at this pass.
            CloseDatabase(g);
            m_reloadDue = true;
            asAtStartUp = false;
        } else if (!db->walRefused().isEmpty() && db->takeWal()) {
            g.ShowMessage(QStringLiteral("DB: %1 is in WAL mode now.").arg(db->path()));
        }
    }
    // A file at the path kept unloaded by a log left beside it (at start-up
    // too) is tried again at each pass.
    if ((m_reloadDue || !g.dbLeft.empty()) && !g.DBOpen) {
        m_cursorTrusted = false;
        // As at start-up, each failure said once an hour while it lasts. The
        // same file read afresh keeps its check times.
        OpenDB(g, &m_faultsShown, asAtStartUp, faultKey(QString()));
        if (g.DBOpen) {
            m_reloadDue = false;
            if (asAtStartUp) CalculateCheckTimes();
        }
        FillEntityGrid(g, m_view);
        if (g.DBOpen && asAtStartUp && m_hooks.HTMLStatusUpdate) m_hooks.HTMLStatusUpdate();
    } else if (!g.dbLeft.empty()) {
        // A file let go of that another program was reading gets its log now,
        // if it can (a load settles them itself, just before it).
        SettleLeftFiles(g, g.settings.DatabaseName);
    }
    return g.DBOpen;
}

QString ScanEngine::faultKey(const QString& what) const {
    return QString::number(m_fileEpisode) + QLatin1Char(':') + what;
}

bool ScanEngine::firstSaid(const QString& what) {
    return m_faultsShown.first(faultKey(what), g.Now());
}
