/*
 * A cursor over one table, moving in rowid order and reading rows ahead in batches of up to 512.
 * Each row read is packed into one byte blob of offsets, kind bytes and payload, and field()
 * decodes a field only when asked, caching the result per record. addNew and edit fill an edit
 * buffer that setField changes and update writes: inserting, or updating only the changed fields
 * through kept statements. Generations from the Database tell the cursor when the schema or the
 * table's rows changed, so stale read-ahead and records are dropped or reread. The current record,
 * its blob and the batch are shared state that nearly every method reads and restamps.
 */
#include "store/TableCursor.h"

#include "store/Database.h"
#include "store/DbError.h"
#include "store/FieldValues.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace {

// Rows per read-ahead; a batch shorter than this that ended with SQLITE_DONE also marks the end of
// the table.
constexpr int kBatch = 512;

const QString kNoCurrent = QStringLiteral("No current record.");

} // namespace

// Records the schema and data generations the cursor was opened under, so later calls can tell
// when fields were added or rows changed.
TableCursor::TableCursor(Database& db, std::shared_ptr<const TableDef> def)
    : m_db(&db), m_def(std::move(def)) {
    m_schemaGen = m_db->schemaGeneration();
    m_genCounter = m_db->generationCounter(m_def->name);
    m_quoted = QLatin1Char('"') + m_def->name + QLatin1Char('"');
    // An empty table opens with no current record instead of failing as moveFirst would.
    if (recordCount() == 0) return;
    try {
        moveFirst();
    } catch (const DbError& e) {
        // A damaged table still opens: the walks meet the damage and say so.
        if (!e.fileFault()) throw;
    }
}

// The table's present data generation, read through the counter taken at open; the batch and the
// current record carry the generation they were read in, for comparison.
quint64 TableCursor::generation() const {
    return m_db->dataGeneration(m_genCounter);
}

TableCursor::~TableCursor() {
    finalizeAll();
}

// sqlite3_finalize on a null pointer does nothing, so slots never prepared need no check.
void TableCursor::finalizeAll() {
    sqlite3_finalize(m_stNext);
    sqlite3_finalize(m_stByRowid);
    sqlite3_finalize(m_stLast);
    sqlite3_finalize(m_stNextOnly);
    m_stNext = m_stByRowid = m_stLast = m_stNextOnly = nullptr;
    for (auto& [mask, u] : m_stUpdate)
        sqlite3_finalize(u.st);
    m_stUpdate.clear();
}

// After this, every call that goes through ensureOpen throws and storedText returns nothing; the
// kept statements and the read-ahead are released.
void TableCursor::close() {
    finalizeAll();
    m_closed = true;
    m_hasCurrent = false;
    m_mode = Mode::None;
    dropBatch();
}

void TableCursor::ensureOpen() const {
    if (m_closed) throw DbError(QStringLiteral("Object is closed: %1").arg(m_def->name));
}

// Positioning and editing calls start here, so a cursor notices fields added after it was opened.
void TableCursor::refreshSchema() {
    ensureOpen();
    if (m_schemaGen == m_db->schemaGeneration()) return;
    // Fields were added: take the new catalog, keep the position.
    finalizeAll();
    m_def = m_db->tableDef(m_def->name);
    m_schemaGen = m_db->schemaGeneration();
    m_genCounter = m_db->generationCounter(m_def->name);
    // Batch rows were packed for the old field count, and their offsets would be read wrongly with
    // the new catalog.
    dropBatch();
    // The partial-read mask was sized for the old field list.
    m_walkOnly.clear();
    if (m_hasCurrent && m_mode == Mode::None) loadByRowid(m_rowid);
}

// rowid comes first, so field i is column i+1 in every select built from this list, as readRow
// expects.
QString TableCursor::selectList() const {
    QString s = QStringLiteral("rowid");
    for (const FieldDef& f : m_def->fields)
        s += QStringLiteral(", \"%1\"").arg(f.name);
    return s;
}

// Prepares once per slot and then reuses it. The two-argument arg fills only %1 and %2 with the
// select list and quoted table, leaving %3 for the batch size. Reset and cleared bindings leave
// the statement ready for fresh binds.
sqlite3_stmt* TableCursor::stmt(sqlite3_stmt*& slot, const char* pattern) {
    if (!slot) {
        QString sql = QString::fromLatin1(pattern).arg(selectList(), m_quoted);
        slot = m_db->prepare(sql.replace(QLatin1String("%3"), QString::number(kBatch)), true);
    }
    sqlite3_reset(slot);
    sqlite3_clear_bindings(slot);
    return slot;
}

