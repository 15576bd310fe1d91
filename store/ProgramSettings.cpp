/*
 * Reads, writes and carries over the program's settings between the per-user store, g.settings and
 * the database's settings row. One table, kKeys, pairs each key with either a pointer to its
 * member of Settings or a window placement, plus its default text. std::visit over that variant
 * turns text into the member's type and back, so every path converts the same way. MainLeft and
 * MainTop bypass Settings and go through a MainPlacement instead. ConvertOldSettings and
 * SaveSettings end in syncOrSay, so a save that never reached the file is reported.
 */
#include "store/ProgramSettings.h"

#include "platform/MsgBox.h"
#include "platform/OsVersion.h"
#include "platform/SettingsStore.h"
#include "store/AppInfo.h"
#include "store/DbError.h"
#include "store/GlobalVars.h"

#include <QDebug>
#include <QDir>
#include <QLocale>
#include <cmath>
#include <limits>
#include <variant>

namespace {

// A setting's place in memory; MainLeft and MainTop have none (they belong to the window).
enum class Placement { None, Left, Top };
using Member =
    std::variant<Placement, bool Settings::*, qint16 Settings::*, qint32 Settings::*, QString Settings::*>;

// One row of the key table: the key's name in the store, where its value lives, and the text used
// when the key is missing or does not convert.
struct SettingKey {
    const char* key;
    Member member;
    const char* defaultText; // nullptr: formed when read (DatabaseName)
};

// Every key, in the order the settings are read.
const SettingKey kKeys[] = {
    {"FirstRun", &Settings::FirstRun, "True"},
    {"DatabaseName", &Settings::DatabaseName, nullptr},
    {"PingTimeout", &Settings::PingTimeout, "1000"},
    {"PageDir", &Settings::PageDir, "./"},
    {"PingTries", &Settings::PingTries, "10"},
    {"MainLeft", Placement::Left, "1000"},
    {"MainTop", Placement::Top, "1000"},
    {"DebugMode", &Settings::DebugMode, "0"},
    {"MailFrom", &Settings::MailFrom, ""},
    {"SmartHost", &Settings::SmartHost, ""},
    {"LogEnabled", &Settings::LogEnabled, "False"},
    {"LogFile", &Settings::LogFile, "DudOdazir.log"},
    {"LogPath", &Settings::LogPath, "./"},
    {"HTMLEnabled", &Settings::HTMLEnabled, "False"},
    {"HTMLStatus", &Settings::HTMLStatus, "DudOdazir.html"},
    {"HTMLLog", &Settings::HTMLLog, "NetLog.html"},
    {"HTMLHeader", &Settings::HTMLHeader, ""},
    {"HTMLFooter", &Settings::HTMLFooter, ""},
};

// The order in which the settings are written (the migration leaves out FirstRun).
const char* const kWriteOrder[] = {"MainLeft",   "MainTop",      "MailFrom",    "SmartHost",  "LogEnabled",
                                   "LogFile",    "LogPath",      "HTMLEnabled", "HTMLStatus", "HTMLLog",
                                   "HTMLHeader", "HTMLFooter",   "PingTimeout", "PageDir",    "PingTries",
                                   "FirstRun",   "DatabaseName", "DebugMode"};

// The 14 settings the settings row holds, in its order.
const char* const kDbOrder[] = {"MailFrom",    "SmartHost",  "LogEnabled", "LogFile",    "LogPath",
                                "HTMLEnabled", "HTMLStatus", "HTMLLog",    "HTMLHeader", "HTMLFooter",
                                "PingTimeout", "PingTries",  "PageDir",    "DebugMode"};

// A linear search that treats an unknown name as impossible. Every name in kWriteOrder and
// kDbOrder must therefore also be in kKeys, or the behaviour is undefined.
const SettingKey& keyOf(const char* name) {
    for (const SettingKey& k : kKeys)
        if (qstrcmp(k.key, name) == 0) return k;
    Q_UNREACHABLE();
}

// The program's own section is under the bare title; OldAppName adds " 1.0" to name the older one.
QString appName() {
    return ProgramTitle();
}
QString key(const SettingKey& k) {
    return QString::fromLatin1(k.key);
}

// Formed at each call, so it follows the current directory: run from /srv, DatabaseName defaults
// to "/srv/KelmDB.MDB".
QString defaultText(const SettingKey& k) {
    if (!k.defaultText) return QDir::currentPath() + QStringLiteral("/KelmDB.MDB");
    return QString::fromLatin1(k.defaultText);
}

QString boolText(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Converts text to the setting's type and stores it; false when it does not convert.
bool assignText(Settings& s, const SettingKey& k, const QString& text) {
    // The Placement alternative reaches the last branch and gives false. assignOrDefault then also
    // fails on the default, so the window's keys are never stored here.
    return std::visit(
        [&](auto m) -> bool {
            using M = decltype(m);
            if constexpr (std::is_same_v<M, bool Settings::*>) {
                // Accepts True or False in any case, or any finite number. For example, "0" gives
                // false and "2.5" gives true.
                const auto b = SettingToBool(text);
                if (b) s.*m = *b;
                return b.has_value();
            } else if constexpr (std::is_same_v<M, qint16 Settings::*>) {
                // An out-of-range value fails rather than wrapping. "40000" leaves the member
                // unchanged here, and assignOrDefault then applies the default.
                const auto n = SettingToWhole(text, -32768, 32767);
                if (n) s.*m = qint16(*n);
                return n.has_value();
            } else if constexpr (std::is_same_v<M, qint32 Settings::*>) {
                const auto n = SettingToWhole(text, std::numeric_limits<qint32>::min(),
                                              std::numeric_limits<qint32>::max());
                if (n) s.*m = qint32(*n);
                return n.has_value();
            } else if constexpr (std::is_same_v<M, QString Settings::*>) {
                // Text never fails to convert, so an empty text is kept as it is.
                s.*m = text;
                return true;
            } else {
                return false; // the window's keys are handled by their callers
            }
        },
        k.member);
}

// A stored text that does not convert gives the key's default.
void assignOrDefault(Settings& s, const SettingKey& k, const QString& text) {
    // The second call's result is ignored. A numeric setting stored as "abc" thus takes its
    // default text instead.
    if (!assignText(s, k, text)) assignText(s, k, defaultText(k));
}

// Booleans come out as "True" or "False" and numbers in plain digits. The window's keys give an
// empty text, which their callers replace.
QString textOf(const Settings& s, const SettingKey& k) {
    return std::visit(
        [&](auto m) -> QString {
            using M = decltype(m);
            if constexpr (std::is_same_v<M, bool Settings::*>)
                return boolText(s.*m);
            else if constexpr (std::is_same_v<M, qint16 Settings::*> || std::is_same_v<M, qint32 Settings::*>)
                return QString::number(s.*m);
            else if constexpr (std::is_same_v<M, QString Settings::*>)
                return s.*m;
            else
                return {};
        },
        k.member);
}

// The form of a value for the settings row. kDbOrder holds no window key, so the empty QVariant of
// a Placement is never sent.
QVariant valueOf(const Settings& s, const SettingKey& k) {
    return std::visit(
        [&](auto m) -> QVariant {
            using M = decltype(m);
            if constexpr (std::is_same_v<M, Placement>)
                return {};
            else if constexpr (std::is_same_v<M, qint16 Settings::*>)
                return int(s.*m);
            else if constexpr (std::is_same_v<M, QString Settings::*>)
                return (s.*m).isNull() ? QString(QLatin1String("")) : s.*m; // an empty text, not Null
            else
                return s.*m;
        },
        k.member);
}

// A field of the settings row into the setting; false on Null or a value that does not convert.
bool assignField(Settings& s, const SettingKey& k, const QVariant& v) {
    // Null or invalid makes LoadSettingsFromDB stop with its error.
    if (v.isNull() || !v.isValid()) return false;
    // Passed through boolText, so a Boolean field reaches a text member as "True" or "False", the
    // store's own spelling.
    if (v.typeId() == QMetaType::Bool) return assignText(s, k, boolText(v.toBool()));
    return assignText(s, k, v.toString());
}

// Every key with a member pointer counts as None.
Placement placementOf(const SettingKey& k) {
    const Placement* p = std::get_if<Placement>(&k.member);
    return p ? *p : Placement::None;
}

// Seven significant digits, about what a float holds: 1000.0f gives "1000" and 1234.5f gives
// "1234.5".
QString singleText(float f) {
    return QString::number(double(f), 'g', 7);
}

} // namespace

QString OldAppName() {
    return ProgramTitle() + QStringLiteral(" 1.0");
}
QString SettingsSection() {
    return QStringLiteral("Settings");
}

// Only the C locale is tried here, unlike SettingToWhole. "yes", "nan" and "inf" all give nothing.
std::optional<bool> SettingToBool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double d = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d != 0.0;
}

