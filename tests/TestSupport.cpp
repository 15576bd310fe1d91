/*
 * Gathers helpers that tests share. The printers and operator== let gtest compare and show Qt
 * values and recorded message boxes. TempDb creates a database file in a temporary directory with
 * GlobalVars over it. Its add methods fill in defaults and overlay the caller's fields, then write
 * through the open cursors or, when the database is not open, through a separately opened
 * database. whenModal arms a polling timer before a modal dialog runs, so the dialog is found and
 * handled from inside its own event loop. rerunInMountNamespace starts this test program again
 * under unshare to run a single case there.
 */
#include "TestSupport.h"

#include "store/Schema.h"
#include "store/dbCode.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <ctime>
#include <gtest/gtest.h>
#include <ostream>

void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Milliseconds are included so that two times differing below a second print differently.
void PrintTo(const QDateTime& t, std::ostream* os) {
    *os << (t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString()
                        : std::string("(null)"));
}
void PrintTo(const QDate& d, std::ostream* os) {
    *os << (d.isValid() ? d.toString(Qt::ISODate).toStdString() : std::string("(null)"));
}
void PrintTo(const QTime& t, std::ostream* os) {
    *os << (t.isValid() ? t.toString(QStringLiteral("HH:mm:ss.zzz")).toStdString() : std::string("(null)"));
}
// A null variant prints as Null. Any other prints as its type name with its text, e.g. int(5).
void PrintTo(const QVariant& v, std::ostream* os) {
    if (v.isNull())
        *os << "Null";
    else
        *os << v.typeName() << '(' << v.toString().toStdString() << ')';
}
// One item per line keeps long list differences readable in failure output.
void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[';
    for (const QString& s : l)
        *os << "\n  \"" << s.toStdString() << '"';
    *os << "\n]";
}

void PrintTo(const MsgBox::Shown& box, std::ostream* os) {
    *os << "{\"" << box.text.toStdString() << "\", \"" << box.title.toStdString() << "\", buttons "
        << box.buttons << ", icon " << box.icon << '}';
}

// Equal only when all four fields match.
bool operator==(const MsgBox::Shown& a, const MsgBox::Shown& b) {
    return a.text == b.text && a.title == b.title && a.buttons == b.buttons && a.icon == b.icon;
}

MsgBox::Shown ErrorBox(const QString& text) {
    return {text, QStringLiteral("Telemond Error"), MsgBox::OkOnly, MsgBox::Exclamation};
}

MsgBox::Shown ConfirmationBox(const QString& text) {
    return {text, QStringLiteral("Telemond Confirmation"), MsgBox::YesNo, MsgBox::NoIcon};
}

// Setting TZ and then calling tzset makes the C time functions use the new zone. On destruction TZ
// becomes UTC, whatever it held before.
LocalZone::LocalZone(const char* tz) {
    qputenv("TZ", tz);
    tzset();
}

LocalZone::~LocalZone() {
    qputenv("TZ", "UTC");
    tzset();
}

QList<QLocale> RegionalLocales() {
    // The C locale comes first, followed by the named regional locales.
    QList<QLocale> out{QLocale::c()};
    for (const char* name : {"en_US", "es_US", "sq_AL", "fi_FI", "ar_EG", "as_IN", "de_DE", "ja_JP", "ko_KR"})
        out << QLocale(QString::fromLatin1(name));
    return out;
}

// The file is created here but not opened; open() must run before the shared cursors exist.
TempDb::TempDb(int version) {
    m_path = m_dir.filePath(QStringLiteral("KelmDB.MDB"));
    Schema::CreateDatabaseFile(m_path, version);
    g = std::make_unique<GlobalVars>(clock);
    g->settings.DatabaseName = m_path;
}

bool TempDb::open() {
    OpenDB(*g);
    return g->DBOpen;
}

// Adds and saves a row, then reads the key from the last row of the cursor after update.
int TempDb::addRecord(TableCursor& rs, const QString& keyField, const QVariantMap& fields) {
    rs.addNew();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        rs.setField(it.key(), it.value());
    rs.update();
    rs.moveLast();
    return rs.field(keyField).toInt();
}

int TempDb::addEntity(const QVariantMap& fields) {
    QVariantMap f{{QStringLiteral("EntityName"), QStringLiteral("System")},
                  {QStringLiteral("CheckType"), 0},
                  {QStringLiteral("CheckData"), QStringLiteral("127.0.0.1")},
                  {QStringLiteral("IsDisabled"), false},
                  {QStringLiteral("CurrentState"), QStringLiteral("?")},
                  {QStringLiteral("LastState"), QStringLiteral("?")},
                  {QStringLiteral("NextCheck"), clock.now()},
                  {QStringLiteral("Hourly"), false},
                  {QStringLiteral("Daily"), false},
                  {QStringLiteral("DailyTime"), QStringLiteral("0:00")},
                  {QStringLiteral("Periodically"), true},
                  {QStringLiteral("PeriodTime"), 5},
                  {QStringLiteral("Anytime"), true},
                  {QStringLiteral("TheseHours"), false},
                  {QStringLiteral("Starting"), 0},
                  {QStringLiteral("Ending"), 0},
                  {QStringLiteral("DependID"), 0},
                  {QStringLiteral("NotifyID"), 0},
                  {QStringLiteral("NotifyOverride"), false},
                  {QStringLiteral("AutoDisableCount"), 0},
                  {QStringLiteral("BeenDown"), 0}};
    // Caller fields replace defaults of the same name, and keys that are not among the defaults
    // are added.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        f[it.key()] = it.value();
    // With the database open, the shared cursor is used. Otherwise a separate connection is opened
    // just for this one insert.
    if (g->rsEntity) return addRecord(*g->rsEntity, QStringLiteral("EntityID"), f);
    auto db = Database::open(m_path);
    auto rs = db->openTable(QStringLiteral("tblEntity"));
    return addRecord(*rs, QStringLiteral("EntityID"), f);
}