// Blob layout: n+1 offsets (uint32) into the payload, n kind bytes, then the payload.
// kAbsent: left out of a partial read, to be read when asked for.
enum : char { kNull = 0, kInt = 1, kFloat = 2, kText = 3, kAbsent = 4 };
// Where a row of n fields keeps its kind bytes and its payload.
constexpr int kindsAt(int n) {
    // A row of n fields keeps n+1 uint32 offsets, then n kind bytes, then the payload, and field
    // i's bytes are payload[off[i], off[i+1]). For example, n = 3 puts the kinds at byte 16 and
    // the payload at byte 19.
    return (n + 1) * 4;
}
constexpr int payloadAt(int n) {
    return kindsAt(n) + n;
}

namespace {

// A text SQLite could take for a number (and so convert in a numeric column):
// nothing but digits, signs, points, exponents and spaces.
bool mayReadAsNumber(const QByteArray& t) {
    // Errs toward yes: texts such as "e", "--" or the empty text pass too, which only costs update
    // a reread.
    for (const char c : t)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' ||
              c == ' ' || (c >= '\t' && c <= '\r')))
            return false;
    return true;
}

} // namespace

// Whether the column stores the value exactly as it was bound.
bool TableCursor::storedAsWritten(ColumnAffinity a, const Written& w) {
    // An integer keeps its form in INTEGER, NUMERIC and BLOB columns, but not in REAL or TEXT
    // ones. Text keeps it in TEXT and BLOB columns, and in others only when SQLite could not take
    // it for a number; with unknown affinity nothing is assumed.
    switch (w.kind) {
    case kNull:
        return true;
    case kInt:
        return a == ColumnAffinity::Integer || a == ColumnAffinity::Numeric || a == ColumnAffinity::Blob;
    case kText:
        if (a == ColumnAffinity::Text || a == ColumnAffinity::Blob) return true;
        return a != ColumnAffinity::Unknown && !mayReadAsNumber(w.text);
    default:
        return false;
    }
}

