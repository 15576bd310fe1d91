/*
 * Translates between field definitions and SQLite column declarations, and finds fields by name.
 * sqlType and sqlColumn turn a FieldDef into the text of a CREATE TABLE column. fromSql goes the
 * other way, rebuilding a FieldDef from the schema's declared type, default text and flags, and
 * deriving SQLite's affinity along the way. TableDef::index fills the name hash that indexOf reads
 * first, and indexOf falls back to a linear case-insensitive scan while that hash is empty.
 */
#include "store/FieldCatalog.h"

#include <QRegularExpression>

QString FieldDef::sqlType() const {
    switch (type) {
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::Int16:
        return QStringLiteral("SMALLINT");
    case FieldType::Int32:
        return QStringLiteral("INTEGER");
    case FieldType::DateTime:
        return QStringLiteral("DATETIME");
    case FieldType::Key:
        return QStringLiteral("INTEGER");
    case FieldType::Text:
        // A size of zero or less falls back to the default, so size 40 gives TEXT(40) and size 0
        // gives TEXT(255).
        return QStringLiteral("TEXT(%1)").arg(size > 0 ? size : kDefaultTextSize);
    }
    return {};
}

// Booleans become 1 or 0 and integers their digits; anything else is single-quoted with inner
// quotes doubled, so O'Brien becomes 'O''Brien'.
static QString sqlLiteral(const QVariant& v) {
    if (v.isNull()) return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(v.toLongLong());
    default: {
        QString s = v.toString();
        s.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    }
}

QString FieldDef::sqlColumn(bool autoKey) const {
    QString col = QLatin1Char('"') + name + QLatin1String("\" ") + sqlType();
    // A key column takes neither NOT NULL nor DEFAULT; autoKey only adds AUTOINCREMENT.
    if (type == FieldType::Key)
        return col + (autoKey ? QLatin1String(" PRIMARY KEY AUTOINCREMENT") : QLatin1String(" PRIMARY KEY"));
    if (required) col += QLatin1String(" NOT NULL");
    if (!defaultValue.isNull()) col += QLatin1String(" DEFAULT ") + sqlLiteral(defaultValue);
    return col;
}

FieldDef FieldDef::fromSql(const QString& name, const QString& declType, const QString& dfltSql, bool notNull,
                           bool primaryKey) {
    FieldDef f;
    f.name = name;
    f.required = notNull;
    const QString t = declType.trimmed().toUpper();
    // SQLite's own rules, in its order.
    if (t.contains(QLatin1String("INT")))
        f.affinity = ColumnAffinity::Integer;
    else if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
             t.contains(QLatin1String("TEXT")))
        f.affinity = ColumnAffinity::Text;
    else if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        f.affinity = ColumnAffinity::Blob;
    else if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
             t.contains(QLatin1String("DOUB")))
        f.affinity = ColumnAffinity::Real;
    else
        f.affinity = ColumnAffinity::Numeric;
    // Our own names first, then those other tools write for the same types.
    auto is = [&t](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (t == QLatin1String(n)) return true;
        return false;
    };
    // Only a primary key declared exactly INTEGER (after trimming and upper-casing) becomes Key; a
    // primary key declared INT falls through to Int32.
    if (primaryKey && t == QLatin1String("INTEGER"))
        f.type = FieldType::Key;
    else if (is({"BOOLEAN", "BIT", "BOOL", "YESNO", "LOGICAL"}))
        f.type = FieldType::Boolean;
    else if (is({"SMALLINT", "SHORT", "INT2", "INTEGER2"}))
        f.type = FieldType::Int16;
    else if (is({"INTEGER", "INT", "LONG", "INT4", "INTEGER4"}))
        f.type = FieldType::Int32;
    else if (is({"DATETIME", "DATE", "TIMESTAMP"}))
        f.type = FieldType::DateTime;
    else {
        // Any other declared type is text, and its size comes from the first parenthesised number,
        // so VARCHAR(40) holds 40 and plain TEXT holds 255.
        f.type = FieldType::Text;
        static const QRegularExpression sizeRe(QStringLiteral("\\((\\d+)\\)"));
        const auto m = sizeRe.match(t);
        f.size = m.hasMatch() ? m.captured(1).toInt() : kDefaultTextSize;
    }
    const QString d = dfltSql.trimmed();
    if (!d.isEmpty() && d.compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0) {
        // A quoted default loses its outer quotes and its doubled quotes, so 'O''Brien' reads as
        // O'Brien; an unquoted one is read as a whole number, which a Boolean field turns into
        // true when it is nonzero.
        if (d.startsWith(QLatin1Char('\'')) && d.endsWith(QLatin1Char('\'')) && d.size() >= 2)
            f.defaultValue = d.mid(1, d.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
        else if (f.type == FieldType::Boolean)
            f.defaultValue = d.toLongLong() != 0;
        else
            f.defaultValue = d.toLongLong();
    }
    return f;
}

void TableDef::index() {
    byName.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        // QHash::insert replaces an existing key, so when two names differ only in case, the
        // lower-case key points at the later field.
        byName.insert(fields[i].name, int(i));
        byName.insert(fields[i].name.toLower(), int(i));
    }
}

int TableDef::indexOf(const QString& field) const {
    // An empty hash means index() has not run yet, and the lookup then scans the fields instead.
    if (!byName.isEmpty()) {
        if (auto it = byName.constFind(field); it != byName.constEnd()) return *it;
        // The exact name missed, so the lower-cased query is tried: "NAME" finds the field "Name"
        // through its "name" entry.
        auto it = byName.constFind(field.toLower());
        return it != byName.constEnd() ? *it : -1;
    }
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(field, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

bool TableDef::hasIndex(const QString& index) const {
    for (const QString& i : indexes)
        if (i.compare(index, Qt::CaseInsensitive) == 0) return true;
    return false;
}