int TempDb::addPerson(const QVariantMap& fields) {
    QVariantMap f{{QStringLiteral("PersonName"), QStringLiteral("Person")},
                  {QStringLiteral("EMail"), QString()},
                  {QStringLiteral("AlphaService"), QString()},
                  {QStringLiteral("AlphaPIN"), QString()},
                  {QStringLiteral("NumericService"), QString()},
                  {QStringLiteral("NumericPIN"), QString()},
                  {QStringLiteral("StartHour"), 0},
                  {QStringLiteral("EndHour"), 23},
                  {QStringLiteral("Enabled"), true}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        f[it.key()] = it.value();
    if (g->rsPersons) return addRecord(*g->rsPersons, QStringLiteral("PersonID"), f);
    auto db = Database::open(m_path);
    auto rs = db->openTable(QStringLiteral("tblPersons"));
    return addRecord(*rs, QStringLiteral("PersonID"), f);
}

int TempDb::addNotify(const QString& name, const QList<int>& members) {
    // own is declared before n and m, so it is destroyed after the cursors opened on it.
    std::unique_ptr<Database> own;
    TableCursor* notify = g->rsNotify.get();
    TableCursor* map = g->rsNotifyMap.get();
    std::unique_ptr<TableCursor> n, m;
    if (!notify) {
        own = Database::open(m_path);
        n = own->openTable(QStringLiteral("tblNotify"));
        m = own->openTable(QStringLiteral("tblNotifyMap"));
        notify = n.get();
        map = m.get();
    }
    const int id =
        addRecord(*notify, QStringLiteral("NotifyID"),
                  {{QStringLiteral("NotifyName"), name}, {QStringLiteral("NumEntries"), members.size()}});
    // Adds one map row per person id as given, with no check for repeats.
    for (int p : members) {
        map->addNew();
        map->setField(QStringLiteral("NotifyID"), id);
        map->setField(QStringLiteral("PersonID"), p);
        map->update();
    }
    return id;
}

// The settings file lies in the database's temporary directory, so it goes away with it.
UserSettings::UserSettings(const TempDb& db) : store(QDir(db.dir()).filePath(QStringLiteral("user.ini"))) {
    set("DatabaseName", db.path());
}

void UserSettings::set(const char* key, const QString& value) {
    store.SaveSetting(QStringLiteral("Telemond"), QStringLiteral("Settings"), QString::fromLatin1(key),
                      value);
}

bool ShowActive(QWidget* w) {
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

// Polls every 10 ms for the active modal widget. When is() accepts it, the timer stops and
// schedules its own deletion before act runs, so act can open nested loops without the timer
// firing again. After 1000 polls (about ten seconds) the test fails, and a dialog that is showing
// is rejected so its exec can return.
void whenModal(std::function<bool(QWidget*)> is, std::function<void(QWidget*)> act, const QString& what) {
    auto* t = new QTimer;
    // The counter lives in a shared_ptr because the lambda holds it by copy yet must change it.
    auto waited = std::make_shared<int>(0);
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, is, act, what, waited] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && is(w)) {
            t->stop();
            t->deleteLater();
            act(w);
        } else if (++*waited > 1000) {
            t->stop();
            t->deleteLater();
            ADD_FAILURE() << what.toStdString() << " was not shown";
            // w may be null or may not be a dialog; only a dialog is rejected.
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        }
    });
    t->start();
}

void whenShown(const char* name, std::function<void(QWidget*)> act) {
    const QString n = QString::fromLatin1(name);
    // Matches the modal widget by object name and uses that name in the failure text.
    whenModal([n](QWidget* w) { return w->objectName() == n; }, std::move(act), n);
}

QString FocusName() {
    const QWidget* f = QApplication::focusWidget();
    return f ? f->objectName() : QString();
}

void PressKey(Qt::Key key, Qt::KeyboardModifiers mods) {
    QWidget* f = QApplication::focusWidget();
    // A failed ASSERT returns from this helper only, and no key is sent.
    ASSERT_NE(f, nullptr);
    QTest::keyClick(f, key, mods);
}

// The shell runs the given commands inside a new private mount namespace and then execs this
// program ($0), filtered to one case. dir is passed as $1 and in the named environment variable.
// Output from mount or unshare counts as missing namespace support and skips. Otherwise the child
// must exit 0 and report exactly one passed test.
void rerunInMountNamespace(const char* testCase, const char* variable, const QString& dir,
                           const QString& commands) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(variable), dir);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
             QStringLiteral("sh"), QStringLiteral("-c"),
             commands + QStringLiteral(" && exec \"$0\" --gtest_filter=") + QLatin1String(testCase),
             QCoreApplication::applicationFilePath(), dir});
    // GTEST_SKIP returns from this helper only; the caller continues after it.
    if (!p.waitForStarted(10000)) GTEST_SKIP() << "no unshare here";
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(p.readAll());
    if (out.contains(QLatin1String("mount:")) || out.contains(QLatin1String("unshare:")))
        GTEST_SKIP() << "no mount namespace here: " << out.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
}
