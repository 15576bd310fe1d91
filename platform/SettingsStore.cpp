/*
 * Keeps text settings in one INI file through QSettings, addressing each value by application
 * name, section and key joined into one slash path, which QSettings stores as nested groups. Reads
 * and writes go to QSettings' memory first; the destructor and sync() flush them to the file, and
 * sync() reports whether the flush worked.
 */
#include "platform/SettingsStore.h"

#include <QSettings>
#include <QStringList>

namespace {
// App "A", section "S" and key "K" give "A/S/K".
QString path(const QString& app, const QString& section, const QString& key) {
    return app + QLatin1Char('/') + section + QLatin1Char('/') + key;
}
} // namespace

IniSettingsStore::IniSettingsStore() : IniSettingsStore(DefaultFilePath()) {}

IniSettingsStore::IniSettingsStore(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

// Flushes pending writes, so values saved without a sync() still reach the file.
IniSettingsStore::~IniSettingsStore() {
    m_settings->sync();
}

// A temporary user-scope QSettings works out the per-user INI path; only its file name is kept.
QString IniSettingsStore::DefaultFilePath() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Telemond"),
                     QStringLiteral("Telemond"))
        .fileName();
}

QString IniSettingsStore::fileName() const {
    return m_settings->fileName();
}

QString IniSettingsStore::GetSetting(const QString& app, const QString& section, const QString& key,
                                     const QString& defaultValue) const {
    const QVariant v = m_settings->value(path(app, section, key));
    // An invalid variant means the key is absent.
    if (!v.isValid()) return defaultValue;
    // A hand-edited value with an unquoted comma reads as a list; keep it as the text it was.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

void IniSettingsStore::SaveSetting(const QString& app, const QString& section, const QString& key,
                                   const QString& value) {
    m_settings->setValue(path(app, section, key), value);
}

void IniSettingsStore::DeleteSetting(const QString& app, const QString& section, const QString& key) {
    m_settings->remove(path(app, section, key));
}

QStringList IniSettingsStore::Keys(const QString& app, const QString& section) const {
    // beginGroup and endGroup leave the group state as it was. childKeys lists only the keys
    // directly under the section, not those of deeper groups.
    m_settings->beginGroup(app + QLatin1Char('/') + section);
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    return keys;
}

bool IniSettingsStore::sync() {
    m_settings->sync();
    // The status is read after the flush, so it reports on this write.
    return m_settings->status() == QSettings::NoError;
}
