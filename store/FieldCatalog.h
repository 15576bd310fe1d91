#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// What the layer knows of each field. The SQLite schema itself is the catalog:
// declared types carry the field type and text size, DEFAULT and NOT NULL the rest.
enum class FieldType { Boolean, Int16, Int32, DateTime, Text, Key };
// How SQLite converts what is written into the column, from its declared type.
enum class ColumnAffinity { Unknown, Integer, Text, Blob, Real, Numeric };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;          // text fields: the longest text the field holds
    QVariant defaultValue; // null: no default
    bool required = false;
    ColumnAffinity affinity = ColumnAffinity::Unknown; // known when read from the schema

    static FieldDef text(const QString& name, int size, QVariant dflt = {}) {
        return {name, FieldType::Text, size, std::move(dflt), false};
    }
    static FieldDef of(const QString& name, FieldType type, QVariant dflt = {}) {
        return {name, type, 0, std::move(dflt), false};
    }
    QString sqlType() const;
    QString sqlColumn(bool autoKey) const;
    static FieldDef fromSql(const QString& name, const QString& declType, const QString& dfltSql,
                            bool notNull, bool primaryKey);
};

struct TableDef {
    QString name;
    std::vector<FieldDef> fields;
    QStringList indexes;        // index names without the table prefix, e.g. "PrimaryKey"
    int keyIndex = -1;          // the INTEGER PRIMARY KEY column, -1 when none
    bool autoKey = false;       // keys never reused and limited to 1..32767
    QHash<QString, int> byName; // exact and lower-case names; filled by index()

    // Case-insensitive; -1 when there is no such field.
    int indexOf(const QString& field) const;
    // Builds the name lookup; call once the fields are complete.
    void index();
    bool hasIndex(const QString& index) const;
};

inline constexpr int kMaxKey = 32767;
inline constexpr int kDefaultTextSize = 255;
