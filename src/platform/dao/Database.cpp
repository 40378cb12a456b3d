// An open database file: its catalogue kept in the "__fo_" tables, and the DDL that keeps the
// SQLite objects (tables, indexes, triggers) in step with it.
#include "Database.h"

#include "Connection.h"
#include "DaoError.h"
#include "DialectSchema.h"
#include "FieldValue.h"
#include "OpenLock.h"
#include "Recordset.h"
#include "Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>

namespace fo::dao {

using vb::Variant;

// Builds the owner key that the "__fo_props" rows are filed under. A field wins over an index, and
// an index wins over the table alone. For example, table "Clients" with field "Nom" gives
// "F:Clients.Nom", and with index "PK" and no field gives "I:Clients.PK". Case is kept as given:
// loadCatalogue upper-cases these keys itself, and the SQL lookups rely on the owner column's
// NOCASE collation.
QString PropertyOwner::key() const
{
    // An empty table name gives an empty key whatever the field or index holds. loadCatalogue's
    // slow path calls key() for exactly these cases so that it matches this rule.
    if (table.isEmpty())
        return {};
    if (!field.isEmpty())
        return QStringLiteral("F:") + table + QLatin1Char('.') + field;
    if (!index.isEmpty())
        return QStringLiteral("I:") + table + QLatin1Char('.') + index;
    return QStringLiteral("T:") + table;
}

// Gives the schema-qualified SQL name: schema "db" and table "Clients" give db."Clients". The
// schema part goes in unquoted.
QString SqlTable::qualified() const
{
    // A double quote inside the name has to be escaped, so quoteName does the work. The hand-built
    // fast path below is correct only for names without one.
    if (table.contains(QLatin1Char('"')))
        return schema + QLatin1Char('.') + quoteName(table);
    QString q;
    // The extra 3 characters are the dot and the two quotes around the table name.
    q.reserve(schema.size() + table.size() + 3);
    q.append(schema).append(QLatin1String(".\"")).append(table).append(QLatin1Char('"'));
    return q;
}

// Hashes each UTF-16 code unit: XOR it into the running value, then multiply. The multiplication
// wraps at the width of size_t.
size_t FieldNames::hashOf(QStringView s)
{
    size_t h = 14695981039346656037ull;
    for (QChar c : s)
        h = (h ^ c.unicode()) * 1099511628211ull;
    return h;
}

// Same steps over Latin-1 bytes. A Latin-1 byte equals its Unicode code point, so a name hashed as
// QLatin1String or as QStringView gives the same hash, and either form can probe slots that add()
// filled.
size_t FieldNames::hashOf(QLatin1String s)
{
    size_t h = 14695981039346656037ull;
    for (char c : s)
        h = (h ^ uchar(c)) * 1099511628211ull;
    return h;
}

// Open-addressing table that maps a field name to its index, using linear probing. An empty slot
// is one whose index is kUnknown. The slot count is always a power of two, so "hash & mask" picks
// the start slot, and at most half the slots are ever used. That guarantees the probe loop below
// finds an empty slot.
void FieldNames::add(const QString& name, int index)
{
    if (m_used >= 4096)
        return; // names built at run time: the rules run for them each time
    // Grows before the insert that would push use past half. The first add on an empty table gives
    // 64 slots. The 33rd name gives 2*33 = 66 > 64, so the table doubles to 128 and every kept
    // name is re-added through this same method. m_used is reset because those re-adds count it
    // again.
    if (2 * (m_used + 1) > m_slots.size()) {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(64, 2 * old.size()), Slot());
        m_used = 0;
        for (Slot& s : old)
            if (s.index != kUnknown)
                add(s.name, s.index);
    }
    const size_t hash = hashOf(QStringView(name));
    const size_t mask = m_slots.size() - 1;
    // Probes from the hash's slot, wrapping past the end: with 64 slots and hash & 63 == 63, the
    // next slot tried is 0.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& s = m_slots[i];
        if (s.index == kUnknown) {
            s = {name, hash, index};
            ++m_used;
            return;
        }
        // A name already present keeps its first index; a later duplicate is ignored, although the
        // table may still have grown for it.
        if (s.hash == hash && s.name == name)
            return;
    }
}

// Takes the path from a link's connect string: its parts are split on ';', and the first one
// starting with "DATABASE=" (any case) supplies the rest, trimmed. The 9 is the length of
// "DATABASE=". ";DATABASE=x.mdb" gives "x.mdb". With no such part the result is empty.
QString connectPath(const QString& connect)
{
    for (const QString& part : connect.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (part.startsWith(QLatin1String("DATABASE="), Qt::CaseInsensitive))
            return part.mid(9).trimmed();
    }
    return {};
}

Database::Database(Workspace& workspace, QString path, QString alias, bool exclusive, bool readOnly,
                   std::unique_ptr<OpenLock> lock)
    : m_workspace(workspace), m_path(std::move(path)), m_alias(std::move(alias)), m_exclusive(exclusive),
      m_readOnly(readOnly), m_lock(std::move(lock))
{
    // Kept in UTF-8 once because the sqlite3 C calls (table metadata, write-lock checks) take the
    // schema name as a char pointer.
    m_aliasUtf8 = m_alias.toUtf8();
}


Connection& Database::connection() { return m_workspace.connection(); }

// Names a catalogue table in this file's schema: cat("fields") gives the alias, then
// ".__fo_fields".
QString Database::cat(const char* table) const { return m_alias + QStringLiteral(".__fo_") + QLatin1String(table); }

// Closing twice does nothing, because m_open is cleared first. Linked databases opened through
// this one are closed before the workspace drops this one.
void Database::Close()
{
    if (!m_open)
        return;
    m_open = false;
    for (auto& linked : m_linked)
        linked->Close();
    m_linked.clear();
    m_workspace.release(this);
    // The open lock is released last, after the workspace no longer lists this database.
    m_lock.reset();
}

void Database::requireWritable()
{
    if (m_readOnly)
        raise(err::NotUpdatable);
}

// Makes the six catalogue tables when any is missing. With "created" set, the probe is skipped and
// the CREATE statements run at once.
void Database::ensureCatalogue(bool created)
{
    Connection& c = connection();
    // As a rule they all stand: known from the schema the attachment read, without a statement.
    // A file just made has none: not asked, since a table not found leaves SQLite an error value
    // that the reset of every statement of the connection then clears, for its whole life.
    static const char* const tables[]
        = {"__fo_tables", "__fo_fields", "__fo_indexes", "__fo_relations", "__fo_props", "__fo_counters"};
    // A NULL column name makes sqlite3_table_column_metadata only check that the table exists in
    // this schema. Any table not found sends the code on to the CREATE statements.
    if (!created && std::all_of(std::begin(tables), std::end(tables), [&](const char* table) {
            return sqlite3_table_column_metadata(c.handle(), m_aliasUtf8.constData(), table, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr)
                == SQLITE_OK;
        }))
        return;
    const QString a = m_alias;
    // IF NOT EXISTS keeps this repeatable when only some tables are missing. Names are keyed
    // COLLATE NOCASE, so lookups and the primary keys ignore ASCII case. The untyped "value"
    // column lets each property keep its own storage class.
    c.exec(QStringLiteral(
               "CREATE TABLE IF NOT EXISTS %1.__fo_tables(name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY, "
               "connect TEXT, source TEXT);"
               "CREATE TABLE IF NOT EXISTS %1.__fo_fields(tbl TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL "
               "COLLATE NOCASE, ord INTEGER, type INTEGER, size INTEGER, attributes INTEGER, required INTEGER, "
               "zerolength INTEGER, defval TEXT, PRIMARY KEY(tbl, name));"
               "CREATE TABLE IF NOT EXISTS %1.__fo_indexes(tbl TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL "
               "COLLATE NOCASE, sqlname TEXT, fields TEXT, isprimary INTEGER, isunique INTEGER, ignorenulls "
               "INTEGER, required INTEGER, PRIMARY KEY(tbl, name));"
               "CREATE TABLE IF NOT EXISTS %1.__fo_relations(name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY, "
               "tbl TEXT, ftbl TEXT, fields TEXT, attributes INTEGER);"
               "CREATE TABLE IF NOT EXISTS %1.__fo_props(owner TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL "
               "COLLATE NOCASE, type INTEGER, value, seq INTEGER, PRIMARY KEY(owner, name));"
               "CREATE TABLE IF NOT EXISTS %1.__fo_counters(tbl TEXT NOT NULL COLLATE NOCASE, fld TEXT NOT NULL "
               "COLLATE NOCASE, high INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(tbl, fld));")
               .arg(a),
           LockContext::Open);
}

