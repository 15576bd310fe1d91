#pragma once

#include "platform/Clock.h"
#include "platform/MsgBox.h"
#include "platform/SettingsStore.h"
#include "store/GlobalVars.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>
#include <csignal>
#include <functional>
#include <iosfwd>
#include <memory>
#include <sys/resource.h>

// Readable failures.
void PrintTo(const QString& s, std::ostream* os);
void PrintTo(const QDateTime& t, std::ostream* os);
void PrintTo(const QDate& d, std::ostream* os);
void PrintTo(const QTime& t, std::ostream* os);
void PrintTo(const QVariant& v, std::ostream* os);
void PrintTo(const QStringList& l, std::ostream* os);
void PrintTo(const MsgBox::Shown& box, std::ostream* os);

// Message boxes compare whole.
bool operator==(const MsgBox::Shown& a, const MsgBox::Shown& b);
// The editors' boxes: "Telemond Error" with an exclamation and OK, and
// "Telemond Confirmation" with Yes and No and no icon.
MsgBox::Shown ErrorBox(const QString& text);
MsgBox::Shown ConfirmationBox(const QString& text);

// The default locale for one scope; the one before it again afterwards.
class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& l) { QLocale::setDefault(l); }
    ~ScopedLocale() { QLocale::setDefault(m_saved); }
    Q_DISABLE_COPY_MOVE(ScopedLocale)

private:
    QLocale m_saved;
};

// US regional settings for a test that compares exact texts, also when the
// test program leaves the locale to the environment (TELEMOND_TEST_SYSTEM_LOCALE=1).
class UsTexts final : public ScopedLocale {
public:
    UsTexts() : ScopedLocale(QLocale(QLocale::English, QLocale::UnitedStates)) {}
};

// A local time zone for one scope (one with daylight saving, say); TZ=UTC,
// as every test program runs, again afterwards.
class LocalZone {
public:
    explicit LocalZone(const char* tz);
    ~LocalZone();
    Q_DISABLE_COPY_MOVE(LocalZone)
};

// Locales whose date and time texts differ in the ways that have broken the
// regional paths: C.UTF-8 (the server default), no-break spaces and dotted
// markers (es_US, sq_AL), dots as time separator (fi_FI), native digits and
// direction marks (ar_EG, as_IN), day-first (de_DE), year-first (ja_JP).
QList<QLocale> RegionalLocales();

// Shows a window as the active one, as its modal opening does, so that key
// presses reach the control with the focus; false when it never becomes active.
bool ShowActive(QWidget* w);
// The object name of the control with the focus; empty when none has it.
QString FocusName();
// A real key press on whatever control has the focus.
void PressKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);

// Runs act from inside the modal loop of the next modal window for which is
// holds. Gives up after ten seconds with a failure naming what, and cancels
// the dialog that is modal then, so that nothing hangs.
void whenModal(std::function<bool(QWidget*)> is, std::function<void(QWidget*)> act, const QString& what);
// The same for the next modal window whose object name is name.
void whenShown(const char* name, std::function<void(QWidget*)> act);

inline QDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Runs this program's case again inside a mount namespace of its own, after the
// shell commands (the directory is "$1"), with the directory in the variable.
// Skips without unshare or mount namespaces; the calling case ends with it.
void rerunInMountNamespace(const char* testCase, const char* variable, const QString& dir,
                           const QString& commands);

// While it lives, no file of this process may grow past `bytes`: a write
// beyond fails (EFBIG) as on a full disk, for root as well.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldSignal = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_old.rlim_max};
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    sighandler_t m_oldSignal;
    bool m_set = false;
};

// A database file made by the project's own creator in a temporary directory,
// with a GlobalVars (fake clock) pointed at it.
class TempDb {
public:
    explicit TempDb(int version = 4);
    QString path() const { return m_path; }
    QString dir() const { return m_dir.path(); }
    // Opens the file through OpenDB; false when DBOpen stays false.
    bool open();
    // Adds a system with the given fields (name -> value) and returns its key.
    int addEntity(const QVariantMap& fields);
    int addPerson(const QVariantMap& fields);
    int addNotify(const QString& name, const QList<int>& members);

    FakeClock clock;
    std::unique_ptr<GlobalVars> g;

private:
    int addRecord(TableCursor& rs, const QString& keyField, const QVariantMap& fields);
    QTemporaryDir m_dir;
    QString m_path;
};

// The user's settings file beside a test database, naming that database, for
// a test that runs the program behind its main window.
struct UserSettings {
    explicit UserSettings(const TempDb& db);
    // One setting of the program's own section.
    void set(const char* key, const QString& value);

    IniSettingsStore store;
};