// The C locale is tried first, then the user's. So in a locale with a decimal comma, "1,5" reads
// as 1.5 and rounds to 2.
std::optional<qint64> SettingToWhole(const QString& text, qint64 lo, qint64 hi) {
    const QString t = text.trimmed();
    bool ok = false;
    double d = QLocale::c().toDouble(t, &ok);
    if (!ok) d = QLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    const double r = std::nearbyint(d); // the default rounding mode takes a half to the even neighbour
    // The range is checked after rounding, so "32767.4" passes as 32767 for the qint16 range.
    if (r < double(lo) || r > double(hi)) return std::nullopt;
    return qint64(r);
}

// Values beyond the float range are refused, so the cast below never produces an infinity.
// Precision is lost without notice: "0.1" becomes the nearest float.
std::optional<float> SettingToSingle(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    double d = QLocale::c().toDouble(t, &ok);
    if (!ok) d = QLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(d);
}

namespace {
// A save that did not reach the file is said in the message log and, since
// the program may be closing, on the standard error too.
void syncOrSay(GlobalVars& g, SettingsStore& store) {
    // A sync that succeeds says nothing.
    if (store.sync()) return;
    const QString text = QStringLiteral("Settings: unable to save the settings to %1.").arg(store.location());
    g.ShowMessage(text);
    qWarning().noquote() << text;
}
// True when the older section holds at least one of the keys the migration copies.
bool HoldsOlderSettings(const QStringList& keys) {
    // FirstRun does not count, since the migration never copies it.
    for (const SettingKey& k : kKeys)
        if (qstrcmp(k.key, "FirstRun") != 0 && keys.contains(key(k))) return true;
    return false;
}
} // namespace

