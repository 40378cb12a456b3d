// A recordset: a table walked by one of its indexes (Seek), or the rows of a query (dynaset,
// snapshot, forward-only), with the original moves, bookmarks, finds and edits.
#include "Recordset.h"

#define SQLITE_ENABLE_COLUMN_METADATA 1
#include "Connection.h"
#include "DaoError.h"
#include "FieldValue.h"
#include "SqlShape.h"
#include "Workspace.h"

#include <QScopeGuard>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <unordered_map>

// Between two steps of an addition SQLite's own per-row code fills some of the instruction
// cache's 64 sets (by the address's bits 6 to 11) past their 8 ways, others hardly: with the
// system's SQLite those from 9 to 22 (7 to 10 lines each), while 24 to 41 and 44 to 8 hold 2 to 6.
// The layer's per-row code, some 43 lines, lies in those whatever the rest of the program: the
// write hook and AddNew from the 24th set of a page, the usual addition from the 44th, and misses
// much less there than over the full ones (callgrind, 15 December 2026). Emitted before any
// function, so the functions of each section follow it.
#if defined(__GNUC__) && defined(__ELF__) && defined(__x86_64__)
asm(".pushsection .text.fo_rows,\"ax\",@progbits\n\t.balign 4096\n\t.skip 1536, 0xcc\n\t.popsection");
asm(".pushsection .text.fo_rows2,\"ax\",@progbits\n\t.balign 4096\n\t.skip 2816, 0xcc\n\t.popsection");
#endif

namespace fo::dao {

using vb::Variant;

namespace {

constexpr qint64 kFirstBatch = 50;

std::atomic<qint64> s_queryRowsStepped { 0 };

size_t hashColumn(sqlite3_stmt* h, int c, size_t seed)
{
    const int type = sqlite3_column_type(h, c);
    seed = qHashMulti(seed, type);
    switch (type) {
    case SQLITE_INTEGER: return qHashMulti(seed, qint64(sqlite3_column_int64(h, c)));
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(h, c);
        return qHashBits(&d, sizeof d, seed);
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void* data = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(h, c)) : sqlite3_column_blob(h, c);
        const int bytes = sqlite3_column_bytes(h, c);
        seed = qHashMulti(seed, bytes);
        return (data && bytes > 0) ? qHashBits(data, size_t(bytes), seed) : seed;
    }
    default: return seed;
    }
}

// What tells a row of a query without a key from another: its values as the file gives them,
// taken before any read converts them.
qint64 valuesHash(sqlite3_stmt* h, int count)
{
    size_t seed = size_t(count) * 0x9e3779b97f4a7c15ULL;
    for (int c = 0; c < count; ++c)
        seed = hashColumn(h, c, seed);
    return qint64(seed);
}

qint64 keysHash(sqlite3_stmt* h, const std::vector<int>& columns)
{
    size_t seed = size_t(columns.size()) * 0x2545f4914f6cdd1dULL;
    for (int c : columns)
        seed = hashColumn(h, c, seed);
    return qint64(seed);
}

QByteArray bookmarkOf(qint64 key)
{
    QByteArray b(8, '\0');
    qToLittleEndian<qint64>(key, b.data());
    return b;
}

qint64 keyOfBookmark(const QByteArray& b)
{
    if (b.size() != 8)
        raise(err::InvalidBookmark);
    return qFromLittleEndian<qint64>(b.constData());
}

bool isBinary(int type) { return type == dbBinary || type == dbLongBinary; }

// A text field's bytes: its text in UTF-8, none when Null.
QByteArray bytesOfText(const Variant& v) { return v.isNull() ? QByteArray() : v.toString().toUtf8(); }

// A value copied into an edit buffer's slot, once per field and record: the slot's value is
// ended and the copy made in its place, the strings' release and copy in line, where the
// string's copy assignment is a call and an assignment through a temporary moves it twice.
// In line wherever it is used: AddNew puts each field's default in its slot for every row added.
__attribute__((always_inline)) inline void putValue(Variant& slot, const Variant& value)
{
    // Neither holds a string's storage of its own (numbers, Null): nothing to release nor count,
    // the value is its bytes. The usual case: a number's default put back in its slot.
    if (!slot.stringValue().data_ptr().isMutable() && !value.stringValue().data_ptr().isMutable()) [[likely]] {
        std::memcpy(static_cast<void*>(&slot), static_cast<const void*>(&value), sizeof(Variant));
        return;
    }
    std::destroy_at(&slot);
    std::construct_at(&slot, value);
}

// The marks of two updates compared in line: a handful of bytes, where a call to memcmp costs
// more than the comparison and brings its own code in at every row.
bool sameMarks(const std::vector<char>& a, const std::vector<char>& b)
{
    return a.size() == b.size() && fo::dao::sameMarks(a.data(), b.data(), a.size());
}

// A field's value bound to an addition's statement. The usual numbers go straight to SQLite in
// line, as Stmt::bindVariant binds them (Currency as REAL in units); the other kinds through it.
inline void bindAdded(Stmt& s, int at, const Variant& v)
{
    switch (v.type()) {
    case vb::VarType::Integer: sqlite3_bind_int64(s.handle(), at, v.intValue()); break;
    case vb::VarType::Long: sqlite3_bind_int64(s.handle(), at, v.longValue()); break;
    case vb::VarType::Currency: sqlite3_bind_double(s.handle(), at, double(v.currencyValue().raw()) / 10000.0); break;
    case vb::VarType::Double: sqlite3_bind_double(s.handle(), at, v.doubleValue()); break;
    default: s.bindVariant(at, v); break;
    }
}

} // namespace

Recordset::Recordset(std::shared_ptr<Database> database, int type, int options)
    : m_database(std::move(database)), m_type(type), m_options(options)
{
}

Recordset::~Recordset() { dropPending(); }

Connection& Recordset::connection() const { return m_database->connection(); }

void Recordset::Close()
{
    dropPending();
    m_rows.clear();
    m_state = State::Empty;
    m_defaultsOwed = false;
    m_editMode = dbEditNone;
}

bool Recordset::Updatable() const
{
    if (m_database->isReadOnly() || (m_options & dbReadOnly))
        return false;
    if (m_kind == Kind::Table)
        return true;
    return m_type == dbOpenDynaset && !m_base.schema.isEmpty();
}

int Recordset::fieldIndex(const QString& name) const
{
    if (!m_names)
        return findField(name);
    int i = m_names->find(name);
    if (i == FieldNames::kUnknown) {
        i = findField(name);
        m_names->add(name, i);
    }
    return i;
}

int Recordset::fieldIndex(QLatin1String name) const
{
    if (m_names)
        if (const int i = m_names->find(name); i != FieldNames::kUnknown)
            return i;
    return fieldIndex(QString(name));
}