namespace {

// The catalogue's keys in upper case: its names are ASCII nearly always, whose upper case needs
// none of the Unicode tables (read at every opening, for each field, index and property).
QString upperName(QString name)
{
    // Upper-cases in place. name.data() detaches the argument's copy, so the caller's string is
    // untouched. "Clients" becomes "CLIENTS".
    char16_t* c = reinterpret_cast<char16_t*>(name.data());
    for (const char16_t* end = c + name.size(); c != end; ++c) {
        // On the first non-ASCII code unit the whole string goes to toUpper. The part already
        // converted is only ASCII capitals, which toUpper leaves as they are, so the result is the
        // same as upper-casing the original.
        if (*c >= 0x80)
            return std::move(name).toUpper();
        if (*c >= u'a' && *c <= u'z')
            *c = char16_t(*c - (u'a' - u'A'));
    }
    return name;
}

// The order the catalogue keeps fields and properties in, read with the rows instead of sorted by
// SQLite: an INTEGER column's value, NULL before any; any other kind (never written by this layer)
// has the rows read again in SQLite's own order.
struct CatalogueOrder {
    qint64 value = 0;
    bool null = false;
    // NULL sorts before any number, two NULLs compare equal, and numbers compare by value. NULL <
    // 5 is true, 5 < NULL is false, and NULL < NULL is false. Equal orders keep their read order
    // under the stable sorts that use this.
    bool operator<(const CatalogueOrder& o) const { return null != o.null ? null : !null && value < o.value; }
};

bool readOrder(const Stmt& s, int column, CatalogueOrder& order)
{
    // Returns false for REAL, TEXT or BLOB so that the caller falls back to sorting in SQL.
    switch (s.columnStorage(column)) {
    case SQLITE_NULL: order = {0, true}; return true;
    case SQLITE_INTEGER: order = {s.columnInt(column), false}; return true;
    default: return false;
    }
}

// The table of a row's name, the last one asked kept: rows of one table mostly follow each other.
class TableFinder {
public:
    // Finds the table a row belongs to from the row's raw UTF-8 bytes. Only a change of name costs
    // a UTF-8 decode, an upper-case and a hash lookup. byName is held by reference and has to
    // outlive the finder.
    explicit TableFinder(const QHash<QString, size_t>& byName) : m_byName(byName) {}
    // Index in the tables read, or -1 for a name no table has.
    qsizetype find(const Stmt& s, int column)
    {
        // A NULL column has no text pointer; it is read as the empty name, with its byte count of
        // 0.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), column));
        const int size = sqlite3_column_bytes(s.handle(), column);
        const QByteArrayView name(text ? text : "", size);
        // The cache compares raw bytes, so "Clients" after "CLIENTS" is looked up again, and both
        // then resolve to the same upper-cased key.
        if (m_known && name == QByteArrayView(m_last))
            return m_index;
        m_last = name.toByteArray();
        m_known = true;
        const auto it = m_byName.constFind(upperName(QString::fromUtf8(name)));
        m_index = it == m_byName.constEnd() ? -1 : qsizetype(*it);
        return m_index;
    }

private:
    const QHash<QString, size_t>& m_byName;
    QByteArray m_last;
    bool m_known = false;
    qsizetype m_index = -1;
};

} // namespace

// Reads the whole catalogue into a fresh table list and replaces m_tables only at the end, so a
// failure part-way leaves the old one. Tables come first and give each name its position.
// Properties are grouped by upper-cased owner key, then fields and indexes are attached to their
// table by name. Rows naming a table the catalogue lacks are skipped. Every pointer or reference
// into m_tables that a caller held is invalid afterwards.
void Database::loadCatalogue()
{
    Connection& c = connection();
    // The four tables in one read, whose shared lock is taken once; inside a transaction or a
    // caller's read, theirs.
    struct OwnRead {
        Connection& c;
        // Evaluated in the member initialiser, before beginRead in the constructor body, so it is
        // true only when no read was already running.
        const bool own = !c.reading();
        explicit OwnRead(Connection& connection) : c(connection) { c.beginRead(); }
        ~OwnRead()
        {
            if (own)
                c.endRead();
        }
    } catalogueRead(c);
    std::vector<TableDef> tables;
    QHash<QString, size_t> byName;
    std::vector<QString> upperNames;
    {
        // Rowid order gives the tables in the order they were added.
        Stmt s = c.prepare(QStringLiteral("SELECT name, connect, source FROM %1 ORDER BY rowid").arg(cat("tables")));
        while (s.step()) {
            TableDef t;
            t.Name = s.columnText(0);
            t.Connect = s.columnText(1);
            t.SourceTableName = s.columnText(2);
            // upperNames runs parallel to tables. byName maps each upper-cased name to its index,
            // so lookups from other catalogue rows ignore case.
            upperNames.push_back(upperName(t.Name));
            byName.insert(upperNames.back(), tables.size());
            tables.push_back(std::move(t));
        }
    }
    // Properties by their owner's key in upper case, each owner's in the order of their "seq".
    struct Owned {
        Property property;
        CatalogueOrder order;
    };
    QHash<QString, std::vector<Owned>> props;
    {
        // With sqlOrder false, the rows come in rowid order, each one's seq is read, and the sort
        // happens afterwards. With sqlOrder true, SQLite sorts by seq, then rowid, and nothing is
        // read for ordering. Either way props is cleared first, so a second run starts empty.
        auto readProps = [&](bool sqlOrder) {
            props.clear();
            Stmt s = c.prepare(QStringLiteral("SELECT owner, name, type, value, seq FROM %1 ORDER BY %2")
                                   .arg(cat("props"), sqlOrder ? QStringLiteral("seq, rowid") : QStringLiteral("rowid")));
            QString lastOwner;
            std::vector<Owned>* owned = nullptr;
            while (s.step()) {
                Owned o;
                // One non-integer seq stops this pass; readProps(true) below then reads everything
                // again.
                if (!sqlOrder && !readOrder(s, 4, o.order))
                    return false;
                o.property.Name = s.columnText(1);
                o.property.Type = int(s.columnInt(2));
                o.property.Value = readColumn(s, 3, o.property.Type);
                QString owner = s.columnText(0);
                // Rows of one owner mostly follow each other, so the hash is looked up only when
                // the exact owner text changes. "T:Clients" and "T:CLIENTS" still land in the same
                // list, because the list is found by the upper-cased key.
                if (!owned || owner != lastOwner) {
                    owned = &props[upperName(owner)];
                    lastOwner = std::move(owner);
                }
                owned->push_back(std::move(o));
            }
            return true;
        };
        // Stable, so properties with equal seq keep their rowid order, the same tie-break the SQL
        // fallback uses.
        if (readProps(false)) {
            for (std::vector<Owned>& owned : props)
                std::stable_sort(owned.begin(), owned.end(), [](const Owned& a, const Owned& b) { return a.order < b.order; });
        } else {
            readProps(true);
        }
    }
    // Returns a copy of the properties filed under an upper-cased key, empty when the owner has
    // none.
    auto propertiesOf = [&](const QString& upperKey) {
        std::vector<Property> out;
        const auto it = props.constFind(upperKey);
        if (it != props.constEnd()) {
            out.reserve(it->size());
            for (const Owned& o : *it)
                out.push_back(o.property);
        }
        return out;
    };
    {
        struct Read {
            Field field;
            CatalogueOrder order;
        };
        // One list of rows per table read, by the table's index; a table with no field rows keeps
        // an empty list.
        std::vector<std::vector<Read>> fields(tables.size());
        auto readFields = [&](bool sqlOrder) {
            for (auto& f : fields)
                f.clear();
            Stmt s = c.prepare(QStringLiteral("SELECT tbl, name, type, size, attributes, required, zerolength, defval, ord "
                                              "FROM %1 ORDER BY %2")
                                   .arg(cat("fields"), sqlOrder ? QStringLiteral("tbl, ord") : QStringLiteral("rowid")));
            TableFinder finder(byName);
            while (s.step()) {
                const qsizetype table = finder.find(s, 0);
                // A field row whose table is not in "__fo_tables" is dropped.
                if (table < 0)
                    continue;
                Read r;
                if (!sqlOrder && !readOrder(s, 8, r.order))
                    return false;
                Field& f = r.field;
                f.Name = s.columnText(1);
                f.Type = int(s.columnInt(2));
                f.Size = int(s.columnInt(3));
                f.Attributes = int(s.columnInt(4));
                f.Required = s.columnInt(5) != 0;
                f.AllowZeroLength = s.columnInt(6) != 0;
                f.DefaultValue = s.columnText(7);
                fields[size_t(table)].push_back(std::move(r));
            }
            return true;
        };
        // The fallback sorts by tbl, then ord. Grouping by tbl does not matter here, because rows
        // are bucketed by table anyway.
        const bool ordered = readFields(false);
        if (!ordered)
            readFields(true);
        QString key;
        for (size_t i = 0; i < tables.size(); ++i) {
            TableDef& t = tables[i];
            std::vector<Read>& rows = fields[i];
            if (ordered)
                std::stable_sort(rows.begin(), rows.end(), [](const Read& a, const Read& b) { return a.order < b.order; });
            t.Fields.reserve(rows.size());
            // "F:TABLE.FIELD": the table's part once, the field's name upper-cased on its own (the
            // same as the whole: upper case maps each character alone).
            key = QStringLiteral("F:") + upperNames[i] + QLatin1Char('.');
            const qsizetype prefix = key.size();
            for (Read& r : rows) {
                Field& f = r.field;
                // Positions are renumbered from 0 in sorted order, not taken from the stored ord.
                // Stored ords 0, 1, 3 (field 2 dropped) give positions 0, 1, 2.
                f.OrdinalPosition = int(t.Fields.size());
                f.SourceTable = t.Name;
                f.SourceField = f.Name;
                // An empty table or field name makes key() produce a different form (an empty key,
                // or a table key), so these cases go through key() itself rather than the prefix
                // built above.
                if (!props.isEmpty() && (t.Name.isEmpty() || f.Name.isEmpty())) {
                    f.Properties = propertiesOf(upperName(PropertyOwner::ofField(t.Name, f.Name).key()));
                } else if (!props.isEmpty()) {
                    key.truncate(prefix);
                    key.append(upperName(f.Name));
                    f.Properties = propertiesOf(key);
                }
                t.Fields.push_back(std::move(f));
            }
        }
    }
    {
        Stmt s = c.prepare(QStringLiteral("SELECT tbl, name, fields, isprimary, isunique, ignorenulls, required "
                                          "FROM %1 ORDER BY rowid")
                               .arg(cat("indexes")));
        TableFinder finder(byName);
        while (s.step()) {
            const qsizetype table = finder.find(s, 0);
            if (table < 0)
                continue;
            TableDef& t = tables[size_t(table)];
            Index x;
            x.Name = s.columnText(1);
            // The "fields" column is stored as text and turned back into index fields by
            // Index::parseFields, the counterpart of fieldsText in createIndexObject.
            x.Fields = Index::parseFields(s.columnText(2));
            x.Primary = s.columnInt(3) != 0;
            x.Unique = s.columnInt(4) != 0;
            x.IgnoreNulls = s.columnInt(5) != 0;
            x.Required = s.columnInt(6) != 0;
            if (!props.isEmpty() && (t.Name.isEmpty() || x.Name.isEmpty()))
                x.Properties = propertiesOf(upperName(PropertyOwner::ofIndex(t.Name, x.Name).key()));
            else if (!props.isEmpty())
                x.Properties = propertiesOf(QStringLiteral("I:") + upperNames[size_t(table)] + QLatin1Char('.') + upperName(x.Name));
            t.Indexes.push_back(std::move(x));
        }
    }
    // Table owners use "T:NAME", upper-cased like the keys in props.
    if (!props.isEmpty())
        for (size_t i = 0; i < tables.size(); ++i)
            tables[i].Properties = propertiesOf(upperName(PropertyOwner::ofTable(tables[i].Name).key()));
    if (catalogueRead.own)
        c.endRead();
    m_tables = std::move(tables);
    m_loaded = true;
    // True only when the read happened inside a transaction that holds this file's write lock. The
    // catalogue may then contain changes not yet committed, which reloadIfUndone checks later.
    m_loadedUncommitted = c.level() > 0 && c.holdsWriteLock(m_aliasUtf8);
    m_loadedInTransaction = c.transactionNumber();
    // Bumping the generation makes tableReads rebuild any SELECT text cached under the previous
    // definitions.
    ++m_generation;
    loadSpeedIndexes();
}

