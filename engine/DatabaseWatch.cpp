// Before each pass: the database file at DatabaseName is the one open, and it
// is read afresh after it failed as a whole.
#include "engine/ScanEngine.h"

#include "mainwin/MainView.h"
#include "mainwin/StatusGrid.h"
#include "store/Database.h"
#include "store/GlobalVars.h"
#include "store/dbCode.h"

bool ScanEngine::LookAtDatabase() {
    if (g.DBOpen) m_reloadDue = false; // opened meanwhile (the options dialog)
    bool asAtStartUp = true;           // not the same file read afresh
    if (Database* db = g.dbMain.get()) {
        const FileLook look = db->lookAtFile();
        if (look.changed()) {
            // Another program removed, replaced or emptied it: what is open is
            // no longer the database, and nothing more goes into it.
            g.ShowMessage(QStringLiteral("DB: %1 %2: the file that was open is let go without writing into "
                                         "it, and the file at the path is loaded.")
                              .arg(db->path(), look.text()));
            CloseDatabase(g);
            m_reloadDue = true;
        } else if (db->failedAsAFile()) {
            // SQLite would go on serving what it holds of the file; a good
            // copy put back over a damaged file is read at this pass.
            CloseDatabase(g);
            m_reloadDue = true;
            asAtStartUp = false;
        }
    }
    if (m_reloadDue && !g.DBOpen) {
        m_cursorTrusted = false;
        // As at start-up, each failure said once an hour while it lasts. The
        // same file read afresh keeps its check times.
        OpenDB(g, &m_faultsShown, asAtStartUp);
        if (g.DBOpen) {
            m_reloadDue = false;
            if (asAtStartUp) CalculateCheckTimes();
        }
        FillEntityGrid(g, m_view);
        if (g.DBOpen && asAtStartUp && m_hooks.HTMLStatusUpdate) m_hooks.HTMLStatusUpdate();
    }
    return g.DBOpen;
}
