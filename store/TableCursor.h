#pragma once

#include "store/DbError.h"
#include "store/FieldCatalog.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Database;
struct sqlite3_stmt;

// An updatable cursor over one whole table, in key order when an index is set
// (every index of this database orders by the table's key) and in stored order
// otherwise. Failures are DbError: MoveFirst on an empty table, field access
// with no current record, a value that does not fit its field.
class TableCursor final {
public:
    TableCursor(Database& db, std::shared_ptr<const TableDef> def);
    ~TableCursor();
    TableCursor(const TableCursor&) = delete;
    TableCursor& operator=(const TableCursor&) = delete;

    const QString& tableName() const { return m_def->name; }
    const TableDef& def() const { return *m_def; }
    // The catalog field indexes refer to; replaced when fields are added.
    const std::shared_ptr<const TableDef>& defShared() const { return m_def; }

    // Fails when the table has no index of that name.
    void setIndex(const QString& index);
    // Seek "=" on the key: the record becomes current, or NoMatch.
    void seek(const QString& op, const QVariant& key);
    bool noMatch() const { return m_noMatch; }

    void moveFirst();
    // As moveFirst, for a walk that reads few fields of most records: the
    // read-ahead holds only these fields, any other is read when asked for.
    void moveFirstReading(const QStringList& fields);
    void moveNext();
    void moveLast();
    bool eof() const { return m_eof; }
    bool hasCurrent() const { return m_hasCurrent; }
    qint64 recordCount();

    QByteArray bookmark() const;
    void setBookmark(const QByteArray& bookmark);

    void addNew();
    void edit();
    void update();
    void cancelUpdate();
    void deleteRecord();
    bool editing() const { return m_mode != Mode::None; }

    // Null reads as an invalid QVariant. Booleans read as bool, numbers as int,
    // date-times as QDateTime, texts as QString.
    QVariant field(const QString& name) const;
    QVariant field(int index) const;
    void setField(const QString& name, const QVariant& value);
    void setField(int index, const QVariant& value);
    // The stored bytes of a field of the current record when it is stored as
    // text and already read, without decoding; nullopt otherwise.
    std::optional<QByteArrayView> storedText(int index) const;
    // Case-insensitive; fails with DbError when the table has no such field.
    int fieldIndex(const QString& name) const;

    void close();

    // The failure to throw for rows of this table that do not fit together.
    DbError damaged();
    Database& database() const { return *m_db; }

    // Reads the current value of a key-field record by its key; for the layer's own helpers.
    qint64 currentKey() const { return m_rowid; }

private:
    enum class Mode { None, Editing, Adding };
    // A row as read: one buffer holding, per field, its storage kind and bytes.
    // Fields are turned into QVariants only when read.
    struct Row {
        qint64 rowid = 0;
        QByteArray blob;
        bool partial = false; // some fields were left out of the read
    };

    void ensureOpen() const;
    void refreshSchema();
    sqlite3_stmt* stmt(sqlite3_stmt*& slot, const char* pattern);
    void readRow(sqlite3_stmt* st, Row& out, const std::vector<char>* only = nullptr) const;
    QVariant decode(int index) const;
    void walkFrom(const std::vector<char>& only);
    bool fetchAfter(qint64 rowid);
    bool readByRowid(qint64 rowid, Row& out);
    bool loadByRowid(qint64 rowid);
    bool reuseCurrent(qint64 rowid);
    bool batchFresh() const;
    Row* batchFind(qint64 rowid, bool& covered);
    void dropBatch();
    void completeCurrent();
    void becomeCurrent(const Row& row, quint64 gen, size_t batchPos = size_t(-1));
    void noCurrent(bool eof);
    void requireCurrent() const;
    QVariant convertForField(int index, const QVariant& value) const;
    void finalizeAll();
    QString selectList() const;

    quint64 generation() const; // the table's data generation

    Database* m_db;
    std::shared_ptr<const TableDef> m_def;
    const quint64* m_genCounter = nullptr; // the table's write count in m_db
    quint64 m_schemaGen = 0;
    QString m_quoted;
    bool m_closed = false;

    Mode m_mode = Mode::None;
    bool m_hasCurrent = false;
    bool m_eof = true;
    bool m_noMatch = false;
    bool m_positioned = false; // m_rowid names a place to move on from
    qint64 m_rowid = 0;
    QByteArray m_blob;                      // the current record as read
    bool m_partial = false;                 // some of its fields are still to be read
    quint64 m_currentGen = 0;               // the table's generation it was read in
    mutable std::vector<QVariant> m_row;    // its fields, decoded on first read
    mutable std::vector<quint32> m_decoded; // m_rowGen where decoded for this record
    quint32 m_rowGen = 0;
    std::vector<QVariant> m_edit;
    std::vector<bool> m_dirty;

    // Read-ahead: every row with a key above m_batchFrom, in key order, up to
    // the table's end when m_batchAtEnd. It stays true to the table across
    // this cursor's own writes (patched in place) and is dropped when another
    // cursor or another program writes.
    std::vector<Row> m_batch;
    size_t m_batchPos = 0; // where the current record came from, a hint
    qint64 m_batchFrom = 0;
    bool m_batchAtEnd = false;
    bool m_batchValid = false;
    quint64 m_batchGen = 0;
    std::vector<char> m_walkOnly; // fields the walk reads ahead; empty: all

    sqlite3_stmt* m_stNext = nullptr;
    sqlite3_stmt* m_stNextOnly = nullptr;
    struct KeptUpdate {
        sqlite3_stmt* st = nullptr;
        bool triggers = false; // the table's triggers may change more than the fields written
        bool triggersKnown = false;
        quint64 triggersAsOf = 0; // the database's shared generation when asked
    };
    // A written value as it is bound.
    struct Written {
        char kind = 0;
        qint64 number = 0;
        QByteArray text;
    };
    Written writtenForm(size_t index) const;
    static void bindWritten(sqlite3_stmt* st, int pos, const Written& w);
    static bool storedAsWritten(ColumnAffinity a, const Written& w);
    Row patchedRow(const std::vector<size_t>& idx, const std::vector<Written>& forms) const;
    std::map<std::string, KeptUpdate> m_stUpdate; // by the fields written ('1' per field)
    sqlite3_stmt* m_stByRowid = nullptr;
    sqlite3_stmt* m_stLast = nullptr;
};
