/*
 * Tests moving settings from the older "Telemond 1.0" name to the current one, loading and saving
 * them through a SettingsStore, and saving and loading the database's settings row. RecordingStore
 * keeps values in a map keyed app/section/key and records the order of writes. FakePlacement holds
 * a window position and minimized flag in plain fields. SettingsTest gives each test its own
 * temporary user.ini through IniSettingsStore and clears the MsgBox record. The database tests use
 * TempDb and read the last shown message box to see each outcome.
 */
#include "TestSupport.h"

#include "platform/MsgBox.h"
#include "platform/OsVersion.h"
#include "platform/SettingsStore.h"
#include "store/Database.h"
#include "store/ProgramSettings.h"
#include "store/TableCursor.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <map>

namespace {

// kApp and kOld are the current and older application names that start every key; kSection is the
// one section all these keys use.
const QString kApp = QStringLiteral("Telemond");
const QString kOld = QStringLiteral("Telemond 1.0");
const QString kSection = QStringLiteral("Settings");

// Remembers the order of the writes; values live in a map.
class RecordingStore final : public SettingsStore {
public:
    // Keys are joined as app/section/key, so the same key under kOld and kApp stays apart; a
    // missing key gives dflt.
    QString GetSetting(const QString& app, const QString& section, const QString& key,
                       const QString& dflt) const override {
        auto it = values.find(app + '/' + section + '/' + key);
        return it == values.end() ? dflt : it->second;
    }
    void SaveSetting(const QString& app, const QString& section, const QString& key,
                     const QString& value) override {
        values[app + '/' + section + '/' + key] = value;
        // writes records app/key without the section, so tests compare the part after the first
        // slash.
        writes << app + '/' + key;
    }
    // Deleting does not touch writes, so a deletion never counts as a write.
    void DeleteSetting(const QString& app, const QString& section, const QString& key) override {
        values.erase(app + '/' + section + '/' + key);
    }
    // Returns one app and section's keys, with the prefix cut, in the map's sorted order.
    QStringList Keys(const QString& app, const QString& section) const override {
        QStringList keys;
        const QString prefix = app + '/' + section + '/';
        for (const auto& [path, value] : values)
            if (path.startsWith(prefix)) keys << path.mid(prefix.size());
        return keys;
    }
    // Public so tests can seed older values directly, without a recorded write.
    std::map<QString, QString> values;
    QStringList writes;
};

// Holds the placement in plain fields that tests set before a save and read after a load;
// minimized is what SaveSettingsWhileMinimized relies on.
class FakePlacement final : public MainPlacement {
public:
    void setMainLeft(float t) override { left = t; }
    void setMainTop(float t) override { top = t; }
    float mainLeft() const override { return left; }
    float mainTop() const override { return top; }
    bool isMinimized() const override { return minimized; }
    float left = 0, top = 0;
    bool minimized = false;
};

struct SettingsTest : ::testing::Test {
    QTemporaryDir dir;
    FakeClock clock;
    GlobalVars g{clock};
    // A unique_ptr, so RoundTripThroughTheUserFile can destroy the store, which puts it on disk,
    // and open the same file again.
    std::unique_ptr<IniSettingsStore> store = std::make_unique<IniSettingsStore>(dir.filePath("user.ini"));
    QString own(const char* key) const {
        return store->GetSetting(kApp, kSection, QString::fromLatin1(key), "<none>");
    }
    // MsgBox keeps what it showed across tests, so each test starts with an empty record.
    void SetUp() override { MsgBox::clearShown(); }
};

// Only MailFrom exists under the older name. Every other key is copied with its default, and
// FirstRun is not written, so a later load still sees a first run.
TEST_F(SettingsTest, OlderSettingsAreCopiedWithDefaultsForTheMissingKeys) {
    store->SaveSetting(kOld, kSection, "MailFrom", "ops@example.invalid");
    ConvertOldSettings(g, *store);
    EXPECT_EQ(store->GetSetting(kOld, kSection, "Converted", "<none>"), "True");
    const std::pair<const char*, QString> expected[] = {{"MainLeft", "1000"},
                                                        {"MainTop", "1000"},
                                                        {"MailFrom", "ops@example.invalid"},
                                                        {"SmartHost", ""},
                                                        {"LogEnabled", "False"},
                                                        {"LogFile", "DudOdazir.log"},
                                                        {"LogPath", "./"},
                                                        {"HTMLEnabled", "False"},
                                                        {"HTMLStatus", "DudOdazir.html"},
                                                        {"HTMLLog", "NetLog.html"},
                                                        {"HTMLHeader", ""},
                                                        {"HTMLFooter", ""},
                                                        {"PingTimeout", "1000"},
                                                        {"PageDir", "./"},
                                                        {"PingTries", "10"},
                                                        {"DatabaseName", QDir::currentPath() + "/KelmDB.MDB"},
                                                        {"DebugMode", "0"}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(own(key), value) << key;
    EXPECT_EQ(own("FirstRun"), "<none>");
    LoadSettings(g, *store, nullptr);
    EXPECT_TRUE(g.settings.FirstRun);
}

TEST_F(SettingsTest, WithoutOlderSettingsTheFirstStartOnlyWritesTheMarker) {
    // Settings prepared by hand, and older sections that hold no older setting.
    const QString own = "[Telemond]\n"
                        "Settings\\MailFrom=ops@example.invalid\n"
                        "Settings\\SmartHost=relay.example.invalid:2525\n"
                        "Settings\\LogEnabled=True\n"
                        "Settings\\PingTries=3\n";
    // The four texts are an empty file, hand-made current settings, and the same with an older
    // section holding only Converted=False or only unknown and other-section keys. In each case
    // the current keys must stay as they were.
    const QString cases[] = {"", own, own + "\n[Telemond%201.0]\nSettings\\Converted=False\n",
                             own + "\n[Telemond%201.0]\nSettings\\Unknown=1\nOther\\MailFrom=x\n"};
    for (const QString& text : cases) {
        const QString path = dir.filePath("hand.ini");
        QFile::remove(path);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text.toUtf8());
        }
        IniSettingsStore before(path);
        QStringList ownBefore;
        for (const QString& k : before.Keys(kApp, kSection))
            ownBefore << k + '=' + before.GetSetting(kApp, kSection, k, "");
        {
            IniSettingsStore hand(path);
            ConvertOldSettings(g, hand);
        }
        IniSettingsStore after(path);
        QStringList ownAfter;
        for (const QString& k : after.Keys(kApp, kSection))
            ownAfter << k + '=' + after.GetSetting(kApp, kSection, k, "");
        EXPECT_EQ(ownAfter, ownBefore) << text.toStdString();
        EXPECT_EQ(after.GetSetting(kOld, kSection, "Converted", "<none>"), "True") << text.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray stored = f.readAll();
        // The older name is stored as a group whose space appears as %20, with Converted set to
        // True.
        EXPECT_TRUE(stored.contains("[Telemond%201.0]\n") && stored.contains("\nSettings\\Converted=True\n"))
            << stored.toStdString();
    }
    // A second start finds the marker and still copies nothing.
    const QString path = dir.filePath("hand.ini");
    // The file is the last case's. MailFrom saved under the older name after the marker exists is
    // not copied, and the hand-made value stays.
    IniSettingsStore hand(path);
    hand.SaveSetting(kOld, kSection, "MailFrom", "old@example.invalid");
    ConvertOldSettings(g, hand);
    EXPECT_EQ(hand.GetSetting(kApp, kSection, "MailFrom", ""), "ops@example.invalid");
}

