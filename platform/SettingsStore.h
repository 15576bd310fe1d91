#pragma once

#include <QString>
#include <QStringList>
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
    // The keys stored under an application name and section; empty when there is no such section.
    virtual QStringList Keys(const QString& app, const QString& section) const = 0;
    // Writes what is pending to permanent storage; false when that failed
    // (the values stay pending in memory).
    virtual bool sync() { return true; }
    // Where the values are kept, for messages; empty when nowhere in particular.
    virtual QString location() const { return {}; }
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
    QStringList Keys(const QString& app, const QString& section) const override;
    bool sync() override;
    QString location() const override { return fileName(); }

    QString fileName() const;
    static QString DefaultFilePath();

private:
    std::unique_ptr<QSettings> m_settings;
};