int Recordset::findField(const QString& name) const
{
    // A table's names are unique whatever their case, and callers mostly write them as defined:
    // the plain comparison first (a query may have the same name twice in two cases).
    if (m_kind == Kind::Table) {
        if (m_shared) {
            if (auto it = m_shared->fieldIndexes.constFind(name); it != m_shared->fieldIndexes.constEnd())
                return *it;
        } else {
            for (size_t i = 0; i < fields().size(); ++i)
                if (fields()[i].Name == name)
                    return int(i);
        }
    }
    for (size_t i = 0; i < fields().size(); ++i)
        if (fields()[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    // "Table.Field" names a column of a query by its source.
    int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        QString t = name.left(dot), f = name.mid(dot + 1);
        t.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        f.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        for (size_t i = 0; i < fields().size(); ++i)
            if (fields()[i].SourceField.compare(f, Qt::CaseInsensitive) == 0
                && fields()[i].SourceTable.compare(t, Qt::CaseInsensitive) == 0)
                return int(i);
    }
    return -1;
}

int Recordset::requireField(const QString& name) const
{
    int i = fieldIndex(name);
    if (i < 0)
        raise(err::ItemNotFound);
    return i;
}

int Recordset::requireField(QLatin1String name) const
{
    int i = fieldIndex(name);
    if (i < 0)
        raise(err::ItemNotFound);
    return i;
}

bool Recordset::BOF() const
{
    resolve();
    return m_state == State::BeforeFirst || m_state == State::Empty;
}

bool Recordset::isEOF() const
{
    resolve();
    return m_state == State::AfterLast || m_state == State::Empty;
}

void Recordset::requireCurrent() const
{
    resolve();
    if (m_state == State::Deleted)
        raise(err::RecordDeleted);
    if (m_state != State::Row)
        raise(err::NoCurrentRecord);
}

void Recordset::requireUpdatable() const
{
    if (!Updatable())
        raise(err::NotUpdatable);
}

void Recordset::loadRow(const Stmt& stmt, Row& row, int firstColumn) const
{
    const size_t n = fields().size();
    row.values.resize(n);
    // Only a field's own bytes are left in its slot: a slot already empty is not written again.
    row.blobs.resize(n);
    row.deleted = false;
    for (size_t i = 0; i < n; ++i) {
        const int column = m_kind == Kind::Table ? firstColumn + int(i) : m_columnOf[i];
        const int type = m_kind == Kind::Table ? fields()[i].Type : m_readType[i];
        if (isBinary(type) && !stmt.isNull(column)) {
            row.blobs[i] = stmt.columnBlob(column);
            row.values[i] = Variant(QString());
            continue;
        }
        if (!row.blobs[i].isNull())
            row.blobs[i] = QByteArray();
        row.values[i] = isBinary(type) ? Variant::null() : readColumn(stmt, column, type);
    }
}

// ---- values ----

Variant Recordset::value(int index) const
{
    if (index < 0 || size_t(index) >= fields().size())
        raise(err::ItemNotFound);
    if (m_editMode != dbEditNone) {
        payDefaults();
        return isBinary(fields()[size_t(index)].Type) && !m_edit.values[size_t(index)].isNull()
                   ? Variant(QString::fromLatin1(m_edit.blobs[size_t(index)]))
                   : m_edit.values[size_t(index)];
    }
    requireCurrent(); // reads a pending first row
    if (isBinary(fields()[size_t(index)].Type) && !m_current.values[size_t(index)].isNull())
        return Variant(QString::fromLatin1(m_current.blobs[size_t(index)]));
    return m_current.values[size_t(index)];
}

Variant Recordset::value(const QString& field) const { return value(requireField(field)); }
Variant Recordset::value(QLatin1String field) const { return value(requireField(field)); }

void Recordset::setValue(int index, const Variant& v)
{
    if (index < 0 || size_t(index) >= fields().size())
        raise(err::ItemNotFound);
    if (m_editMode == dbEditNone)
        raise(err::NoAddNewOrEdit);
    const Field& f = fields()[size_t(index)];
    if (m_kind == Kind::Query && m_baseNames[size_t(index)].isEmpty())
        raise(err::NotUpdatable);
    if (f.isCounter() && m_editMode == dbEditInProgress)
        raise(3164); // a counter cannot be changed
    payDefaults();
    if (isBinary(f.Type)) {
        if (v.isNull() || v.isEmpty()) {
            m_edit.values[size_t(index)] = Variant::null();
            m_edit.blobs[size_t(index)].clear();
        } else {
            m_edit.values[size_t(index)] = Variant(QString());
            m_edit.blobs[size_t(index)] = v.toString().toLatin1();
        }
    } else if (storedAsIs(f.Type, v.type())) {
        putValue(m_edit.values[size_t(index)], v);
    } else {
        m_edit.values[size_t(index)] = coerceToField(f, v);
    }
    // A text set after chunks is what the next chunk extends.
    if (m_bytesPut && !isBinary(f.Type) && size_t(index) < m_edit.blobs.size()
        && !m_edit.blobs[size_t(index)].isEmpty())
        m_edit.blobs[size_t(index)] = bytesOfText(m_edit.values[size_t(index)]);
    m_dirty[size_t(index)] = true;
}

__attribute__((noinline)) void Recordset::setValueApart(int index, const Variant& v) { setValue(index, v); }

void Recordset::setValue(const QString& field, const Variant& v) { setValue(requireField(field), v); }
void Recordset::setValue(QLatin1String field, const Variant& v) { setValue(requireField(field), v); }
void Recordset::setValue(const QString& field, Variant&& v) { setValue(requireField(field), std::move(v)); }
void Recordset::setValue(QLatin1String field, Variant&& v) { setValue(requireField(field), std::move(v)); }

QByteArray Recordset::bytes(const QString& field) const
{
    const int i = requireField(field);
    if (m_editMode != dbEditNone) {
        payDefaults();
        return isBinary(fields()[size_t(i)].Type) ? m_edit.blobs[size_t(i)]
                                                  : bytesOfText(m_edit.values[size_t(i)]);
    }
    requireCurrent();
    return isBinary(fields()[size_t(i)].Type) ? m_current.blobs[size_t(i)] : m_current.values[size_t(i)].toString().toUtf8();
}

namespace {

// What bytes put into a field write: the bytes themselves for a binary field; for a text or memo
// field its text, read as UTF-8 as bytes() and GetChunk give it back; no other field takes bytes.
// Bytes that are no UTF-8 are refused rather than stored with their characters replaced; a
// character cut at their end waits for the next chunk (or is refused by Update).
Variant valueOfBytes(const Field& f, const QByteArray& bytes)
{
    if (isBinary(f.Type))
        return Variant(QString());
    if (f.Type != dbText && f.Type != dbMemo)
        raise(err::OperationNotSupported);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        raise(err::TypeConversion);
    return coerceToField(f, Variant(std::move(text)));
}

// True when a text field's chunks end with a cut character (any other fault was refused with
// its chunk).
bool endsCut(const QByteArray& bytes)
{
    qsizetype lead = bytes.size() - 1;
    while (lead >= 0 && bytes.size() - lead < 4 && (uchar(bytes[lead]) & 0xc0) == 0x80)
        --lead; // continuation bytes
    if (lead < 0)
        return false;
    const uchar b = uchar(bytes[lead]);
    const qsizetype length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
    return bytes.size() - lead < length;
}

} // namespace

void Recordset::setBytes(const QString& field, const QByteArray& data)
{
    const int i = requireField(field);
    if (m_editMode == dbEditNone)
        raise(err::NoAddNewOrEdit);
    payDefaults();
    m_edit.values[size_t(i)] = valueOfBytes(fields()[size_t(i)], data);
    m_edit.blobs[size_t(i)] = data;
    m_bytesPut = true;
    m_dirty[size_t(i)] = true;
}

QByteArray Recordset::GetChunk(const QString& field, qint64 offset, qint64 length) const
{
    const QByteArray all = bytes(field);
    if (offset >= all.size() || length <= 0)
        return {};
    return all.mid(offset, length);
}

void Recordset::AppendChunk(const QString& field, const QByteArray& data)
{
    const int i = requireField(field);
    if (m_editMode == dbEditNone)
        raise(err::NoAddNewOrEdit);
    payDefaults();
    // The first chunk of an edit replaces a text: only a binary field's buffer holds the bytes read.
    // A binary field's bytes are not copied again for each chunk.
    const Field& f = fields()[size_t(i)];
    QByteArray& kept = m_edit.blobs[size_t(i)];
    m_edit.values[size_t(i)] = valueOfBytes(f, isBinary(f.Type) ? QByteArray() : kept + data);
    kept.append(data);
    m_bytesPut = true;
    m_dirty[size_t(i)] = true;
}

qint64 Recordset::FieldSize(const QString& field) const { return bytes(field).size(); }

// ---- table recordsets ----

void Recordset::openTable(const QString& table)
{
    m_kind = Kind::Table;
    const TableDef& def = m_database->tableDef(table);
    m_name = def.Name;
    m_table = m_database->sqlTable(table);
    m_shared = m_database->tableReads(m_table, def.Fields);
    m_writesPlace = {};
    m_fieldList = m_shared->fields; // a table's recordsets share its fields: none copied at each opening
    m_names = m_shared->names;
    m_selectSql = m_shared->select;
    m_readType.clear(); // a table's columns are read by their fields' types
    setOrder();
    // No index yet: the first row by rowid, as orderedSql() would write it, read when asked for.
    m_state = State::Empty;
    dropPending();
    m_pending = Pending::First;
    // Another write through the connection would change what the open finds: read before it.
    Connection& c = connection();
    c.deferRead(this);
    m_deferredOn = &c;
    m_deferredAlive = c.aliveToken();
}

void Recordset::dropPending()
{
    m_pending = Pending::None;
    m_addedWhilePending.clear();
    forgetDeferred();
}

void Recordset::forgetDeferred()
{
    if (m_deferredOn && !m_deferredAlive.expired())
        m_deferredOn->forgetRead(this);
    m_deferredOn = nullptr;
}

void Recordset::readNow()
{
    try {
        if (m_kind == Kind::Query) {
            fetchAll();
            forgetDeferred();
            return;
        }
        resolve();
    } catch (const vb::RuntimeError&) {
        // Its file closed or locked: the write goes on, the row is read when asked for.
        forgetDeferred();
    }
}

__attribute__((noinline)) void Recordset::AddedRows::addApart(qint64 rowid)
{
    if (runLast < runFirst)
        runFirst = runLast = rowid;
    else
        others.push_back(rowid);
}

void Recordset::resolvePending()
{
    const Pending pending = m_pending;
    const AddedRows added = m_addedWhilePending;
    // The rows this recordset added since it was opened were not there for the open to find.
    Stmt s = connection().prepare(added.empty() ? m_shared->first : m_shared->select + QStringLiteral(" ORDER BY rowid"));
    bool found = false;
    while ((found = s.step()))
        if (!added.has(s.columnInt(0)))
            break;
    dropPending();
    if (pending == Pending::AfterMiss) {
        // A seek that found nothing left the recordset past the end of a table that had rows.
        m_state = found ? State::AfterLast : State::Empty;
        return;
    }
    if (!found) {
        m_state = State::Empty;
        return;
    }
    m_current.rowid = s.columnInt(0);
    m_current.version = s.columnInt(1);
    loadRow(s, m_current, 2);
    m_state = State::Row;
    stampCurrent();
}

void Recordset::setIndex(const QString& name)
{
    if (m_kind != Kind::Table)
        raise(err::OperationNotSupported);
    if (name.isEmpty()) {
        m_index.reset();
    } else {
        const dao::Index* x = m_database->tableDef(m_name).index(name);
        if (!x)
            raise(err::NoSuchIndex, {name});
        m_index = std::make_unique<dao::Index>(*x);
    }
    // The current record stays current; the next move follows the new order from its key.
    setOrder();
}

void Recordset::setOrder()
{
    m_order.clear();
    m_orderKey.clear();
    m_seekPlans.clear();
    if (!m_index)
        return;
    // The index was just found in the catalogue of this generation: its fields are the same
    // for every recordset of the table that found it there.
    const quint64 generation = m_database->generation();
    if (m_shared)
        if (auto known = m_shared->orders.constFind(m_index->Name);
            known != m_shared->orders.constEnd() && known->generation == generation) {
            m_order = known->columns;
            m_orderKey = known->key;
            return;
        }
    for (const IndexField& f : m_index->Fields) {
        int i = fieldIndex(f.Name);
        if (i < 0)
            raise(err::ItemNotFound);
        m_order.push_back({fields()[size_t(i)].Name, i, f.Descending});
        m_orderKey += (f.Descending ? QLatin1Char('-') : QLatin1Char('+')) + fields()[size_t(i)].Name + QLatin1Char(';');
    }
    if (m_shared)
        m_shared->orders.insert(m_index->Name, {generation, m_order, m_orderKey});
}

std::vector<Variant> Recordset::currentKey() const
{
    std::vector<Variant> key;
    for (const OrderColumn& c : m_order)
        key.push_back(m_current.values[size_t(c.field)]);
    key.push_back(Variant::fromInt64(m_current.rowid));
    return key;
}

namespace {
bool allSameDirection(const std::vector<bool>& desc)
{
    return std::all_of(desc.begin(), desc.end(), [&](bool d) { return d == desc.front(); });
}
} // namespace

QString Recordset::positionPredicate(const std::vector<Variant>& key, int keyCount, bool after, bool inclusive,
                                     bool withRowid, std::vector<Variant>& binds) const
{
    std::vector<QString> names;
    std::vector<bool> desc;
    for (int i = 0; i < keyCount; ++i) {
        names.push_back(quoteName(m_order[size_t(i)].name));
        desc.push_back(m_order[size_t(i)].descending);
    }
    const bool rowidDesc = !m_order.empty() && std::all_of(m_order.begin(), m_order.end(), [](const OrderColumn& c) { return c.descending; });
    if (withRowid) {
        names.push_back(QStringLiteral("rowid"));
        desc.push_back(rowidDesc);
    }
    const size_t n = names.size();
    const bool anyNull = std::any_of(key.begin(), key.begin() + qsizetype(n), [](const Variant& v) { return v.isNull(); });
    if (!anyNull && allSameDirection(desc)) {
        // Row values let SQLite range-scan the index.
        const bool greater = after != desc.front();
        QString op = QLatin1String(greater ? ">" : "<") + (inclusive ? QStringLiteral("=") : QString());
        QStringList marks;
        for (size_t i = 0; i < n; ++i) {
            marks << QStringLiteral("?");
            binds.push_back(key[i]);
        }
        if (n == 1)
            return names[0] + QLatin1Char(' ') + op + QStringLiteral(" ?");
        QStringList cols(names.begin(), names.end());
        return QStringLiteral("(%1) %2 (%3)").arg(cols.join(QStringLiteral(", ")), op, marks.join(QStringLiteral(", ")));
    }
    // Mixed directions or a Null key: the expanded form, Nulls sorting first as in SQLite.
    auto eq = [&](size_t j, QStringList& parts) {
        if (key[j].isNull()) {
            parts << names[j] + QStringLiteral(" IS NULL");
        } else {
            parts << names[j] + QStringLiteral(" = ?");
            binds.push_back(key[j]);
        }
    };
    QStringList terms;
    for (size_t i = 0; i < n; ++i) {
        QStringList parts;
        for (size_t j = 0; j < i; ++j)
            eq(j, parts);
        const bool upward = after != desc[i]; // towards larger values
        if (key[i].isNull()) {
            parts << (upward ? names[i] + QStringLiteral(" IS NOT NULL") : QStringLiteral("0"));
        } else if (upward) {
            parts << names[i] + QStringLiteral(" > ?");
            binds.push_back(key[i]);
        } else {
            parts << QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(names[i]);
            binds.push_back(key[i]);
        }
        terms << QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    if (inclusive) {
        QStringList parts;
        for (size_t j = 0; j < n; ++j)
            eq(j, parts);
        terms << QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString Recordset::orderedSql(const QString& predicate, bool reverse) const
{
    QStringList order;
    const bool rowidDesc = !m_order.empty() && std::all_of(m_order.begin(), m_order.end(), [](const OrderColumn& c) { return c.descending; });
    for (const OrderColumn& c : m_order)
        order << quoteName(c.name) + ((c.descending != reverse) ? QStringLiteral(" DESC") : QString());
    order << QStringLiteral("rowid") + ((rowidDesc != reverse) ? QStringLiteral(" DESC") : QString());
    QString sql = m_selectSql;
    if (!predicate.isEmpty())
        sql += QStringLiteral(" WHERE ") + predicate;
    return sql + QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")) + QStringLiteral(" LIMIT 1");
}

bool Recordset::fetchOrdered(const QString& predicate, const std::vector<Variant>& binds, bool reverse)
{
    Stmt s = connection().prepare(orderedSql(predicate, reverse));
    for (size_t i = 0; i < binds.size(); ++i)
        s.bindVariant(int(i) + 1, binds[i]);
    return fetchRow(std::move(s));
}

bool Recordset::fetchRow(Stmt s)
{
    if (!s.step())
        return false;
    m_current.rowid = s.columnInt(0);
    m_current.version = s.columnInt(1);
    loadRow(s, m_current, 2);
    m_state = State::Row;
    stampCurrent();
    return true;
}

bool Recordset::holdsTableLock(const Connection& c) const
{
    if (m_kind == Kind::Table && m_shared)
        return c.holdsWriteLock(m_shared->schemaName);
    return c.holdsWriteLock(m_kind == Kind::Table ? m_table.schema : m_base.schema);
}

void Recordset::stampCurrent()
{
    const Connection& c = connection();
    m_stamped = m_kind == Kind::Table && c.level() > 0 && holdsTableLock(c);
    if (m_stamped) {
        m_stampedRowid = m_current.rowid;
        m_stamp = c.writeStamp(m_shared->schemaName, m_shared->tableName, m_writesPlace);
    }
}

bool Recordset::fetchByRowid(qint64 rowid, Row& row) const
{
    const SqlTable& t = m_kind == Kind::Table ? m_table : m_base;
    QString sql;
    if (m_kind == Kind::Table) {
        sql = m_selectSql + QStringLiteral(" WHERE rowid = ?");
    } else {
        QStringList cols{QStringLiteral("rowid"), QStringLiteral("\"__fo_ver\"")};
        for (size_t i = 0; i < fields().size(); ++i)
            cols << (m_baseNames[i].isEmpty() ? QStringLiteral("NULL") : quoteName(m_baseNames[i]));
        sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(cols.join(QStringLiteral(", ")), t.qualified());
    }
    Stmt s = connection().prepare(sql);
    s.bindInt(1, rowid);
    if (!s.step())
        return false;
    Row fresh;
    fresh.rowid = s.columnInt(0);
    fresh.version = s.columnInt(1);
    if (m_kind == Kind::Table) {
        loadRow(s, fresh, 2);
    } else {
        fresh.values.resize(fields().size());
        fresh.blobs.assign(fields().size(), QByteArray());
        for (size_t i = 0; i < fields().size(); ++i) {
            if (m_baseNames[i].isEmpty()) {
                fresh.values[i] = row.values.size() > i ? row.values[i] : Variant::null(); // computed: as read
            } else if (isBinary(fields()[i].Type)) {
                fresh.values[i] = s.isNull(int(i) + 2) ? Variant::null() : Variant(QString());
                fresh.blobs[i] = s.columnBlob(int(i) + 2);
            } else {
                fresh.values[i] = readColumn(s, int(i) + 2, fields()[i].Type);
            }
        }
    }
    row = std::move(fresh);
    return true;
}

Recordset::SeekPlan& Recordset::seekPlan(int op, const std::vector<Variant>& key)
{
    const int n = int(key.size());
    int nulls = 0;
    for (int j = 0; j < n; ++j)
        if (key[size_t(j)].isNull())
            nulls |= 1 << j;
    const int code = (op * 16 + n) * 256 + nulls;
    SeekPlan& plan = m_seekPlans[code];
    if (plan.stmt && plan.generation == connection().generation())
        return plan;
    // The same shape on the same order gives the same text for every recordset of the table; an
    // index made again under its name on other fields is another order.
    QHash<int, Database::TableReads::SeekText>& texts = m_shared->seeks[m_orderKey];
    if (auto known = texts.constFind(code); known != texts.constEnd()) {
        plan.keyOfBind = known->keyOfBind;
        plan.reverse = known->reverse;
        plan.stmt.reset();
        plan.stmt = std::make_shared<Stmt>(connection().prepareKept(known->sql));
        plan.generation = connection().generation();
        return plan;
    }
    // The statement is built from the key's shape only: each placeholder is tagged with the
    // number of the key it takes.
    std::vector<Variant> tags;
    for (int j = 0; j < n; ++j)
        tags.push_back(key[size_t(j)].isNull() ? Variant::null() : Variant(int32_t(j)));
    std::vector<Variant> binds;
    QString predicate;
    plan.reverse = false;
    switch (op) {
    case 0: { // equality only
        QStringList parts;
        for (int j = 0; j < n; ++j) {
            if (tags[size_t(j)].isNull()) {
                parts << quoteName(m_order[size_t(j)].name) + QStringLiteral(" IS NULL");
            } else {
                parts << quoteName(m_order[size_t(j)].name) + QStringLiteral(" = ?");
                binds.push_back(tags[size_t(j)]);
            }
        }
        predicate = parts.join(QStringLiteral(" AND "));
        break;
    }
    case 1: predicate = positionPredicate(tags, n, true, true, false, binds); break;
    case 2: predicate = positionPredicate(tags, n, true, false, false, binds); break;
    case 3: predicate = positionPredicate(tags, n, false, true, false, binds); plan.reverse = true; break;
    default: predicate = positionPredicate(tags, n, false, false, false, binds); plan.reverse = true; break;
    }
    plan.keyOfBind.clear();
    for (const Variant& b : binds)
        plan.keyOfBind.push_back(b.longValue());
    const QString sql = orderedSql(predicate, plan.reverse);
    texts.insert(code, {sql, plan.keyOfBind, plan.reverse});
    plan.stmt.reset();
    plan.stmt = std::make_shared<Stmt>(connection().prepareKept(sql));
    plan.generation = connection().generation();
    return plan;
}

void Recordset::Seek(const QString& comparison, const std::vector<Variant>& keys)
{
    if (m_kind != Kind::Table)
        raise(err::OperationNotSupported);
    if (!m_index)
        raise(err::NoSeekIndex);
    if (keys.empty() || keys.size() > 8 || keys.size() > m_order.size())
        raise(err::InvalidArgument);
    if (m_editMode != dbEditNone)
        CancelUpdate();
    const QString op = comparison.trimmed();
    int opCode;
    if (op == QLatin1String("="))
        opCode = 0;
    else if (op == QLatin1String(">="))
        opCode = 1;
    else if (op == QLatin1String(">"))
        opCode = 2;
    else if (op == QLatin1String("<="))
        opCode = 3;
    else if (op == QLatin1String("<"))
        opCode = 4;
    else
        raise(err::InvalidArgument);
    std::vector<Variant> key;
    key.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const Field& f = fields()[size_t(m_order[i].field)];
        if (keys[i].isNull() || keys[i].isEmpty())
            key.push_back(Variant::null());
        else if (f.Type == dbText || f.Type == dbMemo)
            key.push_back(keys[i].isString() ? keys[i] : Variant(keys[i].toString()));
        else
            key.push_back(coerceToField(f, keys[i]));
    }
    SeekPlan& plan = seekPlan(opCode, key);
    Stmt& s = *plan.stmt;
    for (size_t i = 0; i < plan.keyOfBind.size(); ++i)
        s.bindVariant(int(i) + 1, key[size_t(plan.keyOfBind[i])]);
    bool found = false;
    try {
        found = s.step();
        if (found) {
            m_current.rowid = s.columnInt(0);
            m_current.version = s.columnInt(1);
            loadRow(s, m_current, 2);
            m_state = State::Row;
            dropPending();
            stampCurrent();
        }
    } catch (...) {
        s.reset();
        throw;
    }
    s.reset();
    m_noMatch = !found;
    if (m_noMatch) {
        if (m_pending != Pending::None)
            m_pending = Pending::AfterMiss; // whether the table had rows is read when asked
        else
            m_state = m_state == State::Empty ? State::Empty : State::AfterLast;
    }
}

// ---- query recordsets ----

void Recordset::openQuery(const QString& sqliteSql, const QString& name, const QHash<QString, int>& computedTypes,
                          const std::vector<Variant>& parameters)
{
    m_computedTypes = computedTypes;
    m_parameters = parameters;
    m_kind = Kind::Query;
    m_name = name;
    m_base = {};
    QString sql = sqliteSql;
    if (m_type == dbOpenDynaset) {
        BaseTable base = findBaseTable(sqliteSql);
        if (base.found) {
            QString schema = base.schema;
            QString table = base.table;
            if (schema.isEmpty()) {
                SqlTable t = m_database->sqlTable(table);
                schema = t.schema;
                table = t.table;
            }
            m_base = {schema, table};
            sql = injectRowid(sqliteSql, base);
        }
    }
    m_sql = sql;
    executeQuery(kFirstBatch, true);
    positionAt(0);
    if (m_rows.empty())
        m_state = State::Empty;
}

void Recordset::describeColumns(const Stmt& stmt)
{
    sqlite3_stmt* h = stmt.handle();
    // The same statement, prepared once, describes the same columns until the schema changes
    // under it (SQLite prepares it again then) or a catalogue is read again.
    const Connection& conn = connection();
    const int reprepared = sqlite3_stmt_status(h, SQLITE_STMTSTATUS_REPREPARE, 0);
    quint64 catalogues = 0;
    for (const auto& db : m_database->workspace().Databases())
        catalogues += db->generation();
    QHash<QString, Database::QueryColumns>& known = m_database->queryColumns();
    if (!stmt.owned()) {
        auto it = known.constFind(m_sql);
        if (it != known.constEnd() && it->statement == h && it->reprepared == reprepared
            && it->connectionGeneration == conn.generation() && it->catalogues == catalogues
            && it->baseSchema == m_base.schema && it->baseTable == m_base.table && it->computedTypes == m_computedTypes) {
            m_baseNames = it->baseNames;
            m_columnOf = it->columnOf;
            m_readType = it->readType;
            m_queryFields = std::make_shared<std::vector<Field>>(it->fields);
            m_fieldList = m_queryFields;
            m_names = it->names;
            m_identityColumns = it->keyColumns;
            m_keyCounters = it->counters;
            return;
        }
    }
    const int count = sqlite3_column_count(h);
    const int first = m_base.schema.isEmpty() ? 0 : 2;
    std::vector<Field> list;
    m_baseNames.clear();
    m_columnOf.clear();
    m_readType.clear();
    for (int c = first; c < count; ++c) {
        const char* origin = sqlite3_column_origin_name(h, c);
        const char* table = sqlite3_column_table_name(h, c);
        const char* schema = sqlite3_column_database_name(h, c);
        const QString originName = QString::fromUtf8(origin);
        if (originName == QLatin1String("__fo_ver"))
            continue;
        Field f(QString::fromUtf8(sqlite3_column_name(h, c)), 0);
        QString baseName;
        if (origin && table && schema) {
            const QString alias = QString::fromUtf8(schema), tableName = QString::fromUtf8(table);
            for (const auto& db : m_database->workspace().Databases()) {
                if (db->schema() != alias || !db->tableExists(tableName))
                    continue;
                const TableDef& def = db->tableDef(tableName);
                if (const Field* src = def.field(originName)) {
                    QString columnName = f.Name;
                    f = *src;
                    f.Name = columnName;
                    f.SourceTable = def.Name;
                    f.SourceField = src->Name;
                }
                break;
            }
            if (alias == m_base.schema && tableName.compare(m_base.table, Qt::CaseInsensitive) == 0)
                baseName = originName;
        } else {
            f.Type = m_computedTypes.value(f.Name.toUpper(), 0);
        }
        f.OrdinalPosition = int(list.size());
        m_readType.push_back(f.Type);
        list.push_back(std::move(f));
        m_baseNames.push_back(baseName);
        m_columnOf.push_back(c);
    }
    m_names = std::make_shared<FieldNames>();
    if (m_base.schema.isEmpty())
        identifyRows(h);
    if (!stmt.owned()) {
        if (known.size() > 400)
            known.clear(); // texts with their values written in: not kept without end
        known.insert(m_sql, {h, reprepared, conn.generation(), catalogues, m_base.schema, m_base.table,
                             m_computedTypes, list, m_baseNames, m_columnOf, m_readType, m_names,
                             m_identityColumns, m_keyCounters});
    }
    m_queryFields = std::make_shared<std::vector<Field>>(std::move(list));
    m_fieldList = m_queryFields;
}

void Recordset::executeQuery(qint64 limit, bool restart) const
{
    auto* self = const_cast<Recordset*>(this);
    if (restart) {
        m_rows.clear();
        m_complete = false;
        m_resume.valid = false;
    }
    const bool keyed = !m_base.schema.isEmpty();
    if (keyed && !restart && resumeKeyed(limit))
        return;
    // Rows already read keep their places (and their local deletions); only new ones are added.
    // The statement is run again from its start, never left open between moves (a read lock on
    // the file would keep the other stations from writing): a row already read is known by its
    // key, or without one by its values, whatever moved before it since.
    QSet<qint64> have;
    std::unordered_map<qint64, qint64> seen; // values -> rows read with them, not met again yet
    // Rows carrying their tables' keys are known by them, whatever another station changed in
    // their values since: moved across the position, a row read is not shown again, and one not
    // read yet is shown wherever it moved.
    const bool byKeys = !keyed && !m_identityColumns.empty() && !restart;
    std::unordered_map<qint64, bool> keysMet; // the keys of the rows read, and whether this run met them
    if (keyed) {
        for (const Row& r : m_rows)
            have.insert(r.rowid);
    } else if (byKeys) {
        keysMet.reserve(m_rows.size() * 2);
        for (const Row& r : m_rows)
            keysMet.emplace(r.identity, false);
    } else {
        seen.reserve(m_rows.size());
        for (const Row& r : m_rows)
            ++seen[r.version];
    }
    const size_t readBefore = m_rows.size();
    qint64 unmet = qint64(m_rows.size());
    // A row not among those read, met before the last of them: changed in place or added by
    // another station since, among the rows read, not shown. Met after it: one of the rows left.
    // Held until the run tells which: past the last row read, or past every row (the last one
    // changed or gone since).
    std::vector<Row> unplaced;
    const qint64 lastRead = (keyed || m_rows.empty()) ? 0 : m_rows.back().version;
    bool pastRead = keyed || m_rows.empty();
    // The first row left unread ends the rows read as well, the last one read changed or gone.
    const bool nextKnown = !pastRead && m_nextKnown;
    const qint64 nextValues = m_nextValues;
    m_nextKnown = false;
    Stmt s = connection().prepare(m_sql);
    bindParameters(s);
    if (restart)
        m_counterHighs.clear();
    bool complete = true;
    bool first = true;
    qint64 stepped = 0, given = 0, lastRowid = 0;
    const auto counted = qScopeGuard([&stepped] { s_queryRowsStepped.fetch_add(stepped, std::memory_order_relaxed); });
    while (true) {
        if (limit >= 0 && qint64(m_rows.size()) >= limit) {
            if (keyed)
                noteResumePoint(s, given, lastRowid, std::move(have));
            if (!keyed) {
                if (!s.step())
                    break;
                ++stepped;
                m_nextValues = valuesHash(s.handle(), sqlite3_column_count(s.handle()));
                m_nextKnown = true;
            }
            complete = false;
            break;
        }
        if (!s.step())
            break;
        ++stepped;
        if (first && m_columnOf.empty())
            self->describeColumns(s);
        if (first && m_queryFields) {
            // Computed columns take their type from the first value; typed in place, so that a
            // caller's reference to the fields stays good.
            std::vector<Field>& list = *m_queryFields;
            for (size_t i = 0; i < list.size(); ++i)
                if (Field& f = list[i]; f.Type == 0) {
                    switch (s.columnStorage(m_columnOf[i])) {
                    case SQLITE_INTEGER: f.Type = dbLong; break;
                    case SQLITE_FLOAT: f.Type = dbDouble; break;
                    case SQLITE_BLOB: f.Type = dbLongBinary; break;
                    case SQLITE_TEXT: f.Type = dbText; break;
                    default: break;
                    }
                }
        }
        first = false;
        Row r;
        if (keyed) {
            r.rowid = s.columnInt(0);
            ++given;
            lastRowid = r.rowid;
            if (have.remove(r.rowid))
                continue; // what is left of them is gone or past the position
            r.version = s.columnInt(1);
        } else {
            r.version = valuesHash(s.handle(), sqlite3_column_count(s.handle()));
            if (!m_identityColumns.empty()) {
                r.identity = keysHash(s.handle(), m_identityColumns);
                auto [at, added] = keysMet.try_emplace(r.identity, true);
                if (!added && at->second) {
                    // Two rows with the same keys: the keys tell no row apart, the values do.
                    m_identityColumns.clear();
                    m_counterHighs.clear();
                    m_rows.resize(readBefore);
                    m_nextKnown = nextKnown;
                    executeQuery(limit, false);
                    return;
                }
                if (byKeys) {
                    if (!added) { // read before
                        at->second = true;
                        continue;
                    }
                    if (addedSinceOpened(s.handle()))
                        continue;
                    r.rowid = qint64(m_rows.size());
                    loadRow(s, r, 0);
                    m_rows.push_back(std::move(r));
                    continue;
                }
            }
            if (unmet > 0) {
                auto it = seen.find(r.version);
                if (it != seen.end() && it->second > 0) {
                    --it->second;
                    --unmet;
                    if (!pastRead) {
                        unplaced.clear();
                        pastRead = r.version == lastRead && it->second == 0;
                    }
                    continue;
                }
            }
            if (!pastRead && nextKnown && r.version == nextValues) {
                unplaced.clear();
                pastRead = true;
            }
            if (!pastRead) {
                loadRow(s, r, 0);
                unplaced.push_back(std::move(r));
                continue;
            }
            r.rowid = qint64(m_rows.size()); // its place, its bookmark
        }
        loadRow(s, r, 0);
        m_rows.push_back(std::move(r));
    }
    for (Row& r : unplaced) {
        r.rowid = qint64(m_rows.size());
        m_rows.push_back(std::move(r));
    }
    if (first && m_columnOf.empty())
        self->describeColumns(s);
    m_complete = complete;
    if (restart && !complete && !keyed && !m_identityColumns.empty())
        readCounterHighs();
    // Rows left to read are read before this connection writes anything: what this station
    // writes then never moves a row into or out of what remains.
    if (keyed || complete)
        self->forgetDeferred();
    else
        self->deferRest();
}

void Recordset::identifyRows(sqlite3_stmt* h)
{
    m_identityColumns.clear();
    m_keyCounters.clear();
    if (groupsOrCombines(m_sql))
        return;
    const JoinSides sides = joinSides(m_sql);
    const int count = sqlite3_column_count(h);
    for (int c = 0; c < count; ++c) {
        const char* origin = sqlite3_column_origin_name(h, c);
        const char* table = sqlite3_column_table_name(h, c);
        const char* schema = sqlite3_column_database_name(h, c);
        if (!origin || !table || !schema)
            continue;
        const QString alias = QString::fromUtf8(schema), tableName = QString::fromUtf8(table);
        const QString originName = QString::fromUtf8(origin);
        for (const auto& db : m_database->workspace().Databases()) {
            if (db->schema() != alias || !db->tableExists(tableName))
                continue;
            const TableDef& def = db->tableDef(tableName);
            const Field* f = def.field(originName);
            if (!f) {
                if (originName.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
                    m_identityColumns.push_back(c);
                break;
            }
            // A counter alone in a unique index: one row of its table each, and a number no
            // write changes (a code, even a key, can be changed: the row would seem another).
            if (!f->isCounter())
                break;
            bool unique = false;
            for (const dao::Index& x : def.Indexes)
                if (x.Fields.size() == 1 && x.Fields[0].Name.compare(f->Name, Qt::CaseInsensitive) == 0
                    && (x.Primary || x.Unique))
                    unique = true;
            if (!unique)
                break;
            m_identityColumns.push_back(c);
            // A counter added since on a table an outer join may leave Null may join a row that
            // was there with nothing joined: not taken as a row added since.
            if (sides.unclear || !sides.inner.contains(tableName, Qt::CaseInsensitive))
                break;
            m_keyCounters.push_back({c, alias, def.Name, f->Name, sides.outer.contains(tableName, Qt::CaseInsensitive)});
            break;
        }
    }
}

void Recordset::readCounterHighs() const
{
    // A counter above its table's highest when the first rows were read: a row added since, not
    // in the copy. Read only for a query left partly read.
    for (const auto& source : m_keyCounters) {
        try {
            Stmt high = connection().prepare(
                QStringLiteral("SELECT high FROM %1.__fo_counters WHERE tbl = ?1 AND fld = ?2").arg(quoteName(source.schema)));
            high.bindText(1, source.table);
            high.bindText(2, source.field);
            int table = 0;
            while (m_keyCounters[size_t(table)].schema != source.schema || m_keyCounters[size_t(table)].table != source.table)
                ++table;
            if (high.step())
                m_counterHighs.push_back({source.column, high.columnInt(0), table, source.alsoOuter});
        } catch (const vb::RuntimeError&) {
        }
    }
}

bool Recordset::addedSinceOpened(sqlite3_stmt* h) const
{
    const auto isNew = [h](const CounterHigh& c) {
        return sqlite3_column_type(h, c.column) == SQLITE_INTEGER && sqlite3_column_int64(h, c.column) > c.high;
    };
    const auto isOld = [h](const CounterHigh& c) {
        return sqlite3_column_type(h, c.column) == SQLITE_INTEGER && sqlite3_column_int64(h, c.column) <= c.high;
    };
    for (const CounterHigh& c : m_counterHighs) {
        if (!isNew(c))
            continue;
        if (!c.alsoOuter)
            return true;
        // The same table joined inner and outer: new only with each of its counters new (one is
        // the inner side's, never Null).
        if (std::none_of(m_counterHighs.begin(), m_counterHighs.end(),
                         [&](const CounterHigh& o) { return o.table == c.table && isOld(o); }))
            return true;
    }
    return false;
}

// Other stations' commits show in a file's data version once a read has begun; this station's
// own writes, in the connection's count of rows changed.
namespace {
std::vector<unsigned> dataVersions(sqlite3* db)
{
    std::vector<unsigned> versions;
    for (int i = 0; const char* name = sqlite3_db_name(db, i); ++i) {
        unsigned v = 0;
        if (sqlite3_file_control(db, name, SQLITE_FCNTL_DATA_VERSION, &v) != SQLITE_OK)
            v = ~0u;
        versions.push_back(v);
    }
    return versions;
}
} // namespace

void Recordset::noteResumePoint(const Stmt& stmt, qint64 stepped, qint64 lastRowid, QSet<qint64> ahead) const
{
    m_resume.valid = false;
    if (stepped <= 0 || !sqlite3_stmt_busy(stmt.handle()))
        return; // the versions are those of a read under way
    const Connection& c = connection();
    m_resume = {true, stepped, lastRowid, sqlite3_total_changes64(c.handle()), c.generation(), c.schemaTouches(),
                dataVersions(c.handle()), std::move(ahead)};
}

// A keyed query read on from where it stopped: when no station can have changed its result since
// (no other's commit to any file of the connection, no write nor structure change of this one),
// the rows already given are skipped by the engine, which then reads neither their columns nor
// their table rows. The row just before is checked to be the last one given; otherwise, or when
// anything changed, the statement is run again from its start.
bool Recordset::resumeKeyed(qint64 limit) const
{
    if (!m_resume.valid)
        return false;
    ResumePoint point = std::move(m_resume);
    m_resume.valid = false;
    m_resume.ahead = {};
    Connection& c = connection();
    sqlite3* h = c.handle();
    if (c.generation() != point.generation || c.schemaTouches() != point.touches) {
        m_resumable = -1; // the plans asked again, the structure may have changed
        return false;
    }
    if (sqlite3_total_changes64(h) != point.changes || m_columnOf.empty())
        return false;
    const QString resumed = m_sql + QStringLiteral(" LIMIT -1 OFFSET :fo_skip");
    if (m_resumable < 0) {
        // An offset is added after the statement's text only where nothing there could take it in,
        // and only where the engine then reads the rows by the same plan, so in the same order.
        const QString upper = m_sql.toUpper();
        // A statement reading the clock or chance gives other rows later with nothing written.
        static const QRegularExpression changing(
            QStringLiteral("\\b(jet_now|jet_date|jet_time|random|randomblob|current_date|current_time|current_timestamp)\\b|'now'"),
            QRegularExpression::CaseInsensitiveOption);
        m_resumable = !upper.contains(QLatin1String("LIMIT")) && !upper.contains(QLatin1String("OFFSET"))
            && !m_sql.contains(QLatin1Char(';')) && !m_sql.contains(QLatin1String("--"))
            && !m_sql.contains(QLatin1String("/*")) && !m_sql.contains(changing);
        if (m_resumable) {
            try {
                const auto plan = [&](const QString& sql) {
                    QStringList steps;
                    Stmt p = c.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
                    while (p.step())
                        steps << p.columnText(3); // in the plan's order; its ids are places in the program
                    return steps;
                };
                const QStringList steps = plan(m_sql);
                m_resumable = !steps.isEmpty() && plan(resumed) == steps;
            } catch (const vb::RuntimeError&) {
                m_resumable = 0;
            }
        }
    }
    if (!m_resumable)
        return false;
    Stmt s = c.prepare(resumed);
    bindParameters(s);
    const int skip = sqlite3_bind_parameter_index(s.handle(), ":fo_skip");
    if (skip <= 0) {
        m_resumable = 0;
        return false;
    }
    s.bindInt(skip, point.stepped - 1);
    const bool given = s.step();
    if (dataVersions(h) != point.versions) {
        m_resumable = -1; // another station's commit may have changed the structure too
        return false;
    }
    if (!given || s.columnInt(0) != point.lastRowid)
        return false;
    qint64 stepped = point.stepped, lastRowid = point.lastRowid;
    // Rows given before yet met past the position since (moved there): given once.
    QSet<qint64> ahead = std::move(point.ahead);
    bool complete = true;
    while (true) {
        if (limit >= 0 && qint64(m_rows.size()) >= limit) {
            noteResumePoint(s, stepped, lastRowid, std::move(ahead));
            complete = false;
            break;
        }
        if (!s.step())
            break;
        Row r;
        r.rowid = s.columnInt(0);
        r.version = s.columnInt(1);
        ++stepped;
        lastRowid = r.rowid;
        if (!ahead.isEmpty() && ahead.remove(r.rowid))
            continue;
        loadRow(s, r, 0);
        m_rows.push_back(std::move(r));
    }
    m_complete = complete;
    const_cast<Recordset*>(this)->forgetDeferred();
    return true;
}

void Recordset::deferRest()
{
    if (m_deferredOn)
        return;
    Connection& c = connection();
    c.deferRead(this);
    m_deferredOn = &c;
    m_deferredAlive = c.aliveToken();
}

void Recordset::bindParameters(Stmt& stmt) const
{
    for (size_t i = 0; i < m_parameters.size(); ++i)
        stmt.bindVariant(int(i) + 1, m_parameters[i]);
}

void Recordset::fetchUpTo(qint64 index) const
{
    if (m_complete || index < qint64(m_rows.size()))
        return;
    // Read again, twice as far each time.
    if (index == std::numeric_limits<qint64>::max())
        executeQuery(-1, false);
    else
        executeQuery(std::max({index + 1, 2 * qint64(m_rows.size()), kFirstBatch}), false);
}

qint64 Recordset::QueryRowsStepped() { return s_queryRowsStepped.load(std::memory_order_relaxed); }

void Recordset::fetchAll() const { fetchUpTo(std::numeric_limits<qint64>::max()); }

void Recordset::positionAt(qint64 index)
{
    if (m_editMode != dbEditNone)
        m_editMode = dbEditNone;
    fetchUpTo(index);
    if (index < 0) {
        m_position = -1;
        m_state = m_rows.empty() ? State::Empty : State::BeforeFirst;
        return;
    }
    if (index >= qint64(m_rows.size())) {
        m_position = qint64(m_rows.size());
        m_state = m_rows.empty() ? State::Empty : State::AfterLast;
        return;
    }
    m_position = index;
    m_current = m_rows[size_t(index)];
    m_state = m_current.deleted ? State::Deleted : State::Row;
    m_reached = std::max(m_reached, index + 1);
}

// ---- moves ----

void Recordset::MoveFirst()
{
    if (m_editMode != dbEditNone)
        CancelUpdate();
    if (m_kind == Kind::Table) {
        dropPending();
        if (!fetchOrdered({}, {}, false)) {
            m_state = State::Empty;
            raise(err::NoCurrentRecord);
        }
        return;
    }
    if (m_type == dbOpenForwardOnly && m_position > 0)
        raise(err::OperationNotSupported);
    qint64 i = 0;
    for (fetchUpTo(i); i < qint64(m_rows.size()) && m_rows[size_t(i)].deleted; fetchUpTo(++i)) {
    }
    if (i >= qint64(m_rows.size())) {
        positionAt(i);
        raise(err::NoCurrentRecord);
    }
    positionAt(i);
}

void Recordset::MoveLast()
{
    if (m_editMode != dbEditNone)
        CancelUpdate();
    if (m_kind == Kind::Table) {
        dropPending();
        if (!fetchOrdered({}, {}, true)) {
            m_state = State::Empty;
            raise(err::NoCurrentRecord);
        }
        return;
    }
    fetchAll();
    qint64 i = qint64(m_rows.size()) - 1;
    while (i >= 0 && m_rows[size_t(i)].deleted)
        --i;
    if (i < 0) {
        positionAt(qint64(m_rows.size()));
        raise(err::NoCurrentRecord);
    }
    m_reached = qint64(m_rows.size());
    positionAt(i);
}

void Recordset::MoveNext()
{
    if (m_editMode != dbEditNone)
        CancelUpdate();
    resolve();
    if (m_state == State::AfterLast || m_state == State::Empty)
        raise(err::NoCurrentRecord);
    if (m_kind == Kind::Table) {
        if (m_state == State::BeforeFirst) {
            if (!fetchOrdered({}, {}, false))
                m_state = State::AfterLast;
            return;
        }
        std::vector<Variant> binds;
        const std::vector<Variant> key = currentKey();
        const QString predicate = positionPredicate(key, int(m_order.size()), true, false, true, binds);
        if (!fetchOrdered(predicate, binds, false))
            m_state = State::AfterLast;
        return;
    }
    qint64 i = m_position + 1;
    for (fetchUpTo(i); i < qint64(m_rows.size()) && m_rows[size_t(i)].deleted; fetchUpTo(++i)) {
    }
    positionAt(i);
}

void Recordset::MovePrevious()
{
    if (m_editMode != dbEditNone)
        CancelUpdate();
    if (m_type == dbOpenForwardOnly)
        raise(err::OperationNotSupported);
    resolve();
    if (m_state == State::BeforeFirst || m_state == State::Empty)
        raise(err::NoCurrentRecord);
    if (m_kind == Kind::Table) {
        if (m_state == State::AfterLast) {
            if (!fetchOrdered({}, {}, true))
                m_state = State::BeforeFirst;
            return;
        }
        std::vector<Variant> binds;
        const std::vector<Variant> key = currentKey();
        const QString predicate = positionPredicate(key, int(m_order.size()), false, false, true, binds);
        if (!fetchOrdered(predicate, binds, true))
            m_state = State::BeforeFirst;
        return;
    }
    qint64 i = std::min(m_position, qint64(m_rows.size())) - 1;
    while (i >= 0 && m_rows[size_t(i)].deleted)
        --i;
    positionAt(i);
}

void Recordset::Move(long rows)
{
    if (rows == 0) {
        // Read the current record again from the file.
        requireCurrent();
        if (m_kind == Kind::Table || !m_base.schema.isEmpty()) {
            if (!fetchByRowid(m_current.rowid, m_current)) {
                m_state = State::Deleted;
                if (m_kind == Kind::Query)
                    m_rows[size_t(m_position)].deleted = true;
                raise(err::RecordDeleted);
            }
            if (m_kind == Kind::Query)
                m_rows[size_t(m_position)] = m_current;
        }
        return;
    }
    resolve();
    for (long i = 0; i < rows && !isEOF(); ++i)
        MoveNext();
    for (long i = 0; i > rows && !BOF(); --i)
        MovePrevious();
}

// ---- bookmarks and positions ----

QByteArray Recordset::Bookmark() const
{
    requireCurrent();
    return bookmarkOf(m_current.rowid);
}

void Recordset::setBookmark(const QByteArray& bookmark)
{
    const qint64 key = keyOfBookmark(bookmark);
    if (m_editMode != dbEditNone)
        CancelUpdate();
    if (m_kind == Kind::Table) {
        if (m_addedKept && key == m_added.rowid) {
            const Connection& c = connection();
            m_addedKept = false; // read back at most once
            if (c.level() > 0 && holdsTableLock(c)
                && c.writeStamp(m_shared->schemaName, m_shared->tableName, m_writesPlace) == m_addedStamp && readBackAdded()) {
                dropPending();
                m_current = std::move(m_added);
                m_state = State::Row;
                stampCurrent();
                return;
            }
        }
        Row r;
        if (!fetchByRowid(key, r))
            raise(err::RecordDeleted);
        dropPending();
        m_current = std::move(r);
        m_state = State::Row;
        stampCurrent();
        return;
    }
    if (m_base.schema.isEmpty()) {
        fetchUpTo(key);
        if (key < 0 || key >= qint64(m_rows.size()))
            raise(err::InvalidBookmark);
        positionAt(key);
        return;
    }
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].rowid == key) {
            positionAt(qint64(i));
            if (m_state == State::Deleted)
                raise(err::RecordDeleted);
            return;
        }
    fetchAll();
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].rowid == key) {
            positionAt(qint64(i));
            return;
        }
    raise(err::InvalidBookmark);
}