TEST_F(SettingsTest, MigrationMarksFirstThenWritesInItsOrderAndRunsOnce) {
    RecordingStore rec;
    rec.values[kOld + "/Settings/PingTries"] = "3";
    ConvertOldSettings(g, rec);
    // The first write is the marker, then 17 keys in a fixed order, 18 in all. The older PingTries
    // of 3 is copied and also lands in the in-memory settings.
    ASSERT_EQ(rec.writes.size(), 18);
    EXPECT_EQ(rec.writes.first(), kOld + "/Converted");
    QStringList order;
    for (const QString& w : rec.writes.mid(1))
        order << w.section('/', 1);
    EXPECT_EQ(order,
              QStringList({"MainLeft", "MainTop", "MailFrom", "SmartHost", "LogEnabled", "LogFile", "LogPath",
                           "HTMLEnabled", "HTMLStatus", "HTMLLog", "HTMLHeader", "HTMLFooter", "PingTimeout",
                           "PageDir", "PingTries", "DatabaseName", "DebugMode"}));
    EXPECT_EQ(rec.values[kApp + "/Settings/PingTries"], "3");
    EXPECT_EQ(g.settings.PingTries, 3);

    rec.writes.clear();
    // With the marker present, a second call writes nothing.
    ConvertOldSettings(g, rec);
    EXPECT_TRUE(rec.writes.isEmpty());

    // Without the mark, the older values are copied over the current ones again.
    rec.values[kApp + "/Settings/PingTries"] = "7";
    rec.DeleteSetting(kOld, kSection, "Converted");
    ConvertOldSettings(g, rec);
    EXPECT_EQ(rec.values[kApp + "/Settings/PingTries"], "3");
}