// Booleans become 0 or 1, whole-number types 64-bit integers, dates the text DateToText gives and
// text its UTF-8 bytes. A null edit value returns the Written as default-constructed.
TableCursor::Written TableCursor::writtenForm(size_t i) const {
    Written w;
    const QVariant& v = m_edit[i];
    if (v.isNull()) return w;
    switch (m_def->fields[i].type) {
    case FieldType::Boolean:
        w.kind = kInt;
        w.number = v.toBool() ? 1 : 0;
        break;
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Key:
        w.kind = kInt;
        w.number = v.toLongLong();
        break;
    case FieldType::DateTime:
        w.kind = kText;
        w.text = FieldValues::DateToText(v.toDateTime());
        break;
    case FieldType::Text:
        w.kind = kText;
        w.text = v.toString().toUtf8();
        break;
    }
    return w;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, which update's insert path needs because it binds
// the text of a temporary Written.
void TableCursor::bindWritten(sqlite3_stmt* st, int pos, const Written& w) {
    if (w.kind == kInt)
        sqlite3_bind_int64(st, pos, w.number);
    else if (w.kind == kText)
        sqlite3_bind_text(st, pos, w.text.constData(), int(w.text.size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(st, pos);
}

// The current record (whole) with the written fields replaced.
TableCursor::Row TableCursor::patchedRow(const std::vector<size_t>& idx,
                                         const std::vector<Written>& forms) const {
    const int n = int(m_def->fields.size());
    const int head = payloadAt(n);
    const char* oldBase = m_blob.constData();
    const auto* oldOff = reinterpret_cast<const quint32*>(oldBase);
    // by[i] points at the new form of field i, or is null for a field whose bytes come from the
    // old blob.
    std::vector<const Written*> by(size_t(n), nullptr);
    for (size_t p = 0; p < idx.size(); ++p)
        by[idx[p]] = &forms[p];
    // Integers take 8 bytes, text its byte length and null 0; kept fields keep their old length.
    auto size = [&](int i) -> int {
        if (const Written* w = by[size_t(i)])
            return w->kind == kInt ? 8 : w->kind == kText ? int(w->text.size()) : 0;
        return int(oldOff[i + 1] - oldOff[i]);
    };
    // With three fields of old sizes 8, 5 and 0, rewriting field 1 as 2 bytes of text gives
    // offsets 0, 8, 10, 10 and a payload of 10.
    int payload = 0;
    for (int i = 0; i < n; ++i)
        payload += size(i);
    Row r;
    r.rowid = m_rowid;
    // One allocation for header and payload, as readRow makes.
    r.blob.resize(head + payload);
    char* base = r.blob.data();
    auto* off = reinterpret_cast<quint32*>(base);
    char* kind = base + kindsAt(n);
    char* p = base + head;
    quint32 pos = 0;
    for (int i = 0; i < n; ++i) {
        off[i] = pos;
        if (const Written* w = by[size_t(i)]) {
            kind[i] = w->kind;
            if (w->kind == kInt) {
                std::memcpy(p + pos, &w->number, 8);
                pos += 8;
            } else if (w->kind == kText && !w->text.isEmpty()) {
                std::memcpy(p + pos, w->text.constData(), size_t(w->text.size()));
                pos += quint32(w->text.size());
            }
        } else {
            // A kept field copies its kind byte and its payload bytes unchanged.
            kind[i] = oldBase[kindsAt(n) + i];
            const int len = size(i);
            if (len > 0) std::memcpy(p + pos, oldBase + head + oldOff[i], size_t(len));
            pos += quint32(len);
        }
    }
    // The last offset closes field n-1, so every field's length is the difference of two offsets.
    off[n] = pos;
    return r;
}

// only, when given, marks the fields to read; the others get kind kAbsent so that field() knows to
// complete the row. The result is partial exactly when only is given.
void TableCursor::readRow(sqlite3_stmt* st, Row& out, const std::vector<char>* only) const {
    out.rowid = sqlite3_column_int64(st, 0);
    out.partial = only != nullptr;
    const int n = int(m_def->fields.size());
    const int head = payloadAt(n);
    // One pass to learn kinds and sizes, so the row takes a single allocation.
    std::array<sqlite3_value*, 128> fixed;
    std::array<int, 128> fixedTypes;
    std::vector<sqlite3_value*> spill;
    std::vector<int> spillTypes;
    sqlite3_value** vals = fixed.data();
    int* types = fixedTypes.data();
    // Up to 128 fields use the stack arrays; wider tables spill to the heap.
    if (n > int(fixed.size())) {
        spill.resize(size_t(n));
        spillTypes.resize(size_t(n));
        vals = spill.data();
        types = spillTypes.data();
    }
    int payload = 0;
    for (int i = 0; i < n; ++i) {
        // Type -1 marks a left-out field for the second pass.
        if (only && !(*only)[size_t(i)]) {
            vals[i] = nullptr;
            types[i] = -1;
            continue;
        }
        sqlite3_value* v = sqlite3_column_value(st, i + 1);
        vals[i] = v;
        const int t = sqlite3_value_type(v);
        types[i] = t;
        // Floats take 8 bytes like integers; any other non-null value, a BLOB included, is taken
        // through its text form.
        if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
            payload += 8;
        else if (t != SQLITE_NULL) {
            sqlite3_value_text(v); // bytes are those of the UTF-8 form
            payload += sqlite3_value_bytes(v);
        }
    }
    // Both passes read the same values, so the sizes summed above match the bytes copied below.
    out.blob.resize(head + payload);
    char* base = out.blob.data();
    auto* off = reinterpret_cast<quint32*>(base);
    char* kind = base + kindsAt(n);
    char* p = base + head;
    quint32 pos = 0;
    for (int i = 0; i < n; ++i) {
        sqlite3_value* v = vals[i];
        off[i] = pos;
        switch (types[i]) {
        case -1:
            kind[i] = kAbsent;
            break;
        case SQLITE_NULL:
            kind[i] = kNull;
            break;
        case SQLITE_INTEGER: {
            kind[i] = kInt;
            const qint64 x = sqlite3_value_int64(v);
            std::memcpy(p + pos, &x, 8);
            pos += 8;
            break;
        }
        case SQLITE_FLOAT: {
            kind[i] = kFloat;
            const double x = sqlite3_value_double(v);
            std::memcpy(p + pos, &x, 8);
            pos += 8;
            break;
        }
        default: {
            kind[i] = kText;
            const auto* t = sqlite3_value_text(v);
            const int len = sqlite3_value_bytes(v);
            if (len > 0) std::memcpy(p + pos, t, size_t(len));
            pos += quint32(len);
            break;
        }
        }
    }
    off[n] = pos;
}

// Turns field index's stored kind into a value of the field's declared type, falling back to the
// stored text or number when the value does not fit that type.
QVariant TableCursor::decode(int index) const {
    const int n = int(m_def->fields.size());
    const char* base = m_blob.constData();
    const auto* off = reinterpret_cast<const quint32*>(base);
    const char k = base[kindsAt(n) + index];
    const char* p = base + payloadAt(n) + off[index];
    const int len = int(off[index + 1] - off[index]);
    // A kAbsent field reads as null here; field() completes the row before it gets this far.
    if (k == kNull || k == kAbsent) return QVariant();
    qint64 i64 = 0;
    double dbl = 0;
    if (k == kInt) std::memcpy(&i64, p, 8);
    bool whole = true; // a stored real that rounds to a whole number of the fields' range
    if (k == kFloat) {
        std::memcpy(&dbl, p, 8);
        whole = std::isfinite(dbl) && std::fabs(dbl) <= 9.0e15;
        // A stored 2.5 in an Int16 field reads as 2, and 3.5 as 4.
        i64 = whole ? qint64(std::nearbyint(dbl)) : 0; // halves to even, as every conversion here
    }
    switch (m_def->fields[size_t(index)].type) {
    case FieldType::Boolean:
        if (k == kText) break;
        // Any nonzero number is true; text falls through to the text fallback below.
        return k == kFloat ? dbl != 0 : i64 != 0;
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Key:
        if (k == kText || !whole)
            break; // text that is not a number (written by some other program) reads as that text
        return int(i64);
    case FieldType::DateTime:
        if (k == kText) return FieldValues::TextToDate(p, len);
        // A number in a DateTime field is taken as a day count.
        if (const auto t = FieldValues::DaysToDate(k == kFloat ? dbl : double(i64))) return *t;
        break; // a day count beyond the calendar reads as its number
    case FieldType::Text:
        break;
    }
    // Fallbacks keep the stored value: an integer 42 in a Text field reads as "42".
    if (k == kInt) return QString::number(i64);
    if (k == kFloat) return QString::number(dbl);
    return QString::fromUtf8(p, len);
}

// m_rowGen stamps the decode cache: each new record bumps it so m_decoded entries from the old
// record stop matching, and only a changed field count or a wrap to zero clears the arrays.
void TableCursor::becomeCurrent(const Row& row, quint64 gen, size_t batchPos) {
    m_rowid = row.rowid;
    m_currentGen = gen;
    m_blob = row.blob; // shared, not copied
    m_partial = row.partial;
    m_batchPos = batchPos;
    const size_t n = m_def->fields.size();
    // A new generation marks every field of the new record undecoded at once.
    if (m_row.size() != n || ++m_rowGen == 0) {
        m_row.assign(n, QVariant());
        m_decoded.assign(n, 0);
        m_rowGen = 1;
    }
    m_hasCurrent = true;
    m_positioned = true;
    m_eof = false;
    m_noMatch = false;
}

// m_positioned is left as it was; callers that end a walk clear it themselves.
void TableCursor::noCurrent(bool eof) {
    m_hasCurrent = false;
    m_eof = eof;
}

void TableCursor::dropBatch() {
    m_batch.clear();
    m_batchValid = false;
}

// Fresh only while no write has bumped the table's generation since the batch was read.
bool TableCursor::batchFresh() const {
    return m_batchValid && m_batchGen == generation();
}

// The read-ahead row of that key. covered: the read-ahead is fresh and
// spans the key, so a row it lacks is not in the table.
TableCursor::Row* TableCursor::batchFind(qint64 rowid, bool& covered) {
    covered = false;
    // The batch holds only keys above the one it was fetched after.
    if (!batchFresh() || rowid <= m_batchFrom) return nullptr;
    // An unfinished batch spans only up to its last key. Fetched after 10 and holding 11, 14 and
    // 20, it finds 14, reports 13 covered and absent, and leaves 25 uncovered.
    if (!m_batchAtEnd && (m_batch.empty() || rowid > m_batch.back().rowid)) return nullptr;
    covered = true;
    auto it = std::lower_bound(m_batch.begin(), m_batch.end(), rowid,
                               [](const Row& r, qint64 id) { return r.rowid < id; });
    return it != m_batch.end() && it->rowid == rowid ? &*it : nullptr;
}

// Refills m_batch with up to kBatch rows whose key is above rowid, in key order, and stamps it
// with the table's generation; returns whether any row came.
bool TableCursor::fetchAfter(qint64 rowid) {
    sqlite3_stmt* st;
    if (m_walkOnly.empty()) {
        st = stmt(m_stNext, "SELECT %1 FROM %2 WHERE rowid > ?1 ORDER BY rowid LIMIT %3");
    } else {
        // The partial-walk statement is kept while the mask stays the same (walkFrom drops it when
        // the mask changes). Left-out fields are selected as NULL so that columns keep their
        // positions.
        if (!m_stNextOnly) {
            QString cols = QStringLiteral("rowid");
            for (size_t i = 0; i < m_def->fields.size(); ++i)
                cols += m_walkOnly[i] ? QStringLiteral(", \"%1\"").arg(m_def->fields[i].name)
                                      : QStringLiteral(", NULL");
            m_stNextOnly =
                m_db->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid > ?1 ORDER BY rowid LIMIT %3")
                                  .arg(cols, m_quoted)
                                  .arg(kBatch),
                              true);
        }
        st = m_stNextOnly;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    sqlite3_bind_int64(st, 1, rowid);
    m_batch.clear();
    m_batchValid = false;
    const std::vector<char>* only = m_walkOnly.empty() ? nullptr : &m_walkOnly;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // Keys come in ascending order. One that does not was read from a
        // damaged page (a page cut short reads as zeros) before SQLite noticed.
        if (sqlite3_column_int64(st, 0) <= (m_batch.empty() ? rowid : m_batch.back().rowid)) {
            rc = SQLITE_CORRUPT;
            break;
        }
        m_batch.emplace_back();
        readRow(st, m_batch.back(), only);
    }
    sqlite3_reset(st);
    // A damaged page ends the read: the rows before it are served, and the
    // walk meets the failure when it moves past them.
    if (rc == SQLITE_CORRUPT && m_batch.empty()) throw damaged();
    // Other errors also end the batch early once rows are in hand; m_batchAtEnd then stays false,
    // so the next fetch retries past the last row and throws there.
    if (rc != SQLITE_DONE && m_batch.empty()) m_db->fail(QStringLiteral("Cannot read %1").arg(m_def->name));
    m_batchFrom = rowid;
    // A full batch is never taken as the end, even when no more rows follow; the next fetch then
    // returns none.
    m_batchAtEnd = rc == SQLITE_DONE && m_batch.size() < size_t(kBatch);
    m_batchGen = generation();
    m_batchValid = true;
    return !m_batch.empty();
}

// Always reads the whole row, never a partial one.
bool TableCursor::readByRowid(qint64 rowid, Row& out) {
    sqlite3_stmt* st = stmt(m_stByRowid, "SELECT %1 FROM %2 WHERE rowid = ?1");
    sqlite3_bind_int64(st, 1, rowid);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) readRow(st, out);
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) m_db->fail(QStringLiteral("Cannot read %1").arg(m_def->name));
    return rc == SQLITE_ROW;
}

