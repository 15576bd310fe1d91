#include "TestSupport.h"

#include "store/Database.h"
#include "store/DbError.h"
#include "store/Schema.h"
#include "store/dbCode.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QStringList messages(const GlobalVars& g) {
    QStringList out;
    for (const QString& l : g.log.lines())
        out << l.mid(6); // drop "hh:nn "
    return out;
}

TEST(OpenDB, Version4OpensWithoutUpgrade) {
    TempDb t;
    ASSERT_TRUE(t.open());
    EXPECT_EQ(messages(*t.g), QStringList({"DB: Version 4 database loaded."}));
    EXPECT_EQ(t.g->dbVersion, 4);
    ASSERT_TRUE(t.g->rsEntity && t.g->rsPersons && t.g->rsNotify && t.g->rsNotifyMap && t.g->rsGlobals);
    CloseDatabase(*t.g);
    EXPECT_FALSE(t.g->DBOpen);
}

TEST(OpenDB, UpgradesVersion2InTwoStepsLeavingOldRowsNull) {
    TempDb t(2);
    const int e = t.addEntity({});
    const int p = t.addPerson({});
    ASSERT_TRUE(t.open());
    EXPECT_EQ(messages(*t.g),
              QStringList({"DB: Converting database to version 3...",
                           "DB: Converting database to version 4...", "DB: Version 4 database loaded."}));
    auto& rs = *t.g->rsEntity;
    rs.seek(QStringLiteral("="), e);
    for (const char* f : {"ExtendedLog", "MinutesDown", "LastTimeDown", "Message"})
        EXPECT_TRUE(rs.field(QString::fromLatin1(f)).isNull()) << f;
    t.g->rsPersons->seek(QStringLiteral("="), p);
    EXPECT_TRUE(t.g->rsPersons->field(QStringLiteral("SMSAddress")).isNull());
    EXPECT_TRUE(t.g->rsPersons->field(QStringLiteral("SMSType")).isNull());
    t.g->rsGlobals->moveFirst();
    EXPECT_TRUE(t.g->rsGlobals->field(QStringLiteral("LogPath")).isNull());
    EXPECT_TRUE(t.g->rsGlobals->field(QStringLiteral("LogPeriod")).isNull());
    EXPECT_EQ(t.g->rsGlobals->field(QStringLiteral("dbVersion")).toInt(), 4);

    // Records added after the upgrade take the defaults; keys go on from the old ones.
    const int e2 = t.addEntity({});
    EXPECT_EQ(e2, e + 1);
    rs.seek(QStringLiteral("="), e2);
    EXPECT_EQ(rs.field(QStringLiteral("Message")).toString(),
              QStringLiteral("%system% - state changed to %state%"));
    EXPECT_EQ(rs.field(QStringLiteral("ExtendedLog")), QVariant(false));
    EXPECT_EQ(rs.field(QStringLiteral("MinutesDown")), QVariant(0));
    const int p2 = t.addPerson({});
    t.g->rsPersons->seek(QStringLiteral("="), p2);
    EXPECT_EQ(t.g->rsPersons->field(QStringLiteral("SMSType")), QVariant(QString()));
}

TEST(OpenDB, Version3GetsOnlyTheSecondUpgradeAndVersion7None) {
    TempDb t3(3);
    ASSERT_TRUE(t3.open());
    EXPECT_EQ(messages(*t3.g),
              QStringList({"DB: Converting database to version 4...", "DB: Version 4 database loaded."}));

    TempDb t7;
    {
        auto db = Database::open(t7.path());
        db->exec(QStringLiteral("UPDATE tblGlobals SET dbVersion = 7"));
    }
    ASSERT_TRUE(t7.open());
    EXPECT_EQ(messages(*t7.g), QStringList({"DB: Version 7 database loaded."}));
}