TEST_F(SettingsTest, OlderWindowPositionIsCopiedAsTextLeftAndRoundedTop) {
    struct Case {
        const char* left;
        const char* top;
        const char* leftStored;
        const char* topStored;
    };
    const Case cases[] = {
        {"1234.5", "1000.5", "1234.5", "1000"},
        {"10", "1001.5", "10", "1002"},
        {"7", "-2.5", "7", "-2"},
        {"x", "abc", "x", "1000"},
        {"0", "40000", "0", "1000"}, // does not convert: the default
    };
    for (const Case& c : cases) {
        RecordingStore rec;
        rec.values[kOld + "/Settings/MainLeft"] = c.left;
        rec.values[kOld + "/Settings/MainTop"] = c.top;
        ConvertOldSettings(g, rec);
        EXPECT_EQ(rec.values[kApp + "/Settings/MainLeft"], c.leftStored) << c.left;
        EXPECT_EQ(rec.values[kApp + "/Settings/MainTop"], c.topStored) << c.top;
    }
}

// PingTimeout rounds half to even (2.5 gives 2, 3.5 gives 4), accepts spaces and gives 1000 for
// text or empty. LogEnabled is true for "True" in any case and for nonzero numbers, false
// otherwise. DebugMode rounds 4.5 to 4 and gives 0 for 70000.
TEST_F(SettingsTest, LoadConvertsTextsAndTakesTheDefaultForWhatDoesNotConvert) {
    struct Case {
        const char* key;
        const char* text;
        std::function<QVariant(const Settings&)> read;
        QVariant expected;
    };
    auto timeout = [](const Settings& s) { return QVariant(s.PingTimeout); };
    auto log = [](const Settings& s) { return QVariant(s.LogEnabled); };
    auto debug = [](const Settings& s) { return QVariant(int(s.DebugMode)); };
    const Case cases[] = {
        {"PingTimeout", "2500", timeout, 2500}, {"PingTimeout", "2.5", timeout, 2},
        {"PingTimeout", "3.5", timeout, 4},     {"PingTimeout", " 42 ", timeout, 42},
        {"PingTimeout", "soon", timeout, 1000}, {"PingTimeout", "", timeout, 1000},
        {"LogEnabled", "True", log, true},      {"LogEnabled", "true", log, true},
        {"LogEnabled", "0", log, false},        {"LogEnabled", "-1", log, true},
        {"LogEnabled", "maybe", log, false},    {"DebugMode", "10", debug, 10},
        {"DebugMode", "70000", debug, 0},       {"DebugMode", "4.5", debug, 4},
    };
    for (const Case& c : cases) {
        RecordingStore rec;
        rec.values[kApp + "/Settings/" + c.key] = c.text;
        GlobalVars fresh(clock);
        // Starting both at -1 shows that the default came from LoadSettings, not from
        // construction.
        fresh.settings.PingTimeout = -1;
        fresh.settings.DebugMode = -1;
        LoadSettings(fresh, rec, nullptr);
        EXPECT_EQ(c.read(fresh.settings), c.expected) << c.key << " = \"" << c.text << '"';
    }
}

// MainLeft 1500.5 is placed as is, a bad top falls back to 1000, and DatabaseName is formed from
// the current directory. With no FirstRun key, the run counts as a first run.
TEST_F(SettingsTest, LoadPlacesTheWindowAndFormsTheDatabaseDefaultNow) {
    store->SaveSetting(kApp, kSection, "MainLeft", "1500.5");
    store->SaveSetting(kApp, kSection, "MainTop", "bad");
    FakePlacement place;
    LoadSettings(g, *store, &place);
    EXPECT_FLOAT_EQ(place.left, 1500.5f);
    EXPECT_FLOAT_EQ(place.top, 1000.0f);
    EXPECT_EQ(g.settings.DatabaseName, QDir::currentPath() + "/KelmDB.MDB");
    EXPECT_TRUE(g.settings.FirstRun);
}