int Recordset::CompareBookmarks(const QByteArray& a, const QByteArray& b)
{
    const qint64 x = keyOfBookmark(a), y = keyOfBookmark(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

QByteArray Recordset::LastModified() const
{
    if (!m_hasLastModified)
        raise(err::NoCurrentRecord);
    return bookmarkOf(m_lastModified);
}

long Recordset::AbsolutePosition() const
{
    resolve();
    if (m_state != State::Row)
        return -1;
    if (m_kind == Kind::Query)
        return long(m_position);
    std::vector<Variant> binds;
    const QString predicate = positionPredicate(currentKey(), int(m_order.size()), false, false, true, binds);
    Stmt s = connection().prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(m_table.qualified(), predicate));
    for (size_t i = 0; i < binds.size(); ++i)
        s.bindVariant(int(i) + 1, binds[i]);
    s.step();
    return long(s.columnInt(0));
}

void Recordset::setAbsolutePosition(long position)
{
    if (m_kind == Kind::Table)
        raise(err::OperationNotSupported);
    fetchUpTo(position);
    if (position < 0 || position >= long(m_rows.size()))
        raise(err::NoCurrentRecord);
    positionAt(position);
}

long Recordset::RecordCount() const
{
    if (m_kind == Kind::Table) {
        Stmt s = connection().prepare(QStringLiteral("SELECT count(*) FROM %1").arg(m_table.qualified()));
        s.step();
        return long(s.columnInt(0));
    }
    return long(m_reached);
}

// ---- finds ----

QSet<qint64> Recordset::matchingRows(const QString& criteria)
{
    auto it = m_findCache.constFind(criteria);
    if (it != m_findCache.constEnd())
        return *it;
    const QString table = m_base.schema.isEmpty() ? QString() : m_base.table;
    const QString condition = m_database->translateCondition(criteria, table);
    // The rows are named after their table, so "Table.Field" in the criteria still reads.
    const QString alias = quoteName(table.isEmpty() ? QStringLiteral("__fo_rows") : table);
    QSet<qint64> keys;
    if (!m_base.schema.isEmpty()) {
        Stmt s = connection().prepare(QStringLiteral("SELECT __fo_rowid FROM (%1) AS %3 WHERE %2").arg(m_sql, condition, alias));
        bindParameters(s);
        while (s.step())
            keys.insert(s.columnInt(0));
    } else {
        // Rows without a key are known by their values, as read when the recordset read them.
        Stmt s = connection().prepare(
            QStringLiteral("SELECT %3.*, CASE WHEN %2 THEN 1 ELSE 0 END FROM (%1) AS %3").arg(m_sql, condition, alias));
        bindParameters(s);
        const int flag = sqlite3_column_count(s.handle()) - 1;
        while (s.step())
            if (s.columnInt(flag))
                keys.insert(valuesHash(s.handle(), flag));
    }
    m_findCache.insert(criteria, keys);
    return keys;
}

void Recordset::find(const QString& criteria, bool forward, bool fromEnd)
{
    if (m_kind == Kind::Table || m_type == dbOpenForwardOnly)
        raise(err::OperationNotSupported);
    if (m_editMode != dbEditNone)
        CancelUpdate();
    const QSet<qint64> keys = matchingRows(criteria);
    fetchAll();
    const qint64 n = qint64(m_rows.size());
    qint64 i = fromEnd ? (forward ? 0 : n - 1) : (forward ? m_position + 1 : m_position - 1);
    if (!fromEnd && m_state == State::BeforeFirst)
        i = forward ? 0 : -1;
    if (!fromEnd && m_state == State::AfterLast)
        i = forward ? n : n - 1;
    for (; i >= 0 && i < n; i += forward ? 1 : -1) {
        const Row& r = m_rows[size_t(i)];
        if (!r.deleted && keys.contains(m_base.schema.isEmpty() ? r.version : r.rowid)) {
            positionAt(i);
            m_noMatch = false;
            return;
        }
    }
    m_noMatch = true;
}

void Recordset::FindFirst(const QString& criteria) { find(criteria, true, true); }
void Recordset::FindLast(const QString& criteria) { find(criteria, false, true); }
void Recordset::FindNext(const QString& criteria) { find(criteria, true, false); }
void Recordset::FindPrevious(const QString& criteria) { find(criteria, false, false); }

// ---- edits ----

void Recordset::Edit()
{
    requireUpdatable();
    requireCurrent();
    if (m_editMode != dbEditNone)
        CancelUpdate();
    Connection& c = connection();
    const SqlTable& t = m_kind == Kind::Table ? m_table : m_base;
    if (c.level() > 0 && !holdsTableLock(c)) {
        // Inside a workspace transaction the edit locks, as the original's pessimistic locking:
        // another station holding the file for writing is told now, not at Update. Once held,
        // the lock stays until the transaction ends.
        c.execKept(QStringLiteral("UPDATE %1.__fo_counters SET high = high WHERE rowid = -1").arg(t.schema), LockContext::Write);
    }
    // The edit starts from the record as it is in the file now; Update compares its version. A
    // row read under the write lock held since, with nothing written to its table or rolled
    // back, is that.
    if (m_stamped && m_stampedRowid == m_current.rowid && c.level() > 0 && holdsTableLock(c)
        && m_stamp == c.writeStamp(m_shared->schemaName, m_shared->tableName, m_writesPlace)) {
        m_edit = m_current;
        // The chunks of the edit that wrote it are not the text read: the first chunk replaces it.
        if (m_bytesPut)
            for (size_t i = 0; i < m_edit.blobs.size(); ++i)
                if (!isBinary(fields()[i].Type))
                    m_edit.blobs[i].clear();
        m_dirty.assign(fields().size(), 0);
        m_defaultsOwed = false;
        m_editMode = dbEditInProgress;
        return;
    }
    Row fresh = m_current;
    if (!fetchByRowid(m_current.rowid, fresh)) {
        m_state = State::Deleted;
        if (m_kind == Kind::Query)
            m_rows[size_t(m_position)].deleted = true;
        raise(err::RecordDeleted);
    }
    m_current = fresh;
    if (m_kind == Kind::Query)
        m_rows[size_t(m_position)] = fresh;
    m_edit = fresh;
    m_dirty.assign(fields().size(), 0);
    m_defaultsOwed = false;
    m_editMode = dbEditInProgress;
}

// The usual addition, as the general path below does it when it finds all this true: a table's
// recordset that may write, inside the workspace's transaction, no edit going on, its defaults
// ready, the buffers of the row kept before sized to its fields and no bytes in them to clear.
// A few lines of code run in a line, the rest apart: code brought in between two steps pushes
// SQLite's own out of the instruction cache. Hot, as addTableRow and the write hook: the linker
// lays the three out side by side, over distinct cache sets rather than the same ones.
FO_ROW_CODE void Recordset::AddNew()
{
    if (m_kind == Kind::Table && m_shared && m_shared->defaultsReady && m_editMode == dbEditNone
        && !m_database->isReadOnly() && !(m_options & dbReadOnly)) [[likely]] {
        const Connection& c = connection();
        const std::vector<Variant>& defaults = m_shared->defaults;
        const size_t n = defaults.size();
        if (c.writingInTransaction() && m_edit.values.size() == n && m_dirty.size() == n && m_edit.blobs.size() == n
            && m_planFields == &fields() && !m_anyBinary && !m_bytesPut && (c.engineWriting() || !sqlite3_get_autocommit(c.handle())))
            [[likely]] {
            m_edit.rowid = 0;
            m_edit.version = 0;
            m_edit.deleted = false;
            clearMarks(m_dirty.data(), n);
            m_defaultsOwed = true;
            m_editMode = dbEditAdd;
            return;
        }
    }
    // The general path, apart.
    [this]() __attribute__((noinline)) {
        // A table's recordset is updatable unless it or its file is read-only: told without a call.
        if (m_kind != Kind::Table || m_database->isReadOnly() || (m_options & dbReadOnly))
            requireUpdatable();
        // Told now rather than at Update; inside a transaction going on, without a call.
        if (const Connection& c = connection(); !c.writingInTransaction() || (!c.engineWriting() && sqlite3_get_autocommit(c.handle())))
            [[unlikely]]
            connection().requireWritable();
        if (m_editMode != dbEditNone) [[unlikely]]
            CancelUpdate();
        const bool shared = m_kind == Kind::Table && m_shared;
        if (shared ? !m_shared->defaultsReady : m_defaults.size() != fields().size()) [[unlikely]]
            readyDefaults();
        const std::vector<Variant>& defaults = shared ? m_shared->defaults : m_defaults;
        const std::vector<char>& defaultDirty = shared ? m_shared->defaultDirty : m_defaultDirty;
        m_edit.rowid = 0;
        m_edit.version = 0;
        m_edit.deleted = false;
        // The buffer of the row kept before has the fields' number of slots: filled in place.
        const size_t n = defaults.size();
        if (m_edit.values.size() == n) {
            Variant* slot = m_edit.values.data();
            const Variant* value = defaults.data();
            for (size_t i = 0; i < n; ++i)
                putValue(slot[i], value[i]);
        } else {
            m_edit.values = defaults;
        }
        if (m_edit.blobs.size() != n)
            m_edit.blobs.resize(n);
        // Only a binary field or bytes put by name fill a slot (once the fields are planned, none is known).
        if (m_planFields != &fields() || m_anyBinary || m_bytesPut)
            for (QByteArray& b : m_edit.blobs)
                if (!b.isEmpty())
                    b.clear();
        if (m_dirty.size() == n)
            std::copy_n(defaultDirty.data(), n, m_dirty.data());
        else
            m_dirty = defaultDirty;
        m_defaultsOwed = false;
        m_editMode = dbEditAdd;
    }();
}

__attribute__((noinline)) void Recordset::readyDefaults()
{
    const bool shared = m_kind == Kind::Table && m_shared;
    std::vector<Variant>& defaults = shared ? m_shared->defaults : m_defaults;
    std::vector<char>& defaultDirty = shared ? m_shared->defaultDirty : m_defaultDirty;
    defaults.clear();
    defaultDirty.clear();
    for (size_t i = 0; i < fields().size(); ++i) {
        const Field& f = fields()[i];
        Variant d = (f.isCounter() || (m_kind == Kind::Query && m_baseNames[i].isEmpty())) ? Variant::null() : parseDefault(f);
        if (f.Type == dbBoolean && d.isNull())
            d = Variant(false);
        defaults.push_back(d);
        defaultDirty.push_back(d.isNull() ? 0 : 1);
    }
    if (shared)
        m_shared->defaultsReady = true;
}

// Only AddNew's usual case owes them: a table's recordset, its buffers sized to its fields.
__attribute__((noinline)) void Recordset::putOwedDefaults()
{
    m_defaultsOwed = false;
    const std::vector<Variant>& defaults = m_shared->defaults;
    const std::vector<char>& defaultDirty = m_shared->defaultDirty;
    const size_t n = std::min({defaults.size(), defaultDirty.size(), m_edit.values.size(), m_dirty.size()});
    for (size_t i = 0; i < n; ++i)
        if (!m_dirty[i]) {
            putValue(m_edit.values[i], defaults[i]);
            m_dirty[i] = defaultDirty[i];
        }
}

void Recordset::CancelUpdate()
{
    if (m_editMode == dbEditNone)
        raise(err::NoAddNewOrEdit);
    m_defaultsOwed = false;
    m_editMode = dbEditNone;
}

void Recordset::updateApart()
{
    if (m_editMode == dbEditNone)
        raise(err::NoAddNewOrEdit);
    payDefaults();
    const SqlTable& t = m_kind == Kind::Table ? m_table : m_base;
    auto columnName = [&](size_t i) { return m_kind == Kind::Table ? fields()[i].Name : m_baseNames[i]; };
    if (m_planFields != &fields())
        planWrites();
    if (m_bytesPut)
        for (size_t i = 0; i < m_edit.blobs.size() && i < fields().size(); ++i)
            if (!isBinary(fields()[i].Type) && !m_edit.blobs[i].isEmpty() && endsCut(m_edit.blobs[i]))
                raise(err::TypeConversion);
    if (!m_checked.empty())
        checkValues();
    // The same fields marked as at the last update, no counter among them: the same fields
    // written.
    std::vector<size_t>& written = m_written;
    bool counterMarked = false;
    for (size_t i : m_counters)
        counterMarked = counterMarked || m_dirty[i];
    if (counterMarked || !sameMarks(m_dirty, m_writtenDirty)) {
        written.clear();
        for (size_t i = 0; i < fields().size(); ++i) {
            if (m_kind == Kind::Query && m_baseNames[i].isEmpty())
                continue;
            if (m_dirty[i] && !(fields()[i].isCounter() && m_edit.values[i].isNull()))
                written.push_back(i);
        }
        m_writtenDirty = m_dirty;
        m_writtenIsInsert = m_insertStmt && written == m_insertStmtWritten;
    }
    // An amount that would not read back is refused before anything is written, the edit kept.
    for (size_t i : written)
        if (m_edit.values[i].type() == vb::VarType::Currency && !currencyReadsBack(m_edit.values[i].currencyValue().raw()))
            [[unlikely]] vb::RaiseOverflow();
    Connection& c = connection();
    auto bindField = [&](Stmt& s, int at, size_t i) {
        if (m_anyBinary && isBinary(fields()[i].Type)) {
            if (m_edit.values[i].isNull())
                s.bindNull(at);
            else
                s.bindBlob(at, m_edit.blobs[i]);
        } else {
            s.bindVariant(at, m_edit.values[i]);
        }
    };
    qint64 rowid = 0;
    qint64 changesBefore = -1;
    Connection::WriteStamp stampBefore;
    if (m_editMode == dbEditAdd) {
        m_addedKept = false;
        if (!m_insertStmt || !m_writtenIsInsert || m_insertStmtGeneration != c.generation()) [[unlikely]]
            prepareInsert(c);
        Stmt& s = *m_insertStmt;
        int at = 1;
        if (m_anyBinary) {
            for (size_t i : written)
                bindField(s, at++, i);
        } else {
            const Variant* values = m_edit.values.data();
            for (size_t i : written)
                bindAdded(s, at++, values[i]);
        }
        c.readDeferred(this);
        // Read before the step rather than after: nothing the step runs changes it.
        const bool pending = m_pending != Pending::None;
        if (m_kind == Kind::Table) {
            changesBefore = c.totalChanges();
            stampBefore = c.writeStamp(m_shared->schemaName, m_shared->tableName, m_writesPlace, changesBefore);
        }
        s.step();
        s.reset();
        rowid = c.lastInsertRowid();
        // A table recordset stays where it was after an addition: nothing to read back, but the
        // row is kept for a move to it. Finished here, next to the step, in a few lines of code.
        if (m_kind == Kind::Table) {
            m_editMode = dbEditNone;
            m_findCache.clear();
            m_lastModified = rowid;
            m_hasLastModified = true;
            if (pending)
                m_addedWhilePending.add(rowid);
            if (m_shared && c.level() > 0)
                keepAdded(c, rowid, stampBefore, changesBefore, c.writeStamp(m_shared->schemaName, m_shared->tableName, m_writesPlace));
            return;
        }
    } else {
        rowid = m_current.rowid;
        auto updateText = [&] {
            QStringList sets;
            for (size_t i : written)
                sets << quoteName(columnName(i)) + QStringLiteral(" = ?");
            sets << QStringLiteral("\"__fo_ver\" = \"__fo_ver\" + 1");
            return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ? AND \"__fo_ver\" = ?").arg(t.qualified(), sets.join(QStringLiteral(", ")));
        };
        QString sql;
        if (m_kind == Kind::Table && m_shared) {
            // A table's edits write the same few sets of fields: their texts are kept.
            QByteArray mask(qsizetype(fields().size()), '0');
            for (size_t i : written)
                mask[qsizetype(i)] = '1';
            auto known = m_shared->updateSql.constFind(mask);
            if (known == m_shared->updateSql.constEnd())
                known = m_shared->updateSql.insert(mask, updateText());
            sql = *known;
        } else {
            sql = updateText();
        }
        Stmt s = c.prepare(sql, LockContext::Write);
        int at = 1;
        for (size_t i : written)
            bindField(s, at++, i);
        s.bindInt(at++, rowid);
        s.bindInt(at, m_edit.version);
        c.readDeferred(this);
        changesBefore = c.totalChanges();
        s.step();
        if (c.changes() == 0) {
            Stmt e = c.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(t.qualified()));
            e.bindInt(1, rowid);
            const bool exists = e.step();
            // Changed by another station since it was read (3022), or deleted (3167).
            raise(exists ? err::DuplicateKey : err::RecordDeleted);
        }
    }
    const bool added = m_editMode == dbEditAdd;
    m_editMode = dbEditNone;
    m_findCache.clear();
    m_lastModified = rowid;
    m_hasLastModified = true;
    if (added && m_pending != Pending::None)
        m_addedWhilePending.add(rowid);
    // The row just written is the buffer, one version on, when nothing else can have changed it:
    // the write lock held since the edit's version check, and no trigger wrote anything.
    if (!added && m_kind == Kind::Table && c.totalChanges() - changesBefore == 1 && c.level() > 0
        && holdsTableLock(c) && readsBackAsWritten(m_edit)) {
        m_current = std::move(m_edit);
        m_current.rowid = rowid;
        ++m_current.version;
        m_edit = {};
        stampCurrent();
        return;
    }
    Row fresh;
    if ((!added || m_kind == Kind::Query) && fetchByRowid(rowid, fresh)) {
        if (!added) {
            m_current = fresh;
            stampCurrent();
            if (m_kind == Kind::Query)
                m_rows[size_t(m_position)] = fresh;
        } else if (m_kind == Kind::Query) {
            m_rows.push_back(fresh); // added rows show at the end of a dynaset
        }
    }
}

