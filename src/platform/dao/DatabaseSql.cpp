// SQL of the original dialect on a database: translation, action statements, data definition
// and recordsets.
#include "Connection.h"
#include "DaoError.h"
#include "Database.h"
#include "DialectSchema.h"
#include "OpenLock.h"
#include "Recordset.h"
#include "SqlShape.h"
#include "Workspace.h"

#include "platform/dao/jet/JetSqlTranslator.h"

#include <QRegularExpression>

// Defined before sqlite3.h so that the column origin, table and database name functions used by
// selectInto are declared.
#define SQLITE_ENABLE_COLUMN_METADATA 1
#include <sqlite3.h>

namespace fo::dao {

// Defaulted here, where DialectSchema is a complete type, as destroying m_schema requires.
Database::~Database() = default;

namespace {

// A nonzero number other than 3075 whose catalogue text lacks the tested prefix is raised by
// number, with the offending token or else the whole SQL. Everything else is thrown with the
// translator's own number and message, falling back to SyntaxError and its text.
[[noreturn]] void raiseTranslation(const jet::JetSqlError& error, const QString& sql)
{
    if (error.number != 0 && error.number != 3075 && !errorText(error.number).startsWith(QLatin1String("Erreur du moteur")))
        raise(error.number, {error.token.isEmpty() ? sql : error.token});
    throw vb::RuntimeError(error.number ? error.number : err::SyntaxError,
                           error.message.isEmpty() ? errorText(err::SyntaxError, {sql}) : error.message,
                           QStringLiteral("DAO.Database"));
}

// A missing type code gives text, and text without a size gets 255. A primary key is always
// Required, and zero length is allowed only for text and memo.
Field fieldOf(const jet::ColumnDef& c)
{
    Field f(c.name, c.typeCode ? c.typeCode : dbText, c.size);
    if (f.Type == dbText && f.Size <= 0)
        f.Size = 255;
    if (c.autoIncrement)
        f.Attributes |= dbAutoIncrField;
    f.Required = c.notNull || c.primaryKey;
    f.AllowZeroLength = f.Type == dbText || f.Type == dbMemo;
    return f;
}

} // namespace

// Cached by SQL text. An entry serves only while m_generation is unchanged, so a catalogue change
// forces a new translation. The schema adapter is made on first need.
Database::Dialect Database::translate(const QString& jetSql, bool readOnly)
{
    auto it = m_dialectCache.constFind(jetSql);
    if (it != m_dialectCache.constEnd() && it->generation == m_generation)
        return *it;
    if (!m_schema)
        m_schema = std::make_unique<DialectSchema>(*this);
    jet::JetSqlError error;
    auto t = readOnly ? m_schema->translator().translateReadOnly(jetSql, &error) : m_schema->translator().translate(jetSql, &error);
    if (!t)
        raiseTranslation(error, jetSql);
    Dialect d;
    d.generation = m_generation;
    d.parameters = int(t->parameters.size());
    using K = jet::JetTranslation::Kind;
    d.action = t->kind == K::Insert || t->kind == K::Update || t->kind == K::Delete;
    // A computed column has no source field, is not "*" and carries a type. It is kept by
    // upper-case name so the recordset can type it.
    for (const jet::JetResultColumn& c : t->columns)
        if (c.field.isEmpty() && c.name != QLatin1String("*") && c.typeCode != 0)
            d.computedTypes.insert(c.name.toUpper(), c.typeCode);
    if (t->kind == jet::JetTranslation::Kind::Ddl) {
        d.sql.clear(); // run by Execute through the catalogue
    } else {
        // An attached table of the same name as its source is named with its file's schema:
        // left bare, SQLite would take the first open file that has a table of that name.
        auto attachedSameName = [this](const QString& name) {
            const TableDef* t = findTable(name);
            return t && t->isAttached()
                && (t->SourceTableName.isEmpty() || t->SourceTableName.compare(t->Name, Qt::CaseInsensitive) == 0);
        };
        // Names of this file's own tables, and of attached tables named like their source, are
        // qualified. Column lists come from the catalogue, and for the attached ones the attached
        // file's schema replaces m_alias.
        d.sql = qualifyTables(
            t->sql, m_alias,
            [this, attachedSameName](const QString& name) {
                return (findTable(name) != nullptr && !findTable(name)->isAttached()) || attachedSameName(name);
            },
            [this](const QString& name) {
                QStringList cols;
                for (const Field& f : tableDef(name).Fields)
                    cols << f.Name;
                return cols;
            },
            [this, attachedSameName](const QString& name) {
                return attachedSameName(name) ? sqlTable(name).schema : QString();
            });
    }
    // Clearing all at once bounds the cache: the call that finds 2001 entries empties it, then
    // stores one.
    if (m_dialectCache.size() > 2000)
        m_dialectCache.clear();
    m_dialectCache.insert(jetSql, d);
    return d;
}

QString Database::prepareDialect(const QString& jetSql)
{
    // An unbound parameter cannot be supplied here, so any parameter count raises TooFewParameters
    // with that count.
    const Dialect d = translate(jetSql, false);
    if (d.parameters > 0)
        raise(err::TooFewParameters, {QString::number(d.parameters)});
    return d.sql;
}

QString Database::translateCondition(const QString& criteria, const QString& table)
{
    // Wraps the criteria in a probe SELECT, translating with the schema only when the table
    // exists. It then keeps the text after the first " WHERE " (7 characters) in parentheses, so
    // the result can be joined into another WHERE clause.
    const QString name = table.isEmpty() ? QStringLiteral("__fo_rows") : table;
    const QString probe = QStringLiteral("SELECT * FROM [%1] WHERE %2").arg(name, criteria);
    jet::JetSqlError error;
    auto t = table.isEmpty() || !tableExists(table) ? jet::JetSqlTranslator::translateOnce(probe, nullptr, &error)
                                                    : jet::JetSqlTranslator::translateOnce(probe, m_schema ? m_schema.get() : (m_schema = std::make_unique<DialectSchema>(*this)).get(), &error);
    if (!t)
        raiseTranslation(error, criteria);
    const qsizetype at = t->sql.indexOf(QLatin1String(" WHERE "));
    if (at < 0)
        raise(err::SyntaxError, {criteria});
    return QLatin1Char('(') + t->sql.mid(at + 7) + QLatin1Char(')');
}

void Database::Execute(const QString& sql, int)
{
    if (m_readOnly)
        raise(err::NotUpdatable);
    connection().requireWritable();
    if (!m_schema)
        m_schema = std::make_unique<DialectSchema>(*this);
    jet::JetSqlError error;
    auto t = m_schema->translator().translate(sql, &error);
    if (!t)
        raiseTranslation(error, sql);
    // Reset before dispatch, so data definition and failed statements leave RecordsAffected at 0.
    m_recordsAffected = 0;
    if (t->kind == jet::JetTranslation::Kind::Select)
        raise(3065); // a select query cannot be executed
    // Data definition goes through the catalogue methods rather than SQL, so TableDefs, fields and
    // indexes stay in step with the file.
    if (t->kind == jet::JetTranslation::Kind::Ddl) {
        const jet::JetDdlCommand& c = t->ddl;
        using K = jet::JetDdlCommand::Kind;
        switch (c.kind) {
        case K::CreateTable: {
            TableDef def;
            def.Name = c.table;
            for (const jet::ColumnDef& col : c.columns) {
                def.Fields.push_back(fieldOf(col));
                // A primary key column gets an index named PrimaryKey, and a unique column one
                // named after itself. Both are unique, with one ascending field.
                if (col.primaryKey || col.unique) {
                    Index x;
                    x.Name = col.primaryKey ? QStringLiteral("PrimaryKey") : col.name;
                    x.Fields = {{col.name, false}};
                    x.Primary = col.primaryKey;
                    x.Unique = true;
                    def.Indexes.push_back(x);
                }
            }
            appendTableDef(def);
            break;
        }
        case K::CreateIndex: {
            Index x;
            x.Name = c.indexName;
            for (const auto& [field, descending] : c.indexFields)
                x.Fields.push_back({field, descending});
            x.Unique = c.unique;
            x.Primary = c.primary;
            x.Required = c.disallowNull;
            x.IgnoreNulls = c.ignoreNull;
            appendIndex(c.table, x);
            break;
        }
        case K::DropTable: deleteTableDef(c.table); break;
        case K::DropIndex: deleteIndex(c.table, c.indexName); break;
        case K::AddColumn:
            for (const jet::ColumnDef& col : c.columns)
                appendField(c.table, fieldOf(col));
            break;
        case K::DropColumn:
            for (const jet::ColumnDef& col : c.columns)
                deleteField(c.table, col.name);
            break;
        case K::None: break;
        }
        return;
    }
    // This overload has nothing to bind, so any parameter raises with the count missing.
    if (!t->parameters.empty())
        raise(err::TooFewParameters, {QString::number(t->parameters.size())});
    if (t->kind == jet::JetTranslation::Kind::SelectInto) {
        QHash<QString, int> computed;
        for (const jet::JetResultColumn& c : t->columns)
            if (c.field.isEmpty() && c.name != QLatin1String("*") && c.typeCode != 0)
                computed.insert(c.name.toUpper(), c.typeCode);
        selectInto(t->intoTable, t->selectSql, computed);
        return;
    }
    // Steps until done so every row of the action is applied, then reads the changed-row count.
    const QString translated = translate(sql, false).sql;
    Stmt s = connection().prepare(translated, LockContext::Write);
    connection().readDeferred();
    while (s.step()) {
    }
    m_recordsAffected = connection().changes();
}

// Only action statements are accepted; a SELECT raises InvalidArgument. Counts must match exactly:
// with 3 expected and 1 given, TooFewParameters reports 2, while one too many raises
// InvalidArgument. Values bind from position 1.
void Database::Execute(const QString& sql, const std::vector<vb::Variant>& parameters, int)
{
    if (!m_open)
        raise(3420);
    if (m_readOnly)
        raise(err::NotUpdatable);
    connection().requireWritable();
    const Dialect d = translate(sql, false);
    if (!d.action)
        raise(err::InvalidArgument);
    if (d.parameters > int(parameters.size()))
        raise(err::TooFewParameters, {QString::number(d.parameters - int(parameters.size()))});
    if (d.parameters < int(parameters.size()))
        raise(err::InvalidArgument);
    m_recordsAffected = 0;
    Stmt s = connection().prepareKept(d.sql, LockContext::Write);
    for (size_t i = 0; i < parameters.size(); ++i)
        s.bindVariant(int(i) + 1, parameters[i]);
    connection().readDeferred();
    while (s.step()) {
    }
    m_recordsAffected = connection().changes();
}

// Types come from the source column's catalogue field in whichever workspace database owns that
// schema and table. Failing that, they come from the translator's computed types, then from the
// first row's storage class. With no row, or a null or text value, the type is text of 255.
void Database::selectInto(const QString& table, const QString& selectSql, const QHash<QString, int>& computedTypes)
{
    if (tableExists(table))
        raise(err::TableExists, {table});
    const QString select = qualifyTables(selectSql, m_alias, [this](const QString& name) {
        return findTable(name) != nullptr && !findTable(name)->isAttached();
    });
    // The new table's fields take the types of the columns they come from, as the original's
    // make-table queries did; a computed column takes the kind of its first value.
    TableDef def;
    def.Name = table;
    {
        // Stepped once only to see the first row; its scope ends before the table is made.
        Stmt probe = connection().prepare(select);
        sqlite3_stmt* h = probe.handle();
        const bool hasRow = probe.step();
        for (int c = 0; c < sqlite3_column_count(h); ++c) {
            Field f(QString::fromUtf8(sqlite3_column_name(h, c)), 0);
            const char* origin = sqlite3_column_origin_name(h, c);
            const char* source = sqlite3_column_table_name(h, c);
            const char* schema = sqlite3_column_database_name(h, c);
            // An expression column has no origin, so all three names must be present for a
            // catalogue lookup.
            if (origin && source && schema) {
                for (const auto& db : m_workspace.Databases())
                    if (db->schema() == QString::fromUtf8(schema) && db->tableExists(QString::fromUtf8(source)))
                        if (const Field* src = db->tableDef(QString::fromUtf8(source)).field(QString::fromUtf8(origin))) {
                            f.Type = src->Type;
                            f.Size = src->Size;
                        }
            }
            if (f.Type == 0)
                f.Type = computedTypes.value(f.Name.toUpper(), 0);
            if (f.Type == 0) {
                switch (hasRow ? probe.columnStorage(c) : SQLITE_TEXT) {
                case SQLITE_INTEGER: f.Type = dbLong; break;
                case SQLITE_FLOAT: f.Type = dbDouble; break;
                case SQLITE_BLOB: f.Type = dbLongBinary; break;
                default: f.Type = dbText; f.Size = 255; break;
                }
            }
            // Every made field allows zero length and drops attributes, so no auto-increment is
            // carried over.
            f.AllowZeroLength = true;
            f.Attributes = 0;
            def.Fields.push_back(f);
        }
    }
    appendTableDef(def);
    QStringList cols;
    for (const Field& f : def.Fields)
        cols << quoteName(f.Name);
    // Fills the new table by inserting the same qualified SELECT into the listed columns.
    Stmt s = connection().prepare(QStringLiteral("INSERT INTO %1.%2 (%3) %4").arg(m_alias, quoteName(table), cols.join(QStringLiteral(", ")), select),
                                  LockContext::Write);
    connection().readDeferred();
    while (s.step()) {
    }
    m_recordsAffected = connection().changes();
}

namespace {
// A fast path first. A start in any ASCII letter other than S, P, T or W is a table name, e.g.
// "Orders" gives false. SELECT or PARAMETERS followed by a blank, '*' or '[' gives true. Anything
// else, such as "Sales", falls to the pattern, which here finds no match.
bool looksLikeSql(const QString& source)
{
    // Told at once by a plain ASCII start (a table's name, the usual keyword): the expression
    // is left for the rest.
    if (!source.isEmpty()) {
        const char16_t c = source.front().unicode();
        const bool asciiLetter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        if (asciiLetter && !QStringLiteral("SPTWsptw").contains(QChar(c)))
            return false;
        for (const QLatin1StringView keyword : {QLatin1StringView("SELECT"), QLatin1StringView("PARAMETERS")}) {
            if (source.size() > keyword.size() && source.startsWith(keyword, Qt::CaseInsensitive)) {
                const char16_t next = source.at(keyword.size()).unicode();
                if (next == u' ' || next == u'\t' || next == u'\r' || next == u'\n' || next == u'*' || next == u'[')
                    return true;
            }
        }
    }
    static const QRegularExpression sqlStart(QStringLiteral("^\\s*(SELECT|PARAMETERS|TRANSFORM|WITH)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    return sqlStart.match(source).hasMatch();
}
} // namespace

std::unique_ptr<Recordset> Database::OpenRecordset(QString source, int type, int options)
{
    if (!m_open)
        raise(3420);
    // For a table name, type 0 means dynaset for an attached table and table type otherwise. Table
    // type opens the table directly, and any other type queries the qualified name.
    if (!looksLikeSql(source)) {
        if (!tableExists(source))
            raise(3078, {source});
        const TableDef& table = tableDef(source);
        if (type == 0)
            type = table.isAttached() ? dbOpenDynaset : dbOpenTable;
        auto rs = std::make_unique<Recordset>(shared_from_this(), type, options);
        if (type == dbOpenTable)
            rs->openTable(table.Name);
        else
            rs->openQuery(QStringLiteral("SELECT * FROM %1").arg(sqlTable(table.Name).qualified()), table.Name);
        return rs;
    }
    if (type == 0)
        type = dbOpenDynaset;
    // Table type needs a table name, so SQL with it is invalid.
    if (type == dbOpenTable)
        raise(err::InvalidArgument);
    auto rs = std::make_unique<Recordset>(shared_from_this(), type, options);
    const Dialect d = translate(source, false);
    if (d.parameters > 0)
        raise(err::TooFewParameters, {QString::number(d.parameters)});
    rs->openQuery(d.sql, source, d.computedTypes);
    return rs;
}

std::unique_ptr<Recordset> Database::OpenRecordset(const QString& sql, const std::vector<vb::Variant>& parameters,
                                                   int type, int options)
{
    if (!m_open)
        raise(3420);
    if (type == 0)
        type = dbOpenDynaset;
    // Needs SQL that passes looksLikeSql; the same exact-count rule as the parameterized Execute
    // applies.
    if (type == dbOpenTable || !looksLikeSql(sql))
        raise(err::InvalidArgument);
    const Dialect d = translate(sql, false);
    if (d.parameters > int(parameters.size()))
        raise(err::TooFewParameters, {QString::number(d.parameters - int(parameters.size()))});
    if (d.parameters < int(parameters.size()))
        raise(err::InvalidArgument);
    auto rs = std::make_unique<Recordset>(shared_from_this(), type, options);
    rs->openQuery(d.sql, sql, d.computedTypes, parameters);
    return rs;
}

std::unique_ptr<Recordset> Database::OpenReadOnlyQuery(const QString& sql)
{
    // The read-only translation is cached under the same key as the ordinary one.
    const Dialect d = translate(sql, true);
    if (d.parameters > 0)
        raise(err::TooFewParameters, {QString::number(d.parameters)});
    // One statement only, and one that writes nothing, as SQLite itself judges it.
    if (!connection().isSingleReadOnly(d.sql))
        raise(err::SyntaxError, {sql});
    // Always a read-only snapshot, whatever the SQL.
    auto rs = std::make_unique<Recordset>(shared_from_this(), dbOpenSnapshot, dbReadOnly);
    rs->openQuery(d.sql, sql, d.computedTypes);
    return rs;
}

} // namespace fo::dao