void ConvertOldSettings(GlobalVars& g, SettingsStore& store) {
    const QString old = OldAppName(), section = SettingsSection();
    const auto converted =
        SettingToBool(store.GetSetting(old, section, QStringLiteral("Converted"), QStringLiteral("False")));
    // A mark that cannot be read counts as not converted, so the conversion runs.
    if (converted.value_or(false)) return;
    // Marked before anything is copied, so a failure part-way never copies twice.
    store.SaveSetting(old, section, QStringLiteral("Converted"), QStringLiteral("True"));
    // Without older settings there is nothing to convert: copying the defaults
    // would replace settings written by hand into the program's own section.
    if (!HoldsOlderSettings(store.Keys(old, section))) {
        // Still synced, so the "Converted" mark outlives this run.
        syncOrSay(g, store);
        return;
    }

    // The window's keys have no place in Settings, so they are kept here between the reading loop
    // and the writing loop.
    QString mainLeft, mainTop;
    for (const SettingKey& k : kKeys) {
        if (qstrcmp(k.key, "FirstRun") == 0) continue;
        const QString text = store.GetSetting(old, section, key(k), defaultText(k));
        switch (placementOf(k)) {
        case Placement::Left:
            mainLeft = text; // copied as it was read
            break;
        case Placement::Top:
            // Rounded to a whole number in range, or 1000 otherwise. For example, "1234.6" is
            // written as "1235".
            mainTop = QString::number(SettingToWhole(text, -32768, 32767).value_or(1000));
            break;
        case Placement::None:
            // An older value that does not convert becomes the default in g.settings before it is
            // written.
            assignOrDefault(g.settings, k, text);
            break;
        }
    }

    for (const char* name : kWriteOrder) {
        const SettingKey& k = keyOf(name);
        // FirstRun is not written, so the program's own section keeps whatever FirstRun it had.
        if (qstrcmp(name, "FirstRun") == 0) continue;
        const Placement p = placementOf(k);
        const QString text = p == Placement::Left  ? mainLeft
                             : p == Placement::Top ? mainTop
                                                   : textOf(g.settings, k);
        // Everything is written under the program's own name, not the older one.
        store.SaveSetting(appName(), section, key(k), text);
    }
    syncOrSay(g, store);
}