void Database::refresh() { loadCatalogue(); }

void Database::reloadIfUndone()
{
    // The transaction the catalogue was read in has ended or rolled a level back since.
    if (m_loadedUncommitted && connection().transactionNumber() != m_loadedInTransaction)
        loadCatalogue();
}

namespace {

// A table's name as callers write it: blanks around, or between brackets.
QString bareTableName(const QString& name)
{
    // "  [Order Details] " gives "Order Details"; brackets are removed only when the trimmed name
    // both starts and ends with them.
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char('[')) && n.endsWith(QLatin1Char(']')))
        n = n.mid(1, n.size() - 2);
    return n;
}

} // namespace

// The pointer points into m_tables and is valid only until the next loadCatalogue, which replaces
// the vector. Callers that go on to change the schema copy what they need first.
TableDef* Database::findTable(const QString& name)
{
    // Mostly written as defined: the plain comparison first (names are unique whatever their case).
    for (TableDef& t : m_tables)
        if (t.Name == name)
            return &t;
    const QString n = bareTableName(name);
    for (TableDef& t : m_tables)
        if (t.Name.compare(n, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Under the write lock: the table as the file holds it, with what another station changed; one
// of this file's own, since an attached table's structure is its own file's.
const TableDef* Database::ownTableAsStored(const QString& table)
{
    // Reloads first, so the definition reflects changes committed by other stations. Callers run
    // it inside a SchemaChange, whose write lock keeps it current until they commit.
    loadCatalogue();
    const TableDef* t = findTable(table);
    if (!t)
        raise(err::ItemNotFound);
    if (t->isAttached())
        raise(err::OperationNotSupported);
    return t;
}

// Names in catalogue order, as stored.
QStringList Database::tableNames()
{
    reloadIfUndone();
    QStringList names;
    for (const TableDef& t : m_tables)
        names << t.Name;
    return names;
}

bool Database::tableExists(QString name)
{
    reloadIfUndone();
    if (findTable(name))
        return true;
    // Another station may have made it: the whole catalogue is read again only when the file
    // names it, a table asked for and missing being the usual answer.
    const QString n = bareTableName(name);
    bool named = false;
    {
        // A scan of names only, compared with any case, is cheaper than loadCatalogue. The full
        // reload runs only when the missing name turns out to be in the file.
        Stmt s = connection().prepare(QStringLiteral("SELECT name FROM %1").arg(cat("tables")));
        while (!named && s.step())
            named = s.columnText(0).compare(n, Qt::CaseInsensitive) == 0;
    }
    if (!named)
        return false;
    loadCatalogue();
    return findTable(name) != nullptr;
}

// Raises ItemNotFound for an unknown table. The reference is into m_tables and goes stale on the
// next catalogue reload.
const TableDef& Database::tableDef(QString name)
{
    if (!tableExists(name))
        raise(err::ItemNotFound);
    TableDef* t = findTable(name);
    // An attached table's catalogue rows hold no fields, so the first request copies the fields
    // and indexes from the linked file's definition. The copy stays until the next loadCatalogue
    // replaces this entry. The source name defaults to the local one.
    if (t->isAttached() && t->Fields.empty()) {
        auto linked = linkedDatabase(t->Connect);
        const TableDef& source = linked->tableDef(t->SourceTableName.isEmpty() ? t->Name : t->SourceTableName);
        t->Fields = source.Fields;
        t->Indexes = source.Indexes;
    }
    return *t;
}

namespace {

// The file a link names, written as on the original system ("..\\Commun\\TIERS.MDB"): each
// existing component found whatever its case.
QString linkedFilePath(const QString& written, const QString& fromFolder)
{
    // Resolves a link path against the folder of this file. Backslashes become slashes, and a
    // relative path is joined to fromFolder and cleaned. From "/data/app", "..\\Commun\\TIERS.MDB"
    // becomes "/data/Commun/TIERS.MDB". If only "/data/commun/tiers.mdb" exists, each component is
    // matched case-insensitively and that path is returned.
    QString path = written;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(path).isRelative())
        path = fromFolder + QLatin1Char('/') + path;
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString found;
    bool missing = false;
    for (const QString& part : parts) {
        QString entry = part;
        // A component that does not exist as written is looked up in a name-sorted listing of the
        // folder found so far, so the first case-insensitive match in that order is taken. Once
        // one component has no match at all, the rest are appended as written without further
        // lookups.
        if (!missing && !QFileInfo::exists(found + QLatin1Char('/') + part)) {
            const QStringList entries = QDir(found.isEmpty() ? QStringLiteral("/") : found)
                                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
            auto it = std::find_if(entries.begin(), entries.end(),
                                   [&](const QString& e) { return e.compare(part, Qt::CaseInsensitive) == 0; });
            if (it == entries.end())
                missing = true;
            else
                entry = *it;
        }
        // The result always starts with "/", since each component is appended after a slash, the
        // first one included.
        found += QLatin1Char('/') + entry;
    }
    return found;
}

} // namespace

// The resolved path is the key, so links written differently to the same file share one Database.
// A database the workspace already has open under that name is reused. Otherwise a new one is
// opened, not exclusive, and read-only when this one is. Close closes each one kept here.
std::shared_ptr<Database> Database::linkedDatabase(const QString& connect)
{
    const QString key = linkedFilePath(connectPath(connect), QFileInfo(m_path).absolutePath());
    if (auto it = m_linked.constFind(key); it != m_linked.constEnd())
        return *it;
    for (const auto& open : m_workspace.Databases())
        if (open->Name() == key) {
            m_linked.insert(key, open);
            return open;
        }
    auto db = m_workspace.OpenDatabase(key, false, m_readOnly);
    m_linked.insert(key, db);
    return db;
}

SqlTable Database::sqlTable(QString name)
{
    // Error 3078 carries the table name as its argument.
    if (!tableExists(name))
        raise(3078, {name});
    TableDef* t = findTable(name);
    if (t->isAttached()) {
        auto linked = linkedDatabase(t->Connect);
        // An attached table resolves through its link to the source file's alias and table. This
        // recurses when the source table is itself attached.
        return linked->sqlTable(t->SourceTableName.isEmpty() ? t->Name : t->SourceTableName);
    }
    return {m_alias, t->Name};
}

// Gives the cached SELECT text and column layout used to read a table, keyed by its qualified
// name. Columns are rowid, then "__fo_ver", then the fields in order, so field i is result column
// i + 2. "first" adds ORDER BY rowid LIMIT 1 to read only the lowest rowid.
std::shared_ptr<Database::TableReads> Database::tableReads(const SqlTable& where, const std::vector<Field>& fields)
{
    const QString key = where.qualified();
    const quint64 statements = connection().generation();
    auto it = m_tableSelects.find(key);
    // A cached entry is rebuilt when the catalogue was reloaded (m_generation) or the connection's
    // generation moved on. Otherwise it could describe columns that no longer exist.
    if (it == m_tableSelects.end() || it->generation != m_generation || it->connectionGeneration != statements) {
        QStringList cols{QStringLiteral("rowid"), QStringLiteral("\"__fo_ver\"")};
        for (const Field& f : fields)
            cols << quoteName(f.Name);
        TableSelect t;
        t.generation = m_generation;
        t.connectionGeneration = statements;
        t.reads = std::make_shared<TableReads>();
        t.reads->select = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), key);
        t.reads->first = t.reads->select + QStringLiteral(" ORDER BY rowid LIMIT 1");
        t.reads->schemaName = where.schema.toUtf8();
        t.reads->tableName = where.table.toUtf8();
        t.reads->fields = std::make_shared<const std::vector<Field>>(fields);
        // With two fields of the same name, the name maps to the first one's position.
        for (size_t i = 0; i < fields.size(); ++i)
            if (!t.reads->fieldIndexes.contains(fields[i].Name))
                t.reads->fieldIndexes.insert(fields[i].Name, int(i));
        it = m_tableSelects.insert(key, t);
    }
    return it->reads;
}