TEST_F(SettingsTest, SaveCompletesPageDirWritesFirstRunFalseAndKeepsItsOrder) {
    RecordingStore rec;
    FakePlacement place;
    place.left = 2250;
    place.top = 1500;
    g.settings.PageDir = "pages";
    g.settings.FirstRun = true;
    SaveSettings(g, rec, &place);
    // PageDir gets a trailing slash both in memory and in the store.
    EXPECT_EQ(g.settings.PageDir, "pages/");
    EXPECT_EQ(rec.values[kApp + "/Settings/PageDir"], "pages/");
    EXPECT_EQ(rec.values[kApp + "/Settings/FirstRun"], "False");
    EXPECT_TRUE(g.settings.FirstRun); // true in memory for the whole run
    EXPECT_EQ(rec.values[kApp + "/Settings/MainLeft"], "2250");
    EXPECT_EQ(rec.values[kApp + "/Settings/MainTop"], "1500");
    QStringList order;
    for (const QString& w : rec.writes)
        order << w.section('/', 1);
    // Same order as the migration, except that FirstRun is written between PingTries and
    // DatabaseName.
    EXPECT_EQ(order,
              QStringList({"MainLeft", "MainTop", "MailFrom", "SmartHost", "LogEnabled", "LogFile", "LogPath",
                           "HTMLEnabled", "HTMLStatus", "HTMLLog", "HTMLHeader", "HTMLFooter", "PingTimeout",
                           "PageDir", "PingTries", "FirstRun", "DatabaseName", "DebugMode"}));

    // An empty PageDir becomes "/".
    g.settings.PageDir = "";
    SaveSettings(g, rec, &place);
    EXPECT_EQ(g.settings.PageDir, "/");
}

// While minimized, the stored left and top stay as they were, even though the placement reports
// 3000.
TEST_F(SettingsTest, SaveWhileMinimizedLeavesThePositionStored) {
    store->SaveSetting(kApp, kSection, "MainLeft", "1000");
    store->SaveSetting(kApp, kSection, "MainTop", "1000");
    FakePlacement place;
    place.left = 3000;
    place.top = 3000;
    place.minimized = true;
    SaveSettings(g, *store, &place);
    EXPECT_EQ(own("MainLeft"), "1000");
    EXPECT_EQ(own("MainTop"), "1000");
}

TEST_F(SettingsTest, RoundTripThroughTheUserFile) {
    Settings& s = g.settings;
    // A comma and a space in DatabaseName must survive the INI file's quoting.
    s.DatabaseName = "/data/net, main.mdb";
    s.PingTimeout = 1500;
    s.PageDir = "/var/spool/pages/";
    s.PingTries = 4;
    s.DebugMode = 6;
    s.MailFrom = "monitor@example.invalid";
    s.SmartHost = "relay.invalid";
    s.LogEnabled = true;
    s.LogFile = "ops.log";
    s.LogPath = "/var/log/telemond/";
    s.HTMLEnabled = true;
    s.HTMLStatus = "status.html";
    s.HTMLLog = "log.html";
    s.HTMLHeader = "head.inc";
    s.HTMLFooter = "foot.inc";
    FakePlacement place;
    place.left = 1995;
    place.top = 3015;
    SaveSettings(g, *store, &place);
    store.reset(); // written to disk and read afresh
    store = std::make_unique<IniSettingsStore>(dir.filePath("user.ini"));

    GlobalVars again(clock);
    FakePlacement placed;
    LoadSettings(again, *store, &placed);
    const Settings& t = again.settings;
    // FirstRun reads back false because the save stored False.
    EXPECT_FALSE(t.FirstRun);
    EXPECT_EQ(t.DatabaseName, s.DatabaseName);
    EXPECT_EQ(t.PingTimeout, s.PingTimeout);
    EXPECT_EQ(t.PageDir, s.PageDir);
    EXPECT_EQ(t.PingTries, s.PingTries);
    EXPECT_EQ(t.DebugMode, s.DebugMode);
    EXPECT_EQ(t.MailFrom, s.MailFrom);
    EXPECT_EQ(t.SmartHost, s.SmartHost);
    EXPECT_EQ(t.LogEnabled, s.LogEnabled);
    EXPECT_EQ(t.LogFile, s.LogFile);
    EXPECT_EQ(t.LogPath, s.LogPath);
    EXPECT_EQ(t.HTMLEnabled, s.HTMLEnabled);
    EXPECT_EQ(t.HTMLStatus, s.HTMLStatus);
    EXPECT_EQ(t.HTMLLog, s.HTMLLog);
    EXPECT_EQ(t.HTMLHeader, s.HTMLHeader);
    EXPECT_EQ(t.HTMLFooter, s.HTMLFooter);
    EXPECT_FLOAT_EQ(placed.left, 1995);
    EXPECT_FLOAT_EQ(placed.top, 3015);
}