__attribute__((noinline)) void Recordset::checkValues()
{
    for (size_t i : m_checked) {
        const Field& f = fields()[i];
        Variant& v = m_edit.values[i];
        if (f.Type == dbBoolean && v.isNull())
            v = Variant(false);
        if (f.Required && v.isNull() && !f.isCounter())
            raise(err::NullNotAllowed, {f.Name});
        if ((f.Type == dbText || f.Type == dbMemo) && !f.AllowZeroLength && v.isString() && v.stringValue().isEmpty())
            raise(err::ZeroLengthNotAllowed, {f.Name});
    }
}

// The general path's steps for the usual addition, in the same order, with what it finds true
// of it left out: no counter given a value, no binary field, no bytes put by name, the same fields marked as
// the last addition's, its INSERT still prepared, inside the workspace's transaction. The
// whole of it in a few lines of code, the rare turns out of line: code brought in between two
// steps pushes SQLite's own out of the instruction cache.
// Apart from Update, so that its code lies in one piece rather than among the general path's.
__attribute__((noinline)) FO_ROW_CODE_2 bool Recordset::addTableRow()
{
    if (m_editMode != dbEditAdd || m_kind != Kind::Table || !m_shared || m_planFields != &fields() || m_anyBinary
        || m_bytesPut || !m_writtenIsInsert || !m_insertStmt)
        return false;
    // Every field set, the usual addition: no default left to put.
    if (m_defaultsOwed) {
        if (allMarked(m_dirty.data(), m_dirty.size())) [[likely]]
            m_defaultsOwed = false;
        else
            putOwedDefaults();
    }
    Connection& c = connection();
    if (m_insertStmtGeneration != c.generation() || !c.writingInTransaction() || !sameMarks(m_dirty, m_writtenDirty))
        return false;
    // A counter given a value writes it or not by its value: the written fields worked out again.
    for (size_t i : m_counters)
        if (m_dirty[i])
            return false;
    if (!m_checked.empty())
        checkValues();
    // An amount that would not read back is refused before anything is written, the edit kept;
    // binding writes nothing.
    Stmt& s = *m_insertStmt;
    const Variant* values = m_edit.values.data();
    int at = 1;
    for (size_t i : m_written) {
        const Variant& v = values[i];
        if (v.type() == vb::VarType::Currency && !currencyReadsBack(v.currencyValue().raw())) [[unlikely]]
            vb::RaiseOverflow();
        bindAdded(s, at++, v);
    }
    m_addedKept = false;
    c.readDeferred(this);
    const bool pending = m_pending != Pending::None;
    const Connection::WriteStamp before = c.writeStamp(m_shared->schemaName, m_shared->tableName, m_writesPlace);
    const qint64 changesBefore = before.untold + c.toldWrites();
    sqlite3* db = c.handle();
    // The engine may have ended the transaction since the AddNew: step() tells it. Known open
    // once a row was added in it, until the engine's hooks tell its end.
    if (!c.engineWriting() && sqlite3_get_autocommit(db)) [[unlikely]]
        s.step();
    else if (const int rc = sqlite3_step(s.handle()); rc == SQLITE_DONE) [[likely]]
        c.addedInTransaction();
    else
        s.afterStep(rc);
    sqlite3_reset(s.handle());
    const Connection::WriteStamp after = c.writeStamp(m_shared->schemaName, m_shared->tableName, m_writesPlace);
    // One change in all, this table's, told by the hook: the hook's row is the one added.
    const bool alone = after.untold + c.toldWrites() - changesBefore == 1 && after.untold == before.untold
        && after.tableWrites - before.tableWrites == 1;
    const qint64 rowid = alone ? c.lastToldRowid() : sqlite3_last_insert_rowid(db);
    m_editMode = dbEditNone;
    if (!m_findCache.isEmpty()) [[unlikely]]
        m_findCache.clear();
    m_lastModified = rowid;
    m_hasLastModified = true;
    // The usual case for a table opened to be added to: its first read is still put off.
    if (pending)
        m_addedWhilePending.add(rowid);
    keepAdded(c, rowid, before, changesBefore, after);
    return true;
}