// Returns 0 both for an unknown table and for an unknown field.
int Database::columnType(const QString& table, const QString& field)
{
    if (!tableExists(table))
        return 0;
    const Field* f = tableDef(table).field(field);
    return f ? f->Type : 0;
}

namespace {

// Storage class for each field type. Boolean, byte, integer and long go to INTEGER; currency,
// single, double and date go to REAL; binary goes to BLOB. Every other type is text.
QString sqlType(int type)
{
    switch (type) {
    case dbBoolean:
    case dbByte:
    case dbInteger:
    case dbLong: return QStringLiteral("INTEGER");
    case dbCurrency:
    case dbSingle:
    case dbDouble:
    case dbDate: return QStringLiteral("REAL");
    case dbBinary:
    case dbLongBinary: return QStringLiteral("BLOB");
    // SQLite rejects a column declared with a collation that is not registered on the connection.
    // JETTEXT therefore has to exist before these tables are created or queried.
    default: return QStringLiteral("TEXT COLLATE JETTEXT");
    }
}

// Turns a field's DefaultValue into a DEFAULT clause, or an empty string when none applies.
QString sqlDefault(const Field& f)
{
    Variant v = parseDefault(f);
    // A Boolean with no default still gets DEFAULT 0, so a new row reads false rather than NULL.
    if (v.isNull())
        return f.Type == dbBoolean ? QStringLiteral(" DEFAULT 0") : QString();
    switch (f.Type) {
    case dbText:
    case dbMemo: return QStringLiteral(" DEFAULT ") + quoteText(v.toString());
    // True is stored as -1 and false as 0.
    case dbBoolean: return v.toBool() ? QStringLiteral(" DEFAULT -1") : QStringLiteral(" DEFAULT 0");
    // Written with 17 significant digits, which is enough for a double to read back exactly.
    case dbCurrency: return QStringLiteral(" DEFAULT ") + QString::number(v.toCurrency().toDouble(), 'g', 17);
    case dbBinary:
    case dbLongBinary: return {};
    default: return QStringLiteral(" DEFAULT ") + QString::number(v.toDouble(), 'g', 17);
    }
}

// Builds one column of CREATE TABLE or ADD COLUMN. A required text field "Nom" with effective size
// 50 and no zero-length strings gets NOT NULL, a length check named "__fo_len_Nom" (length <= 50),
// and a non-empty check named "__fo_zls_Nom".
QString columnDefinition(const Field& f)
{
    QString d = quoteName(f.Name) + QLatin1Char(' ') + sqlType(f.Type);
    // A counter is left nullable, because its value is filled in by the AFTER INSERT trigger. A
    // NOT NULL constraint would reject the row before that trigger runs.
    if (f.Required && !f.isCounter())
        d += QStringLiteral(" NOT NULL");
    d += sqlDefault(f);
    if (f.Type == dbText)
        d += QStringLiteral(" CONSTRAINT %1 CHECK (length(%2) <= %3)")
                 .arg(quoteName(QStringLiteral("__fo_len_") + f.Name), quoteName(f.Name))
                 .arg(f.effectiveSize());
    if ((f.Type == dbText || f.Type == dbMemo) && !f.AllowZeroLength)
        d += QStringLiteral(" CONSTRAINT %1 CHECK (%2 <> '')").arg(quoteName(QStringLiteral("__fo_zls_") + f.Name), quoteName(f.Name));
    return d;
}

// The kind, table and optional extra part are joined by underscores: ("ctr", "Clients", "Num")
// gives the quoted name __fo_ctr_Clients_Num.
QString triggerName(const QString& kind, const QString& table, const QString& rest = {})
{
    return quoteName(QStringLiteral("__fo_") + kind + QLatin1Char('_') + table + (rest.isEmpty() ? QString() : QLatin1Char('_') + rest));
}

} // namespace

// Creates the SQL table and its version trigger only. Catalogue rows, counters and indexes are
// written by the callers.
void Database::createTableObjects(const TableDef& t)
{
    Connection& c = connection();
    QStringList cols;
    for (const Field& f : t.Fields)
        cols << columnDefinition(f);
    // The hidden version column goes last, after the fields, and starts at 0. The trigger below
    // fires only when an update left it unchanged. It sets the version to old + 1, so its own
    // update does not match the WHEN clause again. Its body names the table without the schema, as
    // SQLite requires inside triggers.
    cols << QStringLiteral("\"__fo_ver\" INTEGER NOT NULL DEFAULT 0");
    c.exec(QStringLiteral("CREATE TABLE %1.%2 (%3)").arg(m_alias, quoteName(t.Name), cols.join(QStringLiteral(", "))),
           LockContext::Schema);
    // Optimistic conflict detection: every write changes the row's version; the engine's own
    // updates raise it themselves, this catches SQL statements.
    c.exec(QStringLiteral("CREATE TRIGGER %1.%2 AFTER UPDATE ON %3 WHEN new.\"__fo_ver\" = old.\"__fo_ver\" BEGIN "
                          "UPDATE %3 SET \"__fo_ver\" = old.\"__fo_ver\" + 1 WHERE rowid = new.rowid; END")
               .arg(m_alias, triggerName(QStringLiteral("ver"), t.Name), quoteName(t.Name)),
           LockContext::Schema);
}

namespace {

// Counters: the high-water mark of each counter field lives in __fo_counters, so a number
// freed by a deletion is never given again.
QString counterTrigger(const QString& alias, const QString& table, const QString& field)
{
    // Gives two statements. The first seeds the high-water row at 0; OR IGNORE keeps an existing
    // row, so a counter created again keeps its high mark. The second creates the AFTER INSERT
    // trigger. With high 7, an insert with no value sets high to 8 and gives the row 8. An
    // explicit 20 raises high to 20 and leaves the row as inserted. The next insert with no value
    // gets 21.
    const QString t = quoteName(table), f = quoteName(field), tl = quoteText(table), fl = quoteText(field);
    // The trigger's own update also raises "__fo_ver", so the version trigger's WHEN clause does
    // not match it.
    return QStringLiteral(
               "INSERT OR IGNORE INTO %1.__fo_counters(tbl, fld, high) VALUES(%2, %3, 0);"
               "CREATE TRIGGER %1.%4 AFTER INSERT ON %5 BEGIN "
               "UPDATE __fo_counters SET high = CASE WHEN new.%6 IS NULL THEN high + 1 ELSE max(high, new.%6) END "
               "WHERE tbl = %2 AND fld = %3; "
               "UPDATE %5 SET %6 = (SELECT high FROM __fo_counters WHERE tbl = %2 AND fld = %3), "
               "\"__fo_ver\" = new.\"__fo_ver\" + 1 WHERE rowid = new.rowid AND new.%6 IS NULL; END")
        .arg(alias, tl, fl, triggerName(QStringLiteral("ctr"), table, field), t, f);
}

} // namespace