// A path under a plain file cannot be created, so the save fails with exactly one line naming the
// path and ending in a period.
TEST_F(SettingsTest, AFailedSaveIsSaid) {
    // The file's directory is a plain file: nothing can be written there.
    QFile blocker(dir.filePath("notadir"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath("notadir/user.ini");
    IniSettingsStore broken(path);
    FakePlacement place;
    SaveSettings(g, broken, &place);
    EXPECT_EQ(
        g.log.lines().filter(QStringLiteral("Settings: unable to save the settings to ") + path + ".").size(),
        1);

    // A save that works says nothing.
    SaveSettings(g, *store, &place);
    // Still one "Settings:" line, so the second, working save wrote none.
    EXPECT_EQ(g.log.lines().filter(QStringLiteral("Settings:")).size(), 1);
}

// Save shows one OkOnly box with the success text. After resetting the settings and loading, each
// field comes back from the row.
TEST(SettingsDb, SaveAndLoadThroughTheSettingsRow) {
    MsgBox::clearShown();
    TempDb db;
    ASSERT_TRUE(db.open());
    Settings& s = db.g->settings;
    s.MailFrom = "monitor@example.invalid";
    s.LogEnabled = true;
    s.LogPath = "/logs/";
    s.PingTimeout = 2000;
    s.PingTries = 3;
    s.PageDir = "/pages/";
    s.DebugMode = 7;
    SaveSettingsToDB(*db.g);
    ASSERT_EQ(MsgBox::shown().size(), 1u);
    EXPECT_EQ(MsgBox::shown().back().text, "Settings saved to database successfully");
    EXPECT_EQ(MsgBox::shown().back().title, "Telemond Message");
    EXPECT_EQ(MsgBox::shown().back().buttons, MsgBox::OkOnly);

    // Resetting to Settings{} means every value checked below must come from the row; DatabaseName
    // is then set to the file so the load can find it.
    s = Settings{};
    s.DatabaseName = db.path();
    LoadSettingsFromDB(*db.g);
    EXPECT_EQ(MsgBox::shown().back().text, "Settings loaded from database successfully");
    EXPECT_EQ(MsgBox::shown().back().title, "Telemond Message");
    EXPECT_EQ(s.MailFrom, "monitor@example.invalid");
    EXPECT_TRUE(s.LogEnabled);
    EXPECT_EQ(s.LogPath, "/logs/");
    EXPECT_EQ(s.PingTimeout, 2000);
    EXPECT_EQ(s.PingTries, 3);
    EXPECT_EQ(s.PageDir, "/pages/");
    EXPECT_EQ(s.DebugMode, 7);
    EXPECT_EQ(s.DatabaseName, db.path()); // not part of the row
}

// A 41-character MailFrom makes the save fail. SmartHost, set before it, is not stored either, and
// the row is left out of edit mode.
TEST(SettingsDb, FailedSaveKeepsTheRowAndSays) {
    MsgBox::clearShown();
    TempDb db;
    ASSERT_TRUE(db.open());
    db.g->settings.SmartHost = "relay.invalid";
    db.g->settings.MailFrom = QString(41, 'm'); // the field holds 40
    SaveSettingsToDB(*db.g);
    EXPECT_EQ(MsgBox::shown().back().text, "Error saving settings to database.");
    EXPECT_EQ(MsgBox::shown().back().title, "Telemond Error");
    db.g->rsGlobals->moveFirst();
    EXPECT_EQ(db.g->rsGlobals->field("SmartHost").toString(), "");
    EXPECT_FALSE(db.g->rsGlobals->editing());

    // With no settings row open, both save and load fail with error boxes.
    GlobalVars closed(db.clock); // no settings row open
    SaveSettingsToDB(closed);
    EXPECT_EQ(MsgBox::shown().back().text, "Error saving settings to database.");
    LoadSettingsFromDB(closed);
    EXPECT_EQ(MsgBox::shown().back().text, "Error loading settings from database.");
    EXPECT_EQ(MsgBox::shown().back().title, "Telemond Error");
}

// TempDb(2) makes a version 2 file whose older fields are filled first. After db.open upgrades it,
// LogPath is Null. The load copies the fields before the Null and keeps LogPath, HTMLStatus and
// DebugMode as they were, then reports an error.
TEST(SettingsDb, LoadFromAnUpgradedRowStopsAtTheFirstNull) {
    MsgBox::clearShown();
    TempDb db(2);
    {
        auto file = Database::open(db.path());
        auto row = file->openTable("tblGlobals");
        row->edit();
        row->setField("MailFrom", "old@example.invalid");
        row->setField("SmartHost", "oldrelay.invalid");
        row->setField("LogEnabled", true);
        row->setField("LogFile", "old.log");
        row->update();
    }
    ASSERT_TRUE(db.open()); // upgraded to version 4: LogPath holds Null
    Settings& s = db.g->settings;
    s.LogPath = "/keep/";
    s.HTMLStatus = "keep.html";
    s.DebugMode = 9;
    LoadSettingsFromDB(*db.g);
    EXPECT_EQ(MsgBox::shown().back().text, "Error loading settings from database.");
    EXPECT_EQ(s.MailFrom, "old@example.invalid");
    EXPECT_EQ(s.SmartHost, "oldrelay.invalid");
    EXPECT_TRUE(s.LogEnabled);
    EXPECT_EQ(s.LogFile, "old.log");
    EXPECT_EQ(s.LogPath, "/keep/");
    EXPECT_EQ(s.HTMLStatus, "keep.html");
    EXPECT_EQ(s.DebugMode, 9);
}

TEST(Platform, NamesAndTheVersionRecord) {
    // Ids 0, 1 and 2 give the three Windows names, VER_PLATFORM_LINUX gives Linux, and 3 and 99
    // give Unknown.
    const std::pair<quint32, const char*> names[] = {
        {0, "Windows"}, {1, "Windows 95/98"},          {2, "Windows NT"},
        {3, "Unknown"}, {VER_PLATFORM_LINUX, "Linux"}, {99, "Unknown"}};
    for (const auto& [id, name] : names)
        EXPECT_EQ(GetPlatformName(id), QString::fromLatin1(name)) << id;

    struct Release {
        const char* text;
        quint32 major, minor, build;
    };
    // Up to three leading numbers are read. "6.8" gives a build of 0, and text with no number
    // gives all zeros.
    const Release releases[] = {{"6.1.0-18-amd64", 6, 1, 0},
                                {"5.15.153-generic", 5, 15, 153},
                                {"6.8", 6, 8, 0},
                                {"garbage", 0, 0, 0}};
    for (const Release& r : releases) {
        OSVersionInfo info;
        ParseKernelRelease(r.text, info);
        EXPECT_EQ(info.dwMajorVersion, r.major) << r.text;
        EXPECT_EQ(info.dwMinorVersion, r.minor) << r.text;
        EXPECT_EQ(info.dwBuildNumber, r.build) << r.text;
    }

    FakeClock clock;
    GlobalVars g(clock);
    // A size set by the caller is kept as given by GetVersionEx.
    g.OSInfo.dwOSVersionInfoSize = 148;
    ASSERT_TRUE(GetVersionEx(g.OSInfo));
    EXPECT_EQ(g.OSInfo.dwOSVersionInfoSize, 148u);
    EXPECT_EQ(g.OSInfo.dwPlatformId, VER_PLATFORM_LINUX);
    EXPECT_GT(g.OSInfo.dwMajorVersion, 0u);
    EXPECT_TRUE(g.IsWindowsNT()); // service checks run here
    // IsWindowsNT is true for the NT and Linux ids and false for 0 and the 95/98 id.
    const std::pair<quint32, bool> nt[] = {{0, false}, {1, false}, {2, true}, {VER_PLATFORM_LINUX, true}};
    for (const auto& [id, expected] : nt) {
        g.OSInfo.dwPlatformId = id;
        EXPECT_EQ(g.IsWindowsNT(), expected) << id;
    }
}

} // namespace
