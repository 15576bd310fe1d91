#pragma once

#include <QString>
#include <memory>

class QSettings;

// The per-user settings store: text values by application name, section and
// key. A missing key, section or store reads as the default given. Callers
// rely on every value written being read back as the same text.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual QString GetSetting(const QString& app, const QString& section, const QString& key,
                               const QString& defaultValue) const = 0;
    virtual void SaveSetting(const QString& app, const QString& section, const QString& key,
                             const QString& value) = 0;
    virtual void DeleteSetting(const QString& app, const QString& section, const QString& key) = 0;
    // Writes what is pending to permanent storage.
    virtual void sync() {}
};

// One INI file per user holds every application name, so the older version's
// section is found beside the program's own.
class IniSettingsStore final : public SettingsStore {
public:
    // The user's own file (under the user's configuration directory).
    IniSettingsStore();
    // Any file; tests point this at a temporary directory.
    explicit IniSettingsStore(const QString& filePath);
    ~IniSettingsStore() override;
    IniSettingsStore(const IniSettingsStore&) = delete;
    IniSettingsStore& operator=(const IniSettingsStore&) = delete;

    QString GetSetting(const QString& app, const QString& section, const QString& key,
                       const QString& defaultValue) const override;
    void SaveSetting(const QString& app, const QString& section, const QString& key,
                     const QString& value) override;
    void DeleteSetting(const QString& app, const QString& section, const QString& key) override;
    void sync() override;

    QString fileName() const;
    static QString DefaultFilePath();

private:
    std::unique_ptr<QSettings> m_settings;
};