namespace {

// A change of a table's structure, made inside a savepoint that holds the write lock from its
// start: what it decides from is read from the file once no other station can change it, and a
// failure undoes the whole change.
class SchemaChange {
public:
    // m_outermost is taken before the savepoint. When no transaction is open, the savepoint itself
    // starts one, and undo then ends it with ROLLBACK.
    SchemaChange(Connection& c, const QString& counters) : m_c(c), m_outermost(!c.inTransaction())
    {
        // Once the engine has ended the workspace's transaction, the change would be committed alone.
        m_c.requireWritable();
        m_c.clearCache();
        m_c.exec(QStringLiteral("SAVEPOINT fo_schema"), LockContext::Schema);
        try {
            // This UPDATE matches no row, since rowid -1 is never used, but as a write statement
            // it makes SQLite take the write lock now. The definitions read after it therefore
            // cannot change under this change. If the lock cannot be had, the savepoint is undone
            // before the error goes on.
            m_c.exec(QStringLiteral("UPDATE %1 SET high = high WHERE rowid = -1").arg(counters), LockContext::Schema);
        } catch (...) {
            undo();
            throw;
        }
    }
    SchemaChange(const SchemaChange&) = delete;
    SchemaChange& operator=(const SchemaChange&) = delete;
    // Destroyed without commit, for example when a raise leaves the caller's try block, the
    // savepoint is rolled back. That happens before the caller's catch block reloads the
    // catalogue.
    ~SchemaChange()
    {
        if (!m_done)
            undo();
    }
    void commit()
    {
        // RELEASE commits the work only when this savepoint began the transaction; inside an outer
        // transaction it merges the work into it.
        m_c.exec(QStringLiteral("RELEASE fo_schema"), LockContext::Commit);
        m_done = true;
    }

private:
    // Marks itself done first, so the destructor does not undo a second time. Errors from the
    // rollback are swallowed so that the original exception is the one seen.
    void undo() noexcept
    {
        m_done = true;
        m_c.clearCache();
        // Begun by the savepoint, the transaction ends with it: a release would commit, and may
        // find the file locked and leave it open.
        try {
            m_c.exec(m_outermost ? QStringLiteral("ROLLBACK") : QStringLiteral("ROLLBACK TO fo_schema; RELEASE fo_schema"));
        } catch (...) {
        }
    }
    Connection& m_c;
    const bool m_outermost;
    bool m_done = false;
};

} // namespace

// Adds a table to the catalogue and, unless it is attached, creates it with its counters and
// indexes. The whole change runs in one SchemaChange. Each failure path, refusals included, rolls
// back and then reloads the catalogue so that memory matches the file.
void Database::appendTableDef(TableDef table)
{
    requireWritable();
    // A blank or whitespace-only name raises InvalidArgument.
    if (table.Name.trimmed().isEmpty())
        raise(err::InvalidArgument);
    // A table the file still holds is refused without waiting for the write lock.
    if (findTable(table.Name)) {
        loadCatalogue();
        if (findTable(table.Name))
            raise(err::TableExists, {table.Name});
    }
    Connection& c = connection();
    try {
        SchemaChange change(c, cat("counters"));
        loadCatalogue(); // another station may have made or dropped it
        if (findTable(table.Name))
            raise(err::TableExists, {table.Name});
        // An attached table gets only this row and its properties, no SQL table.
        c.exec(QStringLiteral("INSERT INTO %1(name, connect, source) VALUES(%2, %3, %4)")
                   .arg(cat("tables"), quoteText(table.Name), quoteText(table.Connect), quoteText(table.SourceTableName)),
               LockContext::Schema);
        writeProperties(PropertyOwner::ofTable(table.Name), table.Properties);
        if (!table.isAttached()) {
            // A table of its own with no fields raises 3548.
            if (table.Fields.empty())
                raise(3548);
            createTableObjects(table);
            int ord = 0;
            // Fields are numbered 0, 1, 2... in the order given. Each counter field gets its
            // trigger right after its row is written.
            for (const Field& f : table.Fields) {
                Stmt s = c.prepare(QStringLiteral("INSERT INTO %1(tbl, name, ord, type, size, attributes, required, "
                                                  "zerolength, defval) VALUES(?,?,?,?,?,?,?,?,?)")
                                       .arg(cat("fields")),
                                   LockContext::Schema);
                s.bindText(1, table.Name);
                s.bindText(2, f.Name);
                s.bindInt(3, ord++);
                s.bindInt(4, f.Type);
                // A text field stores its effective size; other types store Size as given.
                s.bindInt(5, f.Type == dbText ? f.effectiveSize() : f.Size);
                s.bindInt(6, f.Attributes);
                s.bindInt(7, f.Required);
                s.bindInt(8, f.AllowZeroLength);
                s.bindText(9, f.DefaultValue);
                s.step();
                if (f.isCounter())
                    c.exec(counterTrigger(m_alias, table.Name, f.Name), LockContext::Schema);
                // writeProperties may reload the catalogue part-way through, which is why the loop
                // reads only the caller's "table", never m_tables.
                writeProperties(PropertyOwner::ofField(table.Name, f.Name), f.Properties);
            }
            for (const Index& x : table.Indexes)
                createIndexObject(table.Name, x);
        }
        change.commit();
    } catch (...) {
        loadCatalogue();
        throw;
    }
    // Read once more after the commit, so the catalogue and its uncommitted flag reflect the
    // committed state before the speed indexes are made.
    loadCatalogue();
    if (!table.isAttached())
        ensureSpeedIndexes(table.Name);
}

// Removes a table's catalogue rows, counters, properties and relations, and drops the SQL table of
// a table of its own, all under one savepoint.
void Database::deleteTableDef(QString name)
{
    requireWritable();
    Connection& c = connection();
    try {
        SchemaChange change(c, cat("counters"));
        loadCatalogue(); // the table as the file holds it: another station may have dropped it
        const TableDef* found = findTable(name);
        if (!found)
            raise(err::ItemNotFound);
        // Copied so that the name and definition do not depend on m_tables while the deletions
        // run.
        const TableDef t = *found;
        const QString n = quoteText(t.Name);
        // Each catalogue table is matched by the stored name, whose COLLATE NOCASE columns also
        // match differently cased rows.
        QString sql = QStringLiteral("DELETE FROM %1 WHERE name = %2; DELETE FROM %3 WHERE tbl = %2; "
                                     "DELETE FROM %4 WHERE tbl = %2; DELETE FROM %5 WHERE tbl = %2; ")
                          .arg(cat("tables"), n, cat("fields"), cat("indexes"), cat("counters"));
        // Its fields' and indexes' owners by their start: a pattern would read "_" and "%" in the
        // name as any character.
        sql += QStringLiteral("DELETE FROM %1 WHERE owner = %2 OR substr(owner, 1, %3) COLLATE NOCASE IN (%4, %5);")
                   .arg(cat("props"), quoteText(PropertyOwner::ofTable(t.Name).key()), QString::number(t.Name.size() + 3),
                        quoteText(QStringLiteral("F:") + t.Name + QLatin1Char('.')),
                        quoteText(QStringLiteral("I:") + t.Name + QLatin1Char('.')));
        // Dropping the SQL table also drops its indexes and triggers, the version and counter
        // triggers included.
        if (!t.isAttached())
            sql += QStringLiteral("DROP TABLE %1.%2;").arg(m_alias, quoteName(t.Name));
        c.exec(sql, LockContext::Schema);
        // Relations on either side of the table are removed with their triggers.
        for (const Relation& r : relations())
            if (r.Table.compare(t.Name, Qt::CaseInsensitive) == 0 || r.ForeignTable.compare(t.Name, Qt::CaseInsensitive) == 0)
                deleteRelation(r.Name);
        change.commit();
    } catch (...) {
        loadCatalogue();
        throw;
    }
    loadCatalogue();
}

// Adds one column and its catalogue row under a SchemaChange, then makes the speed indexes again
// for the table.
void Database::appendField(QString table, Field field)
{
    requireWritable();
    Connection& c = connection();
    QString tableName;
    try {
        SchemaChange change(c, cat("counters"));
        const TableDef* t = ownTableAsStored(table);
        // A field name the table already has, compared as findTable's field lookup does, raises
        // ObjectExists.
        if (t->field(field.Name))
            raise(err::ObjectExists);
        // Copied so that it stays valid after any later catalogue reload and after the catch
        // block.
        tableName = t->Name;
        // After the last field the file numbers: a field dropped leaves its number unused.
        int ord = 0;
        {
            // With stored ords 0, 1 and 3, max + 1 gives 4. A table with no field rows gives NULL,
            // which coalesce turns into 0.
            Stmt last = c.prepare(QStringLiteral("SELECT coalesce(max(ord) + 1, 0) FROM %1 WHERE tbl = ?").arg(cat("fields")));
            last.bindText(1, tableName);
            if (last.step())
                ord = int(last.columnInt(0));
        }
        // SQLite refuses ADD COLUMN with NOT NULL and no non-null default. A required field
        // without a default therefore fails here, and the savepoint rolls back.
        c.exec(QStringLiteral("ALTER TABLE %1.%2 ADD COLUMN %3").arg(m_alias, quoteName(tableName), columnDefinition(field)),
               LockContext::Schema);
        Stmt s = c.prepare(QStringLiteral("INSERT INTO %1(tbl, name, ord, type, size, attributes, required, zerolength, "
                                          "defval) VALUES(?,?,?,?,?,?,?,?,?)")
                               .arg(cat("fields")),
                           LockContext::Schema);
        s.bindText(1, tableName);
        s.bindText(2, field.Name);
        s.bindInt(3, ord);
        s.bindInt(4, field.Type);
        s.bindInt(5, field.Type == dbText ? field.effectiveSize() : field.Size);
        s.bindInt(6, field.Attributes);
        s.bindInt(7, field.Required);
        s.bindInt(8, field.AllowZeroLength);
        s.bindText(9, field.DefaultValue);
        s.step();
        if (field.isCounter())
            c.exec(counterTrigger(m_alias, tableName, field.Name), LockContext::Schema);
        writeProperties(PropertyOwner::ofField(tableName, field.Name), field.Properties);
        change.commit();
    } catch (...) {
        loadCatalogue();
        throw;
    }
    loadCatalogue();
    ensureSpeedIndexes(tableName);
}