// Served from the read-ahead when the batch spans the key; a covered miss means the row is gone,
// without asking SQLite.
bool TableCursor::loadByRowid(qint64 rowid) {
    bool covered = false;
    if (Row* r = batchFind(rowid, covered)) {
        becomeCurrent(*r, m_batchGen, size_t(r - m_batch.data()));
        return true;
    }
    if (covered) return false;
    Row r;
    if (!readByRowid(rowid, r)) return false;
    becomeCurrent(r, generation());
    return true;
}

// Reads the fields a partial read left out, for the current record and its
// read-ahead copy.
void TableCursor::completeCurrent() {
    // Called from edit and from field(); becomeCurrent afterwards bumps m_rowGen, so fields are
    // decoded afresh from the whole row.
    Row r;
    if (!readByRowid(m_rowid, r)) {
        noCurrent(false);
        throw DbError(QStringLiteral("The record in %1 was deleted by another user.").arg(m_def->name));
    }
    bool covered = false;
    // The batch copy is replaced too, so returning to this row from the batch needs no second
    // completion.
    if (Row* b = batchFind(m_rowid, covered)) *b = r;
    const size_t pos = m_batchPos;
    becomeCurrent(r, generation(), pos);
}

// The record already current, read in the table's present generation, is
// what reading it again would give: kept, its fields decoded afresh.
bool TableCursor::reuseCurrent(qint64 rowid) {
    // Only a new m_rowGen is needed so that each field decodes again; the blob stays as it is.
    if (!m_hasCurrent || m_rowid != rowid || m_currentGen != generation() ||
        m_row.size() != m_def->fields.size())
        return false;
    if (++m_rowGen == 0) {
        m_decoded.assign(m_decoded.size(), 0);
        m_rowGen = 1;
    }
    m_positioned = true;
    m_eof = false;
    m_noMatch = false;
    return true;
}