TEST(OpenDB, BadSettingsRowGivesIncorrectFormat) {
    const char* cases[] = {"DELETE FROM tblGlobals", "UPDATE tblGlobals SET dbVersion = NULL",
                           "UPDATE tblGlobals SET dbVersion = 'four'", "DROP TABLE tblGlobals"};
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        TempDb t;
        {
            auto db = Database::open(t.path());
            db->exec(QString::fromLatin1(sql));
        }
        EXPECT_FALSE(t.open());
        EXPECT_EQ(messages(*t.g), QStringList({"DB: Incorrect database format."}));
        EXPECT_FALSE(t.g->rsEntity);
        EXPECT_EQ(t.g->dbVersion, 0);
    }
}

TEST(OpenDB, VersionComesFromTheFirstRowOnly) {
    TempDb t;
    {
        auto db = Database::open(t.path());
        db->exec(QStringLiteral("INSERT INTO tblGlobals (dbVersion) VALUES (2)"));
    }
    ASSERT_TRUE(t.open());
    EXPECT_EQ(messages(*t.g), QStringList({"DB: Version 4 database loaded."}));
}

TEST(OpenDB, MissingOrForeignFileIsUnableToLoad) {
    TempDb t;
    t.g->settings.DatabaseName = t.dir() + QStringLiteral("/nothing.mdb");
    EXPECT_FALSE(t.open());
    EXPECT_EQ(messages(*t.g), QStringList({"DB: Unable to load database."}));

    const QString foreign = t.dir() + QStringLiteral("/foreign.mdb");
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Standard Jet DB, or not");
    f.close();
    t.g->settings.DatabaseName = foreign;
    EXPECT_FALSE(t.open());
    EXPECT_EQ(messages(*t.g).last(), QStringLiteral("DB: Unable to load database."));

    // SQLite would take an empty file for an empty database.
    const QString empty = t.dir() + QStringLiteral("/empty.mdb");
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.close();
    t.g->settings.DatabaseName = empty;
    EXPECT_FALSE(t.open());
    EXPECT_EQ(messages(*t.g).last(), QStringLiteral("DB: Unable to load database."));
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

TEST(OpenDB, FailedUpgradeLeavesTheFileAsItWas) {
    TempDb t(2);
    {
        // A field the upgrade is about to add already exists: the step fails part-way.
        auto db = Database::open(t.path());
        db->exec(QStringLiteral("ALTER TABLE tblEntity ADD COLUMN \"MinutesDown\" SMALLINT"));
    }
    EXPECT_FALSE(t.open());
    EXPECT_EQ(messages(*t.g).first(), QStringLiteral("DB: Converting database to version 3..."));
    EXPECT_EQ(t.g->dbVersion, 0);
    CloseDatabase(*t.g);
    auto db = Database::open(t.path());
    auto g = db->openTable(QStringLiteral("tblGlobals"));
    EXPECT_EQ(g->field(QStringLiteral("dbVersion")).toInt(), 2);
    EXPECT_EQ(g->def().indexOf(QStringLiteral("LogPath")), -1);
}

TEST(OpenDB, MissingDataTableLeavesItClosed) {
    TempDb t;
    {
        auto db = Database::open(t.path());
        db->exec(QStringLiteral("DROP TABLE tblNotifyMap"));
    }
    EXPECT_FALSE(t.open());
    EXPECT_FALSE(t.g->rsEntity || t.g->rsPersons || t.g->rsNotify || t.g->rsNotifyMap);
    EXPECT_EQ(t.g->dbVersion, 0);
}

TEST(CheckTypeName, NamesAndInvalid) {
    const QStringList names{"PING", "HTTP", "SMTP", "FILE", "TEST", "UPDATE", "START", "TELNET", "SERVICE"};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(CheckTypeName(i), names[i]);
    EXPECT_EQ(CheckTypeName(9), QStringLiteral("invalid"));
    EXPECT_EQ(CheckTypeName(-1), QStringLiteral("invalid"));
}

} // namespace