// The statement depends only on which fields are written: the last one stays prepared, the
// texts of the others are kept.
__attribute__((noinline)) void Recordset::prepareInsert(Connection& c)
{
    const SqlTable& t = m_kind == Kind::Table ? m_table : m_base;
    const std::vector<size_t>& written = m_written;
    m_insertStmt.reset();
    m_readBackStmt.reset();
    QByteArray mask(qsizetype(fields().size()), '0');
    for (size_t i : written)
        mask[qsizetype(i)] = '1';
    m_insertMask = mask;
    QHash<QByteArray, QString>& texts = m_kind == Kind::Table && m_shared ? m_shared->insertSql : m_insertSql;
    auto cached = texts.constFind(mask);
    if (cached == texts.constEnd()) {
        QStringList cols, marks;
        for (size_t i : written) {
            cols << quoteName(m_kind == Kind::Table ? fields()[i].Name : m_baseNames[i]);
            marks << QStringLiteral("?");
        }
        cached = texts.insert(mask, cols.isEmpty()
                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t.qualified())
                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.qualified(), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    }
    m_insertStmt = std::make_unique<Stmt>(c.prepareKept(*cached, LockContext::Write));
    m_insertStmtWritten = written;
    m_insertStmtGeneration = c.generation();
    m_writtenIsInsert = true;
}

