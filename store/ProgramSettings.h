#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

struct GlobalVars;
struct Settings;
class SettingsStore;

// The main window's position as the settings see it: MainLeft and MainTop are
// not held in memory but applied to the window when read and taken from it
// when written, in twips.
class MainPlacement {
public:
    virtual ~MainPlacement() = default;
    virtual void setMainLeft(float twips) = 0;
    virtual void setMainTop(float twips) = 0;
    virtual float mainLeft() const = 0;
    virtual float mainTop() const = 0;
    virtual bool isMinimized() const = 0;
};

// Section names in the per-user store.
QString OldAppName();      // "Telemond 1.0", the older version's application name
QString SettingsSection(); // "Settings"

// Copies the older version's settings into the program's own section, once.
void ConvertOldSettings(GlobalVars& g, SettingsStore& store);
// Reads every key into g.settings and places the main window (when given).
void LoadSettings(GlobalVars& g, SettingsStore& store, MainPlacement* main);
// Writes every setting; completes PageDir with its final separator.
void SaveSettings(GlobalVars& g, SettingsStore& store, const MainPlacement* main);

// A directory path ending in a separator: the platform's is appended unless the
// path already ends in "/" or "\\" (an empty path becomes the separator alone).
QString WithFinalSeparator(const QString& path);

// Copy the 14 settings into the settings row and back; each reports in a message box.
void SaveSettingsToDB(GlobalVars& g);
void LoadSettingsFromDB(GlobalVars& g);

// "Windows", "Windows 95/98", "Windows NT", "Linux" or "Unknown".
QString GetPlatformName(quint32 platformId);

// Text conversions of stored values (exposed for tests). Whole numbers are
// rounded to the nearest, a half to the even one; nothing when the text does
// not convert or the value is out of [lo, hi].
std::optional<bool> SettingToBool(const QString& text);
std::optional<qint64> SettingToWhole(const QString& text, qint64 lo, qint64 hi);
std::optional<float> SettingToSingle(const QString& text);