// Only checks the name; positioning stays by rowid, whatever index is named.
void TableCursor::setIndex(const QString& index) {
    refreshSchema();
    if (!m_def->hasIndex(index))
        throw DbError(QStringLiteral("'%1' isn't an index in this table (%2).").arg(index, m_def->name));
}

void TableCursor::seek(const QString& op, const QVariant& key) {
    refreshSchema();
    if (op != QLatin1String("=")) throw DbError(QStringLiteral("Seek supports only \"=\""));
    // The key is looked up as a rowid; a key that FieldValues::ToWhole cannot turn into a whole
    // number simply finds no match.
    const auto k = FieldValues::ToWhole(key);
    m_mode = Mode::None;
    // Checked before reuseCurrent, so a change by another program makes the reused record's
    // generation stale.
    m_db->checkOtherWriters();
    if (k && (reuseCurrent(*k) || loadByRowid(*k))) return;
    m_noMatch = true;
    // No match leaves no position, so moveNext then throws.
    m_positioned = false;
    noCurrent(false);
}

void TableCursor::moveFirst() {
    walkFrom({});
}

// An unknown field name throws from fieldIndex before the walk starts; the mask holds for each
// later batch of this walk.
void TableCursor::moveFirstReading(const QStringList& fields) {
    std::vector<char> only(m_def->fields.size(), 0);
    for (const QString& f : fields)
        only[size_t(fieldIndex(f))] = 1;
    walkFrom(only);
}

void TableCursor::walkFrom(const std::vector<char>& only) {
    refreshSchema();
    m_mode = Mode::None;
    if (only != m_walkOnly) {
        sqlite3_finalize(m_stNextOnly);
        m_stNextOnly = nullptr;
        m_walkOnly = only;
    }
    // A walk starts from what the table holds now.
    m_db->checkOtherWriters();
    // The smallest key as the start takes in every row, negative keys included.
    if (!fetchAfter(std::numeric_limits<qint64>::min())) {
        noCurrent(true);
        m_positioned = false;
        throw DbError(kNoCurrent);
    }
    becomeCurrent(m_batch[0], m_batchGen, 0);
}