void Recordset::planWrites()
{
    // A query's fields are typed as its rows come: planned again at each update.
    m_planFields = m_kind == Kind::Table ? &fields() : nullptr;
    m_checked.clear();
    m_counters.clear();
    m_anyBinary = false;
    for (size_t i = 0; i < fields().size(); ++i) {
        if (m_kind == Kind::Query && m_baseNames[i].isEmpty())
            continue;
        const Field& f = fields()[i];
        if (f.Type == dbBoolean || (f.Required && !f.isCounter()) || ((f.Type == dbText || f.Type == dbMemo) && !f.AllowZeroLength))
            m_checked.push_back(i);
        if (f.isCounter())
            m_counters.push_back(i);
        m_anyBinary = m_anyBinary || isBinary(f.Type);
    }
    m_writtenDirty.assign(fields().size() + 1, 0); // no marks match: the written fields worked out afresh
}

// Inlined into the one caller: the two stamps compared in registers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
__attribute__((always_inline)) void Recordset::keepAdded(Connection& c, qint64 rowid, const Connection::WriteStamp& before,
                                                         qint64 changesBefore, const Connection::WriteStamp& after)
{
    if (!m_shared || c.level() == 0)
        return;
    // The write lock, once held, stays until the transaction ends, which changes its number (an
    // ending by the engine is told at the AddNew before): a row kept in this same transaction
    // showed it held.
    const bool lockSeen = m_addedStamp.transaction == before.transaction && m_addedStamp.generation == before.generation
        && before.transaction != 0;
    if (!lockSeen && !holdsTableLock(c))
        return;
    // Each counter's trigger raises its high mark and sets the row's counter: two rows written,
    // one of them this table's. Any other count means some other trigger wrote.
    for (size_t i : m_counters)
        if (!m_edit.values[i].isNull())
            return;
    const auto counters = qint64(m_counters.size());
    // The total of changes taken from the stamp just made, as before the step, rather than asked again.
    if (after.untold + c.toldWrites() - changesBefore != 1 + 2 * counters || after.tableWrites - before.tableWrites != 1 + counters
        || after.untold != before.untold || after.undone != before.undone || after.transaction != before.transaction
        || after.generation != before.generation)
        return;
    // Swapped rather than moved: the next AddNew fills the buffers of the row kept before,
    // without allocating them again for every row.
    m_added.values.swap(m_edit.values);
    m_added.blobs.swap(m_edit.blobs);
    m_added.version = m_edit.version;
    m_added.rowid = rowid;
    m_added.deleted = false;
    m_addedStamp = after;
    m_addedKept = true;
}
#pragma GCC diagnostic pop