// Drops a column after checking that no index in the catalogue names it (FieldInIndex), with its
// counter trigger, catalogue row and properties.
void Database::deleteField(QString table, QString field)
{
    requireWritable();
    Connection& c = connection();
    QString tableName;
    try {
        SchemaChange change(c, cat("counters"));
        const TableDef* t = ownTableAsStored(table);
        const Field* f = t->field(field);
        if (!f)
            raise(err::ItemNotFound);
        for (const Index& x : t->Indexes)
            for (const IndexField& named : x.Fields)
                if (named.Name.compare(f->Name, Qt::CaseInsensitive) == 0)
                    raise(err::FieldInIndex);
        tableName = t->Name;
        const QString fieldName = f->Name;
        // The counter trigger names this column, so it goes first; IF EXISTS tolerates its
        // absence. The field's "__fo_counters" row is left in place.
        if (f->isCounter())
            c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1.%2").arg(m_alias, triggerName(QStringLiteral("ctr"), tableName, fieldName)),
                   LockContext::Schema);
        // SQLite drops no column that an index names: the speed indexes go, and those that do not
        // need the field come back.
        dropSpeedIndexes(tableName);
        c.exec(QStringLiteral("ALTER TABLE %1.%2 DROP COLUMN %3").arg(m_alias, quoteName(tableName), quoteName(fieldName)),
               LockContext::Schema);
        // The stored names from the definition are used, not the caller's spelling.
        c.exec(QStringLiteral("DELETE FROM %1 WHERE tbl = %2 AND name = %3; DELETE FROM %4 WHERE owner = %5")
                   .arg(cat("fields"), quoteText(tableName), quoteText(fieldName), cat("props"),
                        quoteText(PropertyOwner::ofField(tableName, fieldName).key())),
               LockContext::Schema);
        change.commit();
    } catch (...) {
        loadCatalogue();
        throw;
    }
    loadCatalogue();
    ensureSpeedIndexes(tableName);
}

namespace {

// The same definition of a field, whatever its place.
bool sameDefinition(const Field& a, const Field& b)
{
    // Compares everything the catalogue stores for a field except its position: name, type, size,
    // attributes, required, zero-length and default.
    return a.Name == b.Name && a.Type == b.Type && a.Size == b.Size && a.Attributes == b.Attributes
        && a.Required == b.Required && a.AllowZeroLength == b.AllowZeroLength && a.DefaultValue == b.DefaultValue;
}

} // namespace

// Changes one field's definition or position by building the table again. The old table is renamed
// aside, a new one is created from the stored definition and the rows are copied across by column
// name. The aside table is then dropped, and counters, indexes and relation triggers are
// recreated. Catalogue field rows are rewritten, while index rows and properties stay.
void Database::rebuildField(QString table, QString field, Field replacement, int position)
{
    requireWritable();
    const TableDef& read = tableDef(table);
    if (read.isAttached())
        raise(err::InvalidArgument);
    const int readAt = read.fieldIndex(field);
    if (readAt < 0)
        raise(err::ItemNotFound);
    // Only the definition may change, not the name beyond its case. The name stored in the file is
    // the one kept.
    if (replacement.Name.compare(read.Fields[size_t(readAt)].Name, Qt::CaseInsensitive) != 0)
        raise(err::InvalidArgument);
    const Field asRead = read.Fields[size_t(readAt)];
    const QString name = read.Name;
    const QString aside = QStringLiteral("__fo_rebuild_") + name;

    Connection& c = connection();
    c.requireWritable();
    // Same rules as SchemaChange, under the savepoint name "fo_rebuild": the empty UPDATE below
    // takes the write lock, and the catch block ends or rolls back the savepoint.
    const bool outermost = !c.inTransaction();
    c.clearCache();
    c.exec(QStringLiteral("SAVEPOINT fo_rebuild"), LockContext::Schema);
    try {
        // The table is made again from its definition in the file, read under the write lock:
        // another station may have added fields, indexes or counters since this one read it.
        c.exec(QStringLiteral("UPDATE %1 SET high = high WHERE rowid = -1").arg(cat("counters")), LockContext::Schema);
        // Inside the lock: if the field no longer matches what the caller read, whether it is gone
        // or another station changed it, ItemNotFound is raised instead of overwriting.
        loadCatalogue();
        const TableDef* stored = findTable(name);
        const int at = stored ? stored->fieldIndex(field) : -1;
        if (at < 0 || !sameDefinition(stored->Fields[size_t(at)], asRead))
            raise(err::ItemNotFound);
        const TableDef old = *stored;
        TableDef rebuilt = old;
        Field changed = replacement;
        changed.Name = old.Fields[size_t(at)].Name;
        rebuilt.Fields.erase(rebuilt.Fields.begin() + at);
        // A negative position keeps the field where it was. Any other position is clamped to the
        // count after removal: with 5 fields, position 10 gives min(10, 4) = 4, the last place.
        const int target = position < 0 ? at : std::min(position, int(rebuilt.Fields.size()));
        rebuilt.Fields.insert(rebuilt.Fields.begin() + target, changed);
        std::vector<Relation> touching;
        for (const Relation& r : relations())
            if (r.Table.compare(name, Qt::CaseInsensitive) == 0 || r.ForeignTable.compare(name, Qt::CaseInsensitive) == 0)
                touching.push_back(r);

        // Everything that names the table goes first, so the rename below meets no reference.
        for (const Relation& r : touching)
            dropRelationTriggers(r.Name);
        QString drops = QStringLiteral("DROP TRIGGER IF EXISTS %1.%2;").arg(m_alias, triggerName(QStringLiteral("ver"), name));
        for (const Field& f : old.Fields)
            if (f.isCounter())
                drops += QStringLiteral("DROP TRIGGER IF EXISTS %1.%2;").arg(m_alias, triggerName(QStringLiteral("ctr"), name, f.Name));
        for (const Index& x : old.Indexes)
            drops += QStringLiteral("DROP INDEX IF EXISTS %1.%2;")
                         .arg(m_alias, quoteName(QStringLiteral("__fo_ix_") + name + QLatin1Char('_') + x.Name));
        c.exec(drops, LockContext::Schema);
        // Any index not dropped above follows the table under its new name, and is then dropped
        // together with it.
        c.exec(QStringLiteral("ALTER TABLE %1.%2 RENAME TO %3").arg(m_alias, quoteName(name), quoteName(aside)), LockContext::Schema);
        createTableObjects(rebuilt);
        QStringList columns;
        for (const Field& f : rebuilt.Fields)
            columns << quoteName(f.Name);
        columns << QStringLiteral("\"__fo_ver\"");
        const QString list = columns.join(QStringLiteral(", "));
        // Columns are copied by name with their versions, so the new order and types apply to
        // existing rows. The new constraints check each copied row. Shrinking a text field from 50
        // to 10 fails here if any value is longer than 10, and the whole rebuild rolls back.
        c.exec(QStringLiteral("INSERT INTO %1.%2 (%3) SELECT %3 FROM %1.%4").arg(m_alias, quoteName(name), list, quoteName(aside)),
               LockContext::Schema);
        c.exec(QStringLiteral("DROP TABLE %1.%2").arg(m_alias, quoteName(aside)), LockContext::Schema);
        // Counter triggers are created only after the copy, so the copied rows do not fire them.
        // The seeding INSERT OR IGNORE keeps each high mark.
        for (const Field& f : rebuilt.Fields)
            if (f.isCounter())
                c.exec(counterTrigger(m_alias, name, f.Name), LockContext::Schema);
        // The indexes are made again from the copy of the catalogue read under the lock, with the
        // names createIndexObject gives them. Their "__fo_indexes" rows are not touched.
        for (const Index& x : old.Indexes) {
            QStringList cols;
            for (const IndexField& f : x.Fields)
                cols << quoteName(f.Name) + (f.Descending ? QStringLiteral(" DESC") : QString());
            c.exec(QStringLiteral("CREATE %1INDEX %2.%3 ON %4(%5)")
                       .arg(x.Unique || x.Primary ? QStringLiteral("UNIQUE ") : QString(), m_alias,
                            quoteName(QStringLiteral("__fo_ix_") + name + QLatin1Char('_') + x.Name), quoteName(name),
                            cols.join(QStringLiteral(", "))),
                   LockContext::Schema);
        }
        // Each relation as declared: one not enforced gets no trigger back.
        for (const Relation& r : touching)
            if (!(r.Attributes & dbRelationDontEnforce))
                createRelationTriggers(r);
        // The catalogue keeps the properties (by owner) and the indexes; only the fields change.
        c.exec(QStringLiteral("DELETE FROM %1 WHERE tbl = %2").arg(cat("fields"), quoteText(name)), LockContext::Schema);
        // The remaining fields are renumbered 0, 1, 2... in their new order, closing any gaps left
        // by dropped fields.
        int ord = 0;
        for (const Field& f : rebuilt.Fields) {
            Stmt s = c.prepare(QStringLiteral("INSERT INTO %1(tbl, name, ord, type, size, attributes, required, "
                                              "zerolength, defval) VALUES(?,?,?,?,?,?,?,?,?)")
                                   .arg(cat("fields")),
                               LockContext::Schema);
            s.bindText(1, name);
            s.bindText(2, f.Name);
            s.bindInt(3, ord++);
            s.bindInt(4, f.Type);
            s.bindInt(5, f.Type == dbText ? f.effectiveSize() : f.Size);
            s.bindInt(6, f.Attributes);
            s.bindInt(7, f.Required);
            s.bindInt(8, f.AllowZeroLength);
            s.bindText(9, f.DefaultValue);
            s.step();
        }
        c.exec(QStringLiteral("RELEASE fo_rebuild"), LockContext::Commit);
    } catch (...) {
        c.clearCache();
        // Begun by the savepoint, the transaction ends with it: a release would commit, and may
        // find the file locked and leave it open.
        try {
            // An outermost savepoint gets a full ROLLBACK; inside an outer transaction only this
            // work is undone and the savepoint removed. Errors here are swallowed so that the
            // first one is rethrown.
            c.exec(outermost ? QStringLiteral("ROLLBACK") : QStringLiteral("ROLLBACK TO fo_rebuild; RELEASE fo_rebuild"));
        } catch (...) {
        }
        loadCatalogue();
        throw;
    }
    loadCatalogue();
    // The table made again lost the speed indexes of the old one.
    ensureSpeedIndexes(name);
}