// After the last row it leaves no current record with eof set and does not throw; a further call
// throws.
void TableCursor::moveNext() {
    refreshSchema();
    if (!m_positioned) throw DbError(kNoCurrent);
    m_mode = Mode::None;
    // The batch serves the move only while it is fresh and the current key lies in its span.
    if (batchFresh() && m_rowid >= m_batchFrom) {
        size_t next;
        // The stored position is used when it still holds the current key; otherwise upper_bound
        // finds the first row above it. This covers a deleted current row, whose m_batchPos
        // deleteRecord sets to -1.
        if (m_batchPos < m_batch.size() && m_batch[m_batchPos].rowid == m_rowid)
            next = m_batchPos + 1;
        else
            next = size_t(std::upper_bound(m_batch.begin(), m_batch.end(), m_rowid,
                                           [](qint64 id, const Row& r) { return id < r.rowid; }) -
                          m_batch.begin());
        if (next < m_batch.size()) {
            becomeCurrent(m_batch[next], m_batchGen, next);
            return;
        }
        if (m_batchAtEnd) {
            noCurrent(true);
            m_positioned = false;
            return;
        }
    }
    // Otherwise the next batch is fetched after the current key, which works even when that row no
    // longer exists.
    if (fetchAfter(m_rowid)) {
        becomeCurrent(m_batch[0], m_batchGen, 0);
        return;
    }
    noCurrent(true);
    m_positioned = false;
}

// Reads the last row directly and leaves the read-ahead as it was; moveNext from here then fetches
// after this key.
void TableCursor::moveLast() {
    refreshSchema();
    m_mode = Mode::None;
    sqlite3_stmt* st = stmt(m_stLast, "SELECT %1 FROM %2 ORDER BY rowid DESC LIMIT 1");
    if (const int rc = sqlite3_step(st); rc != SQLITE_ROW) {
        sqlite3_reset(st);
        noCurrent(true);
        if (rc != SQLITE_DONE) m_db->fail(QStringLiteral("Cannot read %1").arg(m_def->name));
        throw DbError(kNoCurrent);
    }
    Row r;
    readRow(st, r);
    sqlite3_reset(st);
    becomeCurrent(r, generation());
}