bool Recordset::readBackAdded()
{
    Connection& c = connection();
    if (!m_readBackStmt || m_insertStmtGeneration != c.generation()) {
        m_readBackStmt.reset();
        m_readBack.clear();
        for (size_t i = 0, w = 0; i < fields().size(); ++i) {
            if (w < m_insertStmtWritten.size() && m_insertStmtWritten[w] == i)
                ++w;
            else
                m_readBack.push_back(i);
        }
        auto text = m_shared->readBackSql.constFind(m_insertMask);
        if (text == m_shared->readBackSql.constEnd()) {
            QStringList cols{QStringLiteral("\"__fo_ver\"")};
            for (size_t i : m_readBack)
                cols << quoteName(fields()[i].Name);
            text = m_shared->readBackSql.insert(m_insertMask, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                                                                   .arg(cols.join(QStringLiteral(", ")), m_table.qualified()));
        }
        m_readBackStmt = std::make_unique<Stmt>(c.prepareKept(*text));
    }
    Stmt& s = *m_readBackStmt;
    s.bindInt(1, m_added.rowid);
    try {
        if (!s.step()) {
            s.reset();
            return false;
        }
        m_added.version = s.columnInt(0);
        int column = 1;
        for (size_t i : m_readBack) {
            if (isBinary(fields()[i].Type)) {
                m_added.values[i] = s.isNull(column) ? Variant::null() : Variant(QString());
                m_added.blobs[i] = s.columnBlob(column);
            } else {
                m_added.values[i] = readColumn(s, column, fields()[i].Type);
            }
            ++column;
        }
    } catch (const vb::RuntimeError&) {
        s.reset();
        return false;
    }
    s.reset();
    return readsBackAsWritten(m_added);
}