// Creates the SQL index and its catalogue row and properties. It has no savepoint of its own;
// appendTableDef and appendIndex call it inside theirs.
void Database::createIndexObject(const QString& table, const Index& index)
{
    Connection& c = connection();
    // An index with no fields raises 3281 before anything is written.
    if (index.Fields.empty())
        raise(3281);
    QStringList cols;
    for (const IndexField& f : index.Fields)
        cols << quoteName(f.Name) + (f.Descending ? QStringLiteral(" DESC") : QString());
    // Table "Clients" and index "PK" give the SQL index "__fo_ix_Clients_PK", the name deleteIndex
    // and rebuildField build again.
    const QString sqlName = QStringLiteral("__fo_ix_") + table + QLatin1Char('_') + index.Name;
    c.exec(QStringLiteral("CREATE %1INDEX %2.%3 ON %4(%5)")
               .arg(index.Unique || index.Primary ? QStringLiteral("UNIQUE ") : QString(), m_alias, quoteName(sqlName),
                    quoteName(table), cols.join(QStringLiteral(", "))),
           LockContext::Schema);
    Stmt s = c.prepare(QStringLiteral("INSERT INTO %1(tbl, name, sqlname, fields, isprimary, isunique, ignorenulls, "
                                      "required) VALUES(?,?,?,?,?,?,?,?)")
                           .arg(cat("indexes")),
                       LockContext::Schema);
    s.bindText(1, table);
    s.bindText(2, index.Name);
    s.bindText(3, sqlName);
    s.bindText(4, index.fieldsText());
    // A primary index is also stored as unique and required, matching the UNIQUE used for it
    // above.
    s.bindInt(5, index.Primary);
    s.bindInt(6, index.Unique || index.Primary);
    s.bindInt(7, index.IgnoreNulls);
    s.bindInt(8, index.Required || index.Primary);
    s.step();
    writeProperties(PropertyOwner::ofIndex(table, index.Name), index.Properties);
}

// Adds an index under a SchemaChange after checking, on the definition as stored: a unique name,
// fields that exist, and at most one primary index.
void Database::appendIndex(QString table, Index index)
{
    requireWritable();
    try {
        SchemaChange change(connection(), cat("counters"));
        const TableDef* t = ownTableAsStored(table);
        if (t->index(index.Name))
            raise(err::ObjectExists);
        for (const IndexField& f : index.Fields)
            if (!t->field(f.Name))
                raise(err::ItemNotFound);
        if (index.Primary)
            for (const Index& other : t->Indexes)
                if (other.Primary)
                    raise(err::PrimaryKeyExists);
        // Copied because createIndexObject writes properties. Writing a property of a table owner
        // reloads the catalogue, and t would then point into freed storage.
        const QString tableName = t->Name;
        createIndexObject(tableName, index);
        change.commit();
    } catch (...) {
        loadCatalogue();
        throw;
    }
    loadCatalogue();
}

void Database::deleteIndex(QString table, QString index)
{
    requireWritable();
    Connection& c = connection();
    try {
        SchemaChange change(c, cat("counters"));
        const TableDef* t = ownTableAsStored(table);
        const Index* x = t->index(index);
        if (!x)
            raise(err::ItemNotFound);
        const QString sqlName = QStringLiteral("__fo_ix_") + t->Name + QLatin1Char('_') + x->Name;
        // IF EXISTS lets the catalogue row and properties go even when the SQL index is already
        // missing.
        c.exec(QStringLiteral("DROP INDEX IF EXISTS %1.%2; DELETE FROM %3 WHERE tbl = %4 AND name = %5; "
                              "DELETE FROM %6 WHERE owner = %7")
                   .arg(m_alias, quoteName(sqlName), cat("indexes"), quoteText(t->Name), quoteText(x->Name), cat("props"),
                        quoteText(PropertyOwner::ofIndex(t->Name, x->Name).key())),
               LockContext::Schema);
        change.commit();
    } catch (...) {
        loadCatalogue();
        throw;
    }
    loadCatalogue();
}

// Reads every relation in the order added.
std::vector<Relation> Database::relations()
{
    std::vector<Relation> out;
    Stmt s = connection().prepare(QStringLiteral("SELECT name, tbl, ftbl, fields, attributes FROM %1 ORDER BY rowid").arg(cat("relations")));
    while (s.step()) {
        Relation r;
        r.Name = s.columnText(0);
        r.Table = s.columnText(1);
        r.ForeignTable = s.columnText(2);
        // The "fields" column holds "Name=ForeignName" pairs separated by ';'.
        // "Id=ClientId;Site=Site" gives two pairs. A pair's foreign part is everything after its
        // first '='.
        for (const QString& pair : s.columnText(3).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            r.Fields.push_back({pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1)});
        r.Attributes = int(s.columnInt(4));
        out.push_back(std::move(r));
    }
    return out;
}

// Stores a relation, refusing a name already used in any case, then creates its triggers unless it
// is marked not enforced. Both tables must exist, and every pair must name a field of each;
// otherwise ItemNotFound is raised.
void Database::appendRelation(const Relation& relation)
{
    requireWritable();
    for (const Relation& r : relations())
        if (r.Name.compare(relation.Name, Qt::CaseInsensitive) == 0)
            raise(err::ObjectExists);
    const TableDef& primary = tableDef(relation.Table);
    const TableDef& foreign = tableDef(relation.ForeignTable);
    QStringList pairs;
    for (const RelationField& f : relation.Fields) {
        if (!primary.field(f.Name) || !foreign.field(f.ForeignName))
            raise(err::ItemNotFound);
        pairs << f.Name + QLatin1Char('=') + f.ForeignName;
    }
    Stmt s = connection().prepare(QStringLiteral("INSERT INTO %1(name, tbl, ftbl, fields, attributes) VALUES(?,?,?,?,?)").arg(cat("relations")),
                                  LockContext::Schema);
    s.bindText(1, relation.Name);
    // The tables' names are stored as the catalogue spells them, not as the caller wrote them.
    s.bindText(2, primary.Name);
    s.bindText(3, foreign.Name);
    s.bindText(4, pairs.join(QLatin1Char(';')));
    s.bindInt(5, relation.Attributes);
    s.step();
    if (!(relation.Attributes & dbRelationDontEnforce))
        createRelationTriggers(relation);
}