// Counts afresh with a one-off statement on each call.
qint64 TableCursor::recordCount() {
    ensureOpen();
    sqlite3_stmt* st = m_db->prepare(QStringLiteral("SELECT count(*) FROM %1").arg(m_quoted));
    qint64 n = 0;
    if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

QByteArray TableCursor::bookmark() const {
    requireCurrent();
    // A bookmark is the decimal text of the rowid.
    return QByteArray::number(m_rowid);
}

void TableCursor::setBookmark(const QByteArray& bookmark) {
    refreshSchema();
    bool ok = false;
    // A bookmark that is not a number leaves ok false and throws below.
    const qint64 id = bookmark.toLongLong(&ok);
    m_mode = Mode::None;
    m_db->checkOtherWriters();
    if (!ok || !(reuseCurrent(id) || loadByRowid(id))) {
        noCurrent(false);
        m_positioned = false;
        throw DbError(QStringLiteral("Not a valid bookmark."));
    }
}

void TableCursor::requireCurrent() const {
    ensureOpen();
    if (!m_hasCurrent) throw DbError(kNoCurrent);
}

// Starts a fresh buffer in which every field is null except those with a default, converted to the
// field's type. The key is never set, and update leaves it out of the insert.
void TableCursor::addNew() {
    refreshSchema();
    m_mode = Mode::Adding;
    const size_t n = m_def->fields.size();
    m_edit.assign(n, QVariant());
    m_dirty.assign(n, false);
    for (size_t i = 0; i < n; ++i) {
        const FieldDef& f = m_def->fields[i];
        if (!f.defaultValue.isNull() && f.type != FieldType::Key)
            m_edit[i] = convertForField(int(i), f.defaultValue);
    }
}

void TableCursor::edit() {
    refreshSchema();
    requireCurrent();
    // Edit what the table holds now: another program may have changed the
    // record (or deleted it) since it was read.
    m_db->checkOtherWriters();
    // A partial row would leave fields unreadable, and a stale one could hide another program's
    // change, so either is read again; completeCurrent throws if the row is gone.
    if (m_partial || m_currentGen != generation()) completeCurrent();
    m_mode = Mode::Editing;
    // Fields not set read from the record itself, decoded when asked for.
    m_edit.assign(m_def->fields.size(), QVariant());
    m_dirty.assign(m_edit.size(), false);
}

void TableCursor::cancelUpdate() {
    // The edit buffer is left behind but ignored, since field() and update look at the mode first.
    m_mode = Mode::None;
}

void TableCursor::update() {
    ensureOpen();
    if (m_mode == Mode::None) throw DbError(QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    const TableDef& def = *m_def;
    const int n = int(def.fields.size());
    // During an edit, fields not set are judged by their stored kind.
    auto isNull = [&](size_t i) {
        if (m_mode == Mode::Adding || m_dirty[i]) return m_edit[i].isNull();
        const char k = m_blob.constData()[kindsAt(n) + int(i)];
        return k == kNull || k == kAbsent;
    };
    // The key is exempt from required, since the insert leaves it out.
    for (size_t i = 0; i < def.fields.size(); ++i)
        if (def.fields[i].required && int(i) != def.keyIndex && isNull(i))
            throw DbError(QStringLiteral("The field '%1.%2' cannot contain a Null value.")
                              .arg(def.name, def.fields[i].name));

    m_db->beforeWrite();
    // Whatever another program changed since the edit began must show.
    if (m_mode == Mode::Editing) m_db->checkOtherWriters();
    // Taken before writing, so the later checks know whether the current record and the batch were
    // fresh before this write.
    const quint64 genBefore = generation();
    if (m_mode == Mode::Adding) {
        if (def.autoKey) {
            // Keys are held in 16 bits: refuse the record before anything is stored.
            qint64 last = 0;
            // The next key must pass both the highest key sqlite_sequence holds and the highest
            // present. Sequence 120, with rows deleted down to 90, gives last = 120, so key 121 is
            // checked against kMaxKey.
            sqlite3_stmt* q = m_db->prepare(
                QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name='%1'), 0), "
                               "coalesce((SELECT max(rowid) FROM %2), 0))")
                    .arg(def.name, m_quoted));
            if (sqlite3_step(q) == SQLITE_ROW) last = sqlite3_column_int64(q, 0);
            sqlite3_finalize(q);
            if (last + 1 > kMaxKey)
                throw DbError(QStringLiteral("Cannot add a record to %1: its key would pass %2.")
                                  .arg(def.name)
                                  .arg(kMaxKey));
        }
        QStringList cols, marks;
        std::vector<size_t> idx;
        for (size_t i = 0; i < def.fields.size(); ++i) {
            // The key column is left out of the insert.
            if (int(i) == def.keyIndex) continue;
            cols << QLatin1Char('"') + def.fields[i].name + QLatin1Char('"');
            marks << QStringLiteral("?%1").arg(idx.size() + 1);
            idx.push_back(i);
        }
        // A table whose only field is the key inserts DEFAULT VALUES, since an empty column list
        // is not valid SQL.
        const QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_quoted)
                                           : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                 .arg(m_quoted, cols.join(QLatin1String(", ")),
                                                      marks.join(QLatin1String(", ")));
        sqlite3_stmt* st = m_db->prepare(sql);
        for (size_t p = 0; p < idx.size(); ++p)
            bindWritten(st, int(p + 1), writtenForm(idx[p]));
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) m_db->fail(QStringLiteral("Cannot add a record to %1").arg(def.name));
        m_mode = Mode::None;
        m_db->touch(def.name);
        return; // the record that was current stays current
    }

    // Edit: store only the changed fields. The statement for each set of
    // fields is kept: a check writes the same few fields every time.
    std::vector<size_t> idx;
    // One character per field names the kept statement; of six fields, fields 2 and 5 changed give
    // "001001".
    std::string mask(def.fields.size(), '0');
    for (size_t i = 0; i < def.fields.size(); ++i)
        if (m_dirty[i]) {
            idx.push_back(i);
            mask[i] = '1';
        }
    if (!idx.empty()) {
        // operator[] creates an empty entry on the first use of a set of fields.
        KeptUpdate& u = m_stUpdate[mask];
        if (!u.st) {
            QStringList sets;
            for (size_t p = 0; p < idx.size(); ++p)
                sets << QStringLiteral("\"%1\" = ?%2").arg(def.fields[idx[p]].name).arg(p + 1);
            u.st = m_db->prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                     .arg(m_quoted, sets.join(QLatin1String(", ")))
                                     .arg(idx.size() + 1),
                                 true);
        }
        // Asked again after any change of unknown reach (one may add a trigger).
        if (!u.triggersKnown || u.triggersAsOf != m_db->sharedGeneration()) {
            u.triggers = m_db->hasTriggers(def.name);
            u.triggersKnown = true;
            u.triggersAsOf = m_db->sharedGeneration();
        }
        // The row as stored is known without reading it again when the record
        // is whole and current and every value is stored as written.
        bool known = !u.triggers && !m_partial && m_currentGen == genBefore;
        std::vector<Written> forms(idx.size());
        for (size_t p = 0; p < idx.size(); ++p) {
            forms[p] = writtenForm(idx[p]);
            // One value stored in another form is enough to need a reread.
            known = known && storedAsWritten(def.fields[idx[p]].affinity, forms[p]);
        }
        sqlite3_stmt* st = u.st;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        for (size_t p = 0; p < idx.size(); ++p)
            bindWritten(st, int(p + 1), forms[p]);
        sqlite3_bind_int64(st, int(idx.size() + 1), m_rowid);
        const int rc = sqlite3_step(st);
        // Read right after the step, before the reset; 0 means no row had that rowid.
        const int changes = sqlite3_changes(m_db->handle());
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) m_db->fail(QStringLiteral("Cannot update %1").arg(def.name));
        if (changes == 0)
            throw DbError(QStringLiteral("The record in %1 was deleted by another user.").arg(def.name));
        // Must be computed before touch bumps the table's generation.
        const bool wasFresh = m_batchValid && m_batchGen == genBefore;
        m_db->touch(def.name);
        m_mode = Mode::None;
        // Our own read-ahead stays true: the edited row is the only change.
        Row r;
        if (known) {
            r = patchedRow(idx, forms);
        } else if (!readByRowid(m_rowid, r)) {
            noCurrent(false);
            dropBatch();
            return;
        }
        // Restamping the batch accepts this write as its only change, and its copy of the row is
        // replaced to match.
        if (wasFresh) {
            m_batchGen = generation();
            bool covered = false;
            if (Row* b = batchFind(m_rowid, covered)) *b = r;
        }
        becomeCurrent(r, generation(), m_batchPos);
        return;
    }
    // With no field changed nothing is written, and the generation stays as it was.
    m_mode = Mode::None;
}