bool Recordset::readsBackAsWritten(const Row& row) const
{
    for (size_t i = 0; i < fields().size(); ++i) {
        const Variant& v = row.values[i];
        switch (fields()[i].Type) {
        case dbBoolean:
        case dbByte:
        case dbInteger:
        case dbLong:
        case dbBinary:
        case dbLongBinary:
            break;
        case dbText:
        case dbMemo:
            // Half a character is written as a replacement one.
            if (v.isString() && !v.stringValue().isValidUtf16())
                return false;
            break;
        case dbSingle:
        case dbDouble:
        case dbDate: {
            // A NaN is stored as Null, -0 as 0.
            const double d = v.type() == vb::VarType::Single ? double(v.singleValue())
                : v.type() == vb::VarType::Double           ? v.doubleValue()
                : v.type() == vb::VarType::Date             ? v.dateValue().serial()
                                                            : 1.0;
            if (std::isnan(d) || (d == 0 && std::signbit(d)))
                return false;
            break;
        }
        case dbCurrency:
            // Stored as a double: past 2^51 ten-thousandths an amount may come back one off.
            if (v.type() == vb::VarType::Currency) {
                const qint64 raw = v.currencyValue().raw();
                if (std::llround(double(raw) / 10000.0 * 10000.0) != raw)
                    return false;
            }
            break;
        default:
            return false; // stored by the column's affinity, which may change its kind
        }
        if (v.isEmpty())
            return false;
    }
    return true;
}

void Recordset::Delete()
{
    requireUpdatable();
    requireCurrent();
    if (m_editMode != dbEditNone)
        CancelUpdate();
    const SqlTable& t = m_kind == Kind::Table ? m_table : m_base;
    Connection& c = connection();
    Stmt s = c.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(t.qualified()), LockContext::Write);
    s.bindInt(1, m_current.rowid);
    c.readDeferred(this);
    s.step();
    const bool gone = c.changes() == 0;
    m_state = State::Deleted;
    if (m_kind == Kind::Query)
        m_rows[size_t(m_position)].deleted = true;
    m_findCache.clear();
    if (gone)
        raise(err::RecordDeleted);
}

void Recordset::Requery()
{
    if (m_editMode != dbEditNone)
        CancelUpdate();
    m_findCache.clear();
    if (m_kind == Kind::Table) {
        dropPending();
        m_state = fetchOrdered({}, {}, false) ? State::Row : State::Empty;
        return;
    }
    m_reached = 0;
    executeQuery(kFirstBatch, true);
    positionAt(0);
}

std::unique_ptr<Recordset> Recordset::Clone() const
{
    resolve();
    auto copy = std::make_unique<Recordset>(m_database, m_type, m_options);
    copy->m_kind = m_kind;
    copy->m_name = m_name;
    copy->m_fieldList = m_fieldList;
    copy->m_queryFields = m_queryFields;
    copy->m_names = m_names;
    copy->m_table = m_table;
    copy->m_selectSql = m_selectSql;
    copy->m_shared = m_shared;
    if (m_index)
        copy->m_index = std::make_unique<dao::Index>(*m_index);
    copy->m_order = m_order;
    copy->m_orderKey = m_orderKey;
    copy->m_sql = m_sql;
    copy->m_parameters = m_parameters;
    copy->m_base = m_base;
    copy->m_baseNames = m_baseNames;
    copy->m_columnOf = m_columnOf;
    copy->m_readType = m_readType;
    copy->m_rows = m_rows;
    copy->m_complete = m_complete;
    copy->m_nextValues = m_nextValues;
    copy->m_nextKnown = m_nextKnown;
    copy->m_identityColumns = m_identityColumns;
    copy->m_counterHighs = m_counterHighs;
    copy->m_keyCounters = m_keyCounters;
    if (m_kind == Kind::Query && m_base.schema.isEmpty() && !m_complete)
        copy->deferRest();
    // A clone starts with no current record, as the original.
    copy->m_state = (m_state == State::Empty) ? State::Empty : State::BeforeFirst;
    copy->m_position = -1;
    return copy;
}

} // namespace fo::dao