// Enforces a relation with SQL triggers. Table is the parent and ForeignTable the child, and each
// pair joins a parent field to a child field. For relation "R" from "Clients".Id to
// "Orders".ClientId, inserting an order with ClientId 5 and no client with Id 5 aborts with
// "__fo_3201 Clients".
void Database::createRelationTriggers(const Relation& r)
{
    const QString p = quoteName(r.Table), f = quoteName(r.ForeignTable);
    QStringList matchNew, matchOld, setNew, changed, childNotNull;
    for (const RelationField& x : r.Fields) {
        matchNew << QStringLiteral("%1.%2 = new.%3").arg(p, quoteName(x.Name), quoteName(x.ForeignName));
        matchOld << QStringLiteral("%1.%2 = old.%3").arg(f, quoteName(x.ForeignName), quoteName(x.Name));
        setNew << QStringLiteral("%1 = new.%2").arg(quoteName(x.ForeignName), quoteName(x.Name));
        changed << QStringLiteral("new.%1 IS NOT old.%1").arg(quoteName(x.Name));
        // A child whose key fields include any NULL passes the check, since every key field has to
        // be non-NULL for the parent lookup to run.
        childNotNull << QStringLiteral("new.%1 IS NOT NULL").arg(quoteName(x.ForeignName));
    }
    const QString and_ = QStringLiteral(" AND ");
    // Single quotes are doubled because the names go inside the SQL string literal of RAISE.
    const QString tableText = QString(r.Table).replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString foreignText = QString(r.ForeignTable).replace(QLatin1Char('\''), QStringLiteral("''"));
    QString sql;
    // Builds two checks on the child, one for INSERT and one for UPDATE, named relINSERT and
    // relUPDATE.
    for (const char* when : {"INSERT", "UPDATE"})
        sql += QStringLiteral("CREATE TRIGGER %1.%2 BEFORE %3 ON %4 WHEN %5 AND NOT EXISTS (SELECT 1 FROM %6 WHERE %7) "
                              "BEGIN SELECT RAISE(ABORT, '__fo_3201 %8'); END;")
                   .arg(m_alias, triggerName(QStringLiteral("rel") + QLatin1String(when), r.Name), QLatin1String(when), f,
                        childNotNull.join(and_), p, matchNew.join(and_), tableText);
    // When cascading, children of the deleted parent row are deleted after it. Otherwise deleting
    // a parent that still has children aborts with "__fo_3200" and the child table's name.
    if (r.Attributes & dbRelationDeleteCascade)
        sql += QStringLiteral("CREATE TRIGGER %1.%2 AFTER DELETE ON %3 BEGIN DELETE FROM %4 WHERE %5; END;")
                   .arg(m_alias, triggerName(QStringLiteral("relDEL"), r.Name), p, f, matchOld.join(and_));
    else
        sql += QStringLiteral("CREATE TRIGGER %1.%2 BEFORE DELETE ON %3 WHEN EXISTS (SELECT 1 FROM %4 WHERE %5) "
                              "BEGIN SELECT RAISE(ABORT, '__fo_3200 %6'); END;")
                   .arg(m_alias, triggerName(QStringLiteral("relDEL"), r.Name), p, f, matchOld.join(and_), foreignText);
    // "IS NOT" also treats a change to or from NULL as a change. When cascading, the children's
    // key fields take the parent's new values; otherwise changing a key that children still use
    // aborts.
    if (r.Attributes & dbRelationUpdateCascade)
        sql += QStringLiteral("CREATE TRIGGER %1.%2 AFTER UPDATE ON %3 WHEN %4 BEGIN UPDATE %5 SET %6 WHERE %7; END;")
                   .arg(m_alias, triggerName(QStringLiteral("relUPD"), r.Name), p, changed.join(QStringLiteral(" OR ")), f,
                        setNew.join(QStringLiteral(", ")), matchOld.join(and_));
    else
        sql += QStringLiteral("CREATE TRIGGER %1.%2 BEFORE UPDATE ON %3 WHEN (%4) AND EXISTS (SELECT 1 FROM %5 WHERE %6) "
                              "BEGIN SELECT RAISE(ABORT, '__fo_3200 %7'); END;")
                   .arg(m_alias, triggerName(QStringLiteral("relUPD"), r.Name), p, changed.join(QStringLiteral(" OR ")), f,
                        matchOld.join(and_), foreignText);
    // The cascading delete sees the child through the update trigger's old values; SQLite's
    // recursive triggers stay off, so a cascade never re-enters.
    connection().clearCache();
    connection().exec(sql, LockContext::Schema);
}

// Drops all four trigger kinds that createRelationTriggers can make. IF EXISTS covers relations
// that were never enforced.
void Database::dropRelationTriggers(const QString& name)
{
    QString sql;
    for (const char* kind : {"relINSERT", "relUPDATE", "relDEL", "relUPD"})
        sql += QStringLiteral("DROP TRIGGER IF EXISTS %1.%2;").arg(m_alias, triggerName(QLatin1String(kind), name));
    connection().clearCache();
    connection().exec(sql, LockContext::Schema);
}

// An unknown name removes nothing and raises no error.
void Database::deleteRelation(QString name)
{
    requireWritable();
    dropRelationTriggers(name);
    connection().exec(QStringLiteral("DELETE FROM %1 WHERE name = %2").arg(cat("relations"), quoteText(name)), LockContext::Schema);
}

// Each property goes through appendProperty, so a name repeated in the list raises ObjectExists.
// Each property of a table owner also reloads the catalogue.
void Database::writeProperties(const PropertyOwner& owner, const std::vector<Property>& properties)
{
    for (const Property& p : properties)
        appendProperty(owner, p);
}

// The owner and name columns are NOCASE, so "T:CLIENTS" finds rows stored under "T:Clients". Ties
// in seq keep rowid order, as loadCatalogue does.
std::vector<Property> Database::properties(const PropertyOwner& owner)
{
    std::vector<Property> out;
    Stmt s = connection().prepare(QStringLiteral("SELECT name, type, value FROM %1 WHERE owner = ? ORDER BY seq, rowid").arg(cat("props")));
    s.bindText(1, owner.key());
    while (s.step()) {
        Property p;
        p.Name = s.columnText(0);
        p.Type = int(s.columnInt(1));
        p.Value = readColumn(s, 2, p.Type);
        out.push_back(std::move(p));
    }
    return out;
}

// The (owner, name) primary key allows at most one row, so a single step is enough.
std::optional<Property> Database::findProperty(const PropertyOwner& owner, const QString& name)
{
    Stmt s = connection().prepare(QStringLiteral("SELECT name, type, value FROM %1 WHERE owner = ? AND name = ?").arg(cat("props")));
    s.bindText(1, owner.key());
    s.bindText(2, name);
    if (!s.step())
        return std::nullopt;
    Property p;
    p.Name = s.columnText(0);
    p.Type = int(s.columnInt(1));
    p.Value = readColumn(s, 2, p.Type);
    return p;
}

// Same lookup as findProperty, but a missing property raises PropertyNotFound.
Property Database::property(const PropertyOwner& owner, const QString& name)
{
    auto p = findProperty(owner, name);
    if (!p)
        raise(err::PropertyNotFound);
    return *p;
}

// Converts the value to the property's type, as a field of that type would take it (text up to
// 255), then stores it after any existing property. seq is the row count of the whole table, so
// with 10 rows the new one gets 10. Deletions can repeat a seq; readers then fall back to rowid.
void Database::appendProperty(const PropertyOwner& owner, const Property& property)
{
    requireWritable();
    if (findProperty(owner, property.Name))
        raise(err::ObjectExists);
    Field asField(property.Name, property.Type, property.Type == dbText ? 255 : 0);
    Variant v = coerceToField(asField, property.Value);
    Stmt s = connection().prepare(
        QStringLiteral("INSERT INTO %1(owner, name, type, value, seq) VALUES(?,?,?,?, (SELECT count(*) FROM %1))").arg(cat("props")),
        LockContext::Schema);
    s.bindText(1, owner.key());
    s.bindText(2, property.Name);
    s.bindInt(3, property.Type);
    s.bindVariant(4, v);
    s.step();
    // Only an owner within a table is cached in m_tables. The reload happens only once a catalogue
    // has been read; m_loaded is cleared first so that a failing reload leaves it false.
    if (m_loaded && !owner.table.isEmpty())
        m_loaded = false, loadCatalogue();
}

void Database::setProperty(const PropertyOwner& owner, const QString& name, const vb::Variant& value)
{
    requireWritable();
    // Raises PropertyNotFound for an unknown name, and supplies the stored type the new value is
    // converted to.
    Property p = property(owner, name);
    Field asField(p.Name, p.Type, p.Type == dbText ? 255 : 0);
    Stmt s = connection().prepare(QStringLiteral("UPDATE %1 SET value = ? WHERE owner = ? AND name = ?").arg(cat("props")));
    s.bindVariant(1, coerceToField(asField, value));
    s.bindText(2, owner.key());
    s.bindText(3, name);
    s.step();
    // The reload runs whenever a table owns the property, whether or not the catalogue was read
    // before.
    if (!owner.table.isEmpty())
        loadCatalogue();
}

void Database::deleteProperty(const PropertyOwner& owner, const QString& name)
{
    requireWritable();
    // Called only for its PropertyNotFound on an unknown name.
    property(owner, name);
    Stmt s = connection().prepare(QStringLiteral("DELETE FROM %1 WHERE owner = ? AND name = ?").arg(cat("props")));
    s.bindText(1, owner.key());
    s.bindText(2, name);
    s.step();
    if (!owner.table.isEmpty())
        loadCatalogue();
}

// Runs SQLite's integrity check on this file's schema. An empty list means it reported no
// problems.
QStringList Database::checkIntegrity()
{
    QStringList problems;
    Stmt s = connection().prepare(QStringLiteral("PRAGMA %1.integrity_check").arg(m_alias));
    while (s.step()) {
        QString line = s.columnText(0);
        // A sound file returns the single row "ok"; any other row describes one problem.
        if (line != QLatin1String("ok"))
            problems << line;
    }
    return problems;
}

} // namespace fo::dao