void TableCursor::deleteRecord() {
    refreshSchema();
    requireCurrent();
    m_db->beforeWrite();
    m_mode = Mode::None;
    // Checked before touch bumps the generation.
    const bool wasFresh = batchFresh();
    sqlite3_stmt* st = m_db->prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(m_quoted));
    sqlite3_bind_int64(st, 1, m_rowid);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) m_db->fail(QStringLiteral("Cannot delete from %1").arg(def().name));
    m_db->touch(def().name);
    if (wasFresh) {
        // The read-ahead loses the row and stays true.
        m_batchGen = generation();
        bool covered = false;
        if (Row* b = batchFind(m_rowid, covered)) m_batch.erase(m_batch.begin() + (b - m_batch.data()));
        // -1 makes moveNext search the batch by key instead of by position.
        m_batchPos = size_t(-1);
    }
    m_hasCurrent = false; // MoveNext goes on from the deleted record's place
}

DbError TableCursor::damaged() {
    return m_db->damaged(m_def->name);
}

int TableCursor::fieldIndex(const QString& name) const {
    const int i = m_def->indexOf(name);
    if (i < 0)
        throw DbError(QStringLiteral("Item not found in this collection: %1.%2").arg(m_def->name, name));
    return i;
}

// Raw UTF-8 bytes of a field stored as text, without decoding. Nothing is returned while closed,
// adding or editing, without a current record, for an index out of range, or for any other kind,
// kAbsent included. The view points into m_blob and lasts while that record stays current.
std::optional<QByteArrayView> TableCursor::storedText(int index) const {
    const int n = int(m_def->fields.size());
    if (m_closed || m_mode != Mode::None || !m_hasCurrent || index < 0 || index >= n) return std::nullopt;
    const char* base = m_blob.constData();
    if (base[kindsAt(n) + index] != kText) return std::nullopt;
    const auto* off = reinterpret_cast<const quint32*>(base);
    return QByteArrayView(base + payloadAt(n) + off[index], qsizetype(off[index + 1] - off[index]));
}

QVariant TableCursor::field(const QString& name) const {
    return field(fieldIndex(name));
}

// A field set during an add or edit reads from the buffer; any other field reads from the current
// record.
QVariant TableCursor::field(int index) const {
    ensureOpen();
    if (m_mode == Mode::Adding || (m_mode == Mode::Editing && m_dirty.at(size_t(index))))
        return m_edit.at(size_t(index));
    requireCurrent();
    const size_t i = size_t(index);
    // Only a field left out of a partial read causes the row to be read again.
    if (m_partial && m_decoded.at(i) != m_rowGen) {
        const char* base = m_blob.constData();
        const int n = int(m_def->fields.size());
        if (base[kindsAt(n) + index] == kAbsent) const_cast<TableCursor*>(this)->completeCurrent();
    }
    // Decoded once per record generation; later reads return the cached value.
    if (m_decoded.at(i) != m_rowGen) {
        m_row[i] = decode(index);
        m_decoded[i] = m_rowGen;
    }
    return m_row[i];
}

void TableCursor::setField(const QString& name, const QVariant& value) {
    setField(fieldIndex(name), value);
}

void TableCursor::setField(int index, const QVariant& value) {
    ensureOpen();
    if (m_mode == Mode::None) throw DbError(QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    // The key field cannot be set, during an add or an edit.
    if (index == m_def->keyIndex)
        throw DbError(QStringLiteral("Field '%1' cannot be updated.").arg(m_def->fields[size_t(index)].name));
    // Converted when set, so update and field() see the field's own type.
    m_edit.at(size_t(index)) = convertForField(index, value);
    m_dirty.at(size_t(index)) = true;
}

QVariant TableCursor::convertForField(int index, const QVariant& value) const {
    return FieldValues::Convert(m_def->fields.at(size_t(index)), value);
}
