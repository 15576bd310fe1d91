#pragma once

#include "platform/Clock.h"
#include "store/Database.h"
#include "store/GlobalVars.h"
#include "store/Schema.h"
#include "store/dbCode.h"

#include <QTemporaryDir>
#include <functional>

// A database file in a temporary directory, filled in one transaction on a
// connection of its own, then opened as the program opens it (fake clock).
struct BenchDb {
    explicit BenchDb(const std::function<void(Database& db)>& fill) : g(clock) {
        const QString path = dir.filePath(QStringLiteral("KelmDB.MDB"));
        Schema::CreateDatabaseFile(path, 4);
        {
            auto db = Database::open(path);
            Database::Transaction tx(*db);
            fill(*db);
            tx.commit();
        }
        g.settings.DatabaseName = path;
        OpenDB(g);
    }

    QTemporaryDir dir;
    FakeClock clock;
    GlobalVars g;
};