void LoadSettings(GlobalVars& g, SettingsStore& store, MainPlacement* main) {
    const QString section = SettingsSection();
    for (const SettingKey& k : kKeys) {
        const QString text = store.GetSetting(appName(), section, key(k), defaultText(k));
        const Placement p = placementOf(k);
        if (p == Placement::None) {
            assignOrDefault(g.settings, k, text);
            continue;
        }
        // Text that does not convert places the window at 1000 twips. Without a window the value
        // is read and then dropped.
        const float twips = SettingToSingle(text).value_or(1000.0f);
        if (main && p == Placement::Left)
            main->setMainLeft(twips);
        else if (main)
            main->setMainTop(twips);
    }
}

void SaveSettings(GlobalVars& g, SettingsStore& store, const MainPlacement* main) {
    Settings& s = g.settings;
    // PageDir is changed in g.settings itself, so memory matches what is written.
    s.PageDir = WithFinalSeparator(s.PageDir);
    // A minimized window's position is not one to restore. Its keys are skipped, so the store
    // keeps the previous ones.
    const bool placeKnown = main && !main->isMinimized();
    const QString section = SettingsSection();
    for (const char* name : kWriteOrder) {
        const SettingKey& k = keyOf(name);
        QString text;
        switch (placementOf(k)) {
        case Placement::Left:
            if (!placeKnown) continue;
            text = singleText(main->mainLeft());
            break;
        case Placement::Top:
            if (!placeKnown) continue;
            text = singleText(main->mainTop());
            break;
        case Placement::None:
            // FirstRun is always written as False, so the next start is not a first run.
            text = qstrcmp(name, "FirstRun") == 0 ? boolText(false) : textOf(s, k);
            break;
        }
        store.SaveSetting(appName(), section, key(k), text);
    }
    syncOrSay(g, store);
}

QString WithFinalSeparator(const QString& path) {
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) return path;
    // QDir::separator() is "\\" on Windows and "/" elsewhere.
    return path + QDir::separator();
}

void SaveSettingsToDB(GlobalVars& g) {
    try {
        // Throwing here sends a missing row to the same single message as any other failure.
        if (!g.rsGlobals) throw DbError(QStringLiteral("No settings row is open."));
        // The settings live in the first record. Each field is set inside one edit, and update
        // stores them together.
        g.rsGlobals->moveFirst();
        g.rsGlobals->edit();
        for (const char* name : kDbOrder)
            g.rsGlobals->setField(QString::fromLatin1(name), valueOf(g.settings, keyOf(name)));
        // Reached only if every setField succeeded. A throw before it leaves the row editing, and
        // the catch cancels that edit.
        g.rsGlobals->update();
    } catch (const DbError&) {
        // Nothing of the edit is stored: the row keeps its values.
        if (g.rsGlobals && g.rsGlobals->editing()) g.rsGlobals->cancelUpdate();
        // The DbError's own text is not shown, only this general message.
        MsgBox::show(QStringLiteral("Error saving settings to database."),
                     ProgramTitle() + QStringLiteral(" Error"));
        return;
    }
    MsgBox::show(QStringLiteral("Settings saved to database successfully"),
                 ProgramTitle() + QStringLiteral(" Message"));
}

void LoadSettingsFromDB(GlobalVars& g) {
    try {
        if (!g.rsGlobals) throw DbError(QStringLiteral("No settings row is open."));
        g.rsGlobals->moveFirst();
        // g.settings changes field by field, so a throw at one field leaves the earlier ones
        // already loaded.
        for (const char* name : kDbOrder) {
            const QString field = QString::fromLatin1(name);
            if (!assignField(g.settings, keyOf(name), g.rsGlobals->field(field)))
                throw DbError(QStringLiteral("Invalid use of Null or a value of the wrong type in ") + field);
        }
    } catch (const DbError&) {
        MsgBox::show(QStringLiteral("Error loading settings from database."),
                     ProgramTitle() + QStringLiteral(" Error"));
        return;
    }
    MsgBox::show(QStringLiteral("Settings loaded from database successfully"),
                 ProgramTitle() + QStringLiteral(" Message"));
}

// Maps the platform ids from OsVersion to names; any other id gives "Unknown".
QString GetPlatformName(quint32 platformId) {
    switch (platformId) {
    case VER_PLATFORM_WIN32s:
        return QStringLiteral("Windows");
    case VER_PLATFORM_WIN32_WINDOWS:
        return QStringLiteral("Windows 95/98");
    case VER_PLATFORM_WIN32_NT:
        return QStringLiteral("Windows NT");
    case VER_PLATFORM_LINUX:
        return QStringLiteral("Linux");
    default:
        return QStringLiteral("Unknown");
    }
}
