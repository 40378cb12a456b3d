// Translates the Jet SQL dialect: parsing, statements and DDL, the cache of translations.
#include "JetSqlTranslator.h"

#include "JetEmitter.h"
#include "JetParser.h"

namespace fo::jet {

namespace {

// The DDL command copies the parsed statement's fields. A statement kind with no case below leaves
// kind at its default.
JetDdlCommand ddlOf(const Statement& st)
{
    JetDdlCommand d;
    switch (st.kind) {
    case Statement::Kind::CreateTable: d.kind = JetDdlCommand::Kind::CreateTable; break;
    case Statement::Kind::CreateIndex: d.kind = JetDdlCommand::Kind::CreateIndex; break;
    case Statement::Kind::DropTable: d.kind = JetDdlCommand::Kind::DropTable; break;
    case Statement::Kind::DropIndex: d.kind = JetDdlCommand::Kind::DropIndex; break;
    case Statement::Kind::AlterAddColumn: d.kind = JetDdlCommand::Kind::AddColumn; break;
    case Statement::Kind::AlterDropColumn: d.kind = JetDdlCommand::Kind::DropColumn; break;
    default: break;
    }
    d.table = st.table;
    d.columns = st.columnDefs;
    d.indexName = st.indexName;
    d.indexFields = st.indexFields;
    d.unique = st.unique;
    d.primary = st.primary;
    d.disallowNull = st.disallowNull;
    d.ignoreNull = st.ignoreNull;
    // A PRIMARY KEY written on a column is the table's primary index on that column.
    if (d.kind == JetDdlCommand::Kind::CreateTable && d.indexFields.empty()) {
        for (const ColumnDef& c : d.columns) {
            if (c.primaryKey) {
                d.indexFields.emplace_back(c.name, false);
                d.primary = true;
                d.indexName = QStringLiteral("PrimaryKey");
            }
        }
    }
    return d;
}

void collectTables(const TableRef& ref, std::vector<const TableRef*>& out, std::vector<const Expr*>& conditions, bool& outer)
{
    // The join tree is flattened left to right into plain table references. Each join's ON
    // condition is pushed after its children, so inner conditions come first. One join other than
    // INNER marks the whole source as outer.
    if (ref.kind == TableRef::Kind::Join) {
        if (ref.joinType != u"INNER")
            outer = true;
        collectTables(*ref.left, out, conditions, outer);
        collectTables(*ref.right, out, conditions, outer);
        conditions.push_back(ref.on.get());
    } else {
        out.push_back(&ref);
    }
}

std::shared_ptr<JetTranslation> emitStatement(const Statement& st, const JetSchema* schema)
{
    auto t = std::make_shared<JetTranslation>();
    JetEmitter em(schema, st.parameters);
    switch (st.kind) {
    case Statement::Kind::Select: {
        QString into;
        // selectStmt reports a SELECT ... INTO target through into. selectSql is kept only for
        // SelectInto, where it holds the bare SELECT, while sql holds the CREATE TABLE ... AS
        // form.
        t->selectSql = em.selectStmt(*st.select, &into);
        if (into.isEmpty()) {
            t->kind = JetTranslation::Kind::Select;
            t->sql = t->selectSql;
            t->selectSql.clear();
        } else {
            t->kind = JetTranslation::Kind::SelectInto;
            t->intoTable = into;
            t->sql = QStringLiteral("CREATE TABLE %1 AS %2").arg(quoteIdent(into), t->selectSql);
        }
        break;
    }
    case Statement::Kind::Insert: {
        t->kind = JetTranslation::Kind::Insert;
        // The target table is bound in its own frame only to look up column types. It is popped
        // before the values or the SELECT are emitted.
        em.pushFrame();
        TableRef target;
        target.name = st.table;
        em.bindRef(target);
        QStringList cols;
        std::vector<bool> yesNo;
        for (const QString& c : st.columns) {
            cols << quoteIdent(c);
            // Each listed column is flagged when it is Yes/No, so the value placed in that
            // position can be converted to the database's -1/0 form.
            yesNo.push_back(em.columnType(QString(), c) == jettype::kBoolean);
        }
        QString sql = QStringLiteral("INSERT INTO ") + quoteIdent(st.table);
        if (!cols.isEmpty())
            sql += QStringLiteral(" (%1)").arg(cols.join(QStringLiteral(", ")));
        em.popFrame();
        if (st.select) {
            // For INSERT ... SELECT, the flags are handed to the emitter for the duration of one
            // selectStmt call and cleared afterwards.
            em.m_yesNoTargets = yesNo;
            sql += u' ' + em.selectStmt(*st.select);
            em.m_yesNoTargets.clear();
        } else {
            em.pushFrame();
            QStringList values;
            // Only the first row of the parsed values is emitted. A value at a position beyond the
            // column list gets no Yes/No conversion.
            for (const ExprPtr& v : st.values.front()) {
                const bool toYesNo = size_t(values.size()) < yesNo.size() && yesNo[size_t(values.size())];
                values << (toYesNo ? JetEmitter::yesNoValue(em.value(*v)) : em.value(*v));
            }
            em.popFrame();
            sql += QStringLiteral(" VALUES (%1)").arg(values.join(QStringLiteral(", ")));
        }
        t->sql = sql;
        break;
    }
    case Statement::Kind::Update: {
        t->kind = JetTranslation::Kind::Update;
        std::vector<const TableRef*> tables;
        std::vector<const Expr*> conditions;
        bool outer = false;
        collectTables(*st.updateSource, tables, conditions, outer);
        em.pushFrame();
        em.bindRef(*st.updateSource);
        const TableRef* target = tables.front();
        // Every source of an UPDATE has to be a stored table. Any subquery among them is rejected.
        for (const TableRef* tr : tables)
            if (tr->kind != TableRef::Kind::Table)
                em.fail(jeterr::SyntaxError, QStringLiteral("Erreur de syntaxe : mise à jour d'une sous-requête."), QStringLiteral("UPDATE"), tr->position);
        if (tables.size() > 1) {
            if (outer)
                em.fail(jeterr::SyntaxError,
                    QStringLiteral("Erreur de syntaxe : UPDATE avec une jointure externe n'est pas pris en charge (position %1).").arg(st.updateSource->position + 1),
                    st.updateSource->joinType, st.updateSource->position);
            // The table written is the one the SET fields name.
            QString qualifier = st.assignments.front().first->qualifier.toUpper();
            for (const auto& a : st.assignments)
                if (a.first->qualifier.toUpper() != qualifier || qualifier.isEmpty())
                    em.fail(jeterr::SyntaxError,
                        QStringLiteral("Erreur de syntaxe : les champs modifiés d'une jointure doivent tous être qualifiés par la même table (« %1 »).").arg(a.first->text),
                        a.first->text, a.first->position);
            for (const TableRef* tr : tables)
                if ((tr->alias.isEmpty() ? tr->name : tr->alias).toUpper() == qualifier)
                    target = tr;
        }
        QStringList sets;
        for (const auto& a : st.assignments) {
            QString v = em.value(*a.second);
            // Unqualified fields are looked up on the target, by its alias when it has one, so
            // Yes/No targets get their -1/0 conversion.
            const QString& q = a.first->qualifier.isEmpty() ? (target->alias.isEmpty() ? target->name : target->alias) : a.first->qualifier;
            if (em.columnType(q, a.first->text) == jettype::kBoolean)
                v = JetEmitter::yesNoValue(v);
            sets << quoteIdent(a.first->text) + QStringLiteral(" = ") + v;
        }
        // The version bumped by the statement itself: left to the table's trigger, each row would
        // be written twice.
        if (tables.size() == 1 && schema && schema->hasRowVersion(target->name))
            sets << QStringLiteral("\"__fo_ver\" = \"__fo_ver\" + 1");
        // A joined update is written as UPDATE target SET ... FROM the other tables, with the
        // join's ON conditions and the statement's WHERE joined by AND. For example, A INNER JOIN
        // B ... SET B.x = 1 writes B, with A in the FROM list.
        QString sql = QStringLiteral("UPDATE ") + quoteIdent(target->name)
            + (target->alias.isEmpty() ? QString() : QStringLiteral(" AS ") + quoteIdent(target->alias))
            + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
        QStringList where;
        if (tables.size() > 1) {
            QStringList others;
            for (const TableRef* tr : tables)
                if (tr != target)
                    others << quoteIdent(tr->name) + (tr->alias.isEmpty() ? QString() : QStringLiteral(" AS ") + quoteIdent(tr->alias));
            sql += QStringLiteral(" FROM ") + others.join(QStringLiteral(", "));
            for (const Expr* c : conditions)
                where << em.condition(*c);
        }
        if (st.where)
            where << em.condition(*st.where);
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        em.popFrame();
        t->sql = sql;
        break;
    }
    case Statement::Kind::Delete: {
        t->kind = JetTranslation::Kind::Delete;
        em.pushFrame();
        em.bind(st.deleteFrom);
        // A lone stored table is deleted from directly. Anything else, whether joins, several
        // tables or a subquery, deletes the target's rowids chosen by a subselect over the whole
        // FROM list.
        const TableRef* only = st.deleteFrom.size() == 1 && st.deleteFrom.front()->kind == TableRef::Kind::Table
            ? st.deleteFrom.front().get() : nullptr;
        if (only) {
            QString sql = QStringLiteral("DELETE FROM ") + quoteIdent(only->name)
                + (only->alias.isEmpty() ? QString() : QStringLiteral(" AS ") + quoteIdent(only->alias));
            if (st.where)
                sql += QStringLiteral(" WHERE ") + em.condition(*st.where);
            t->sql = sql;
        } else {
            if (st.deleteQualifier.isEmpty())
                em.fail(jeterr::SyntaxError,
                    QStringLiteral("Erreur de syntaxe : précisez la table à supprimer (DELETE table.* FROM ...)."),
                    QStringLiteral("DELETE"), 0);
            // The qualifier from DELETE q.* can be an alias. It is resolved to the stored table
            // name, while the subselect still selects q.rowid under the alias.
            QString table = em.tableOfQualifier(st.deleteQualifier);
            if (table.isEmpty())
                em.fail(jeterr::NoSuchTable,
                    QStringLiteral("Table « %1 » absente de la clause FROM.").arg(st.deleteQualifier), st.deleteQualifier, 0);
            QString sql = QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT %2.rowid FROM %3")
                              .arg(quoteIdent(table), quoteIdent(st.deleteQualifier), em.tableList(st.deleteFrom));
            if (st.where)
                sql += QStringLiteral(" WHERE ") + em.condition(*st.where);
            t->sql = sql + u')';
        }
        em.popFrame();
        break;
    }
    default:
        t->kind = JetTranslation::Kind::Ddl;
        t->ddl = ddlOf(st);
        break;
    }
    // Every kind collects its parameters and result columns from the same emitter, DDL included.
    t->parameters = em.parameters();
    t->columns = em.resultColumns();
    return t;
}

} // namespace

std::shared_ptr<const JetTranslation> JetSqlTranslator::translateOnce(const QString& jetSql, const JetSchema* schema, JetSqlError* error)
{
    Statement st;
    JetSqlError err;
    std::shared_ptr<const JetTranslation> result;
    // If parsing fails, no emit is attempted and the parser's error is returned with a null
    // translation. The error is written even on success, where it holds the default value.
    if (JetParser::parse(jetSql, st, err)) {
        try {
            result = emitStatement(st, schema);
        } catch (const EmitFailure& f) {
            err = f.error;
        }
    }
    if (error)
        *error = err;
    return result;
}

std::shared_ptr<const JetTranslation> JetSqlTranslator::translateConditionOnce(
    const QString& criteria, const QString& table, const JetSchema* schema, JetSqlError* error)
{
    ExprPtr expr;
    JetSqlError err;
    std::shared_ptr<JetTranslation> result;
    if (JetParser::parseCondition(criteria, expr, err)) {
        try {
            JetEmitter em(schema, {});
            em.pushFrame();
            // An empty table name binds no table, so only qualified fields or expressions without
            // fields can resolve.
            if (!table.isEmpty()) {
                TableRef ref;
                ref.name = table;
                em.bindRef(ref);
            }
            result = std::make_shared<JetTranslation>();
            result->sql = em.condition(*expr);
            result->parameters = em.parameters();
        } catch (const EmitFailure& f) {
            err = f.error;
            // On an emit failure the partly built translation is dropped, so the caller gets null
            // together with the error.
            result.reset();
        }
    }
    if (error)
        *error = err;
    return result;
}

std::shared_ptr<const JetTranslation> JetSqlTranslator::translateCondition(
    const QString& criteria, const QString& table, JetSqlError* error)
{
    // Cached beside the statements under a key no statement can have.
    const QString key = QStringLiteral("\x01") + table + u'\x01' + criteria;
    // Without a schema the generation is always 0, so cached entries never expire. With a schema,
    // an entry made under another generation is translated again.
    const quint64 generation = m_schema ? m_schema->generation() : 0;
    auto it = m_cache.find(key);
    if (it != m_cache.end() && it->generation == generation) {
        if (error)
            *error = it->error;
        return it->translation;
    }
    CacheEntry entry;
    entry.generation = generation;
    // Failures are cached too: the entry holds a null translation and the error, and a repeated
    // call returns both without parsing again.
    entry.translation = translateConditionOnce(criteria, table, m_schema, &entry.error);
    if (error)
        *error = entry.error;
    // At 4096 entries the whole cache is emptied, not trimmed, before the new entry is inserted.
    if (m_cache.size() >= 4096)
        m_cache.clear();
    m_cache.insert(key, entry);
    return entry.translation;
}

std::shared_ptr<const JetTranslation> JetSqlTranslator::translate(const QString& jetSql, JetSqlError* error)
{
    const quint64 generation = m_schema ? m_schema->generation() : 0;
    // The statement text itself is the key, so texts that differ only in spacing or case are
    // cached as separate entries.
    auto it = m_cache.find(jetSql);
    if (it != m_cache.end() && it->generation == generation) {
        if (error)
            *error = it->error;
        return it->translation;
    }
    CacheEntry entry;
    entry.generation = generation;
    entry.translation = translateOnce(jetSql, m_schema, &entry.error);
    if (error)
        *error = entry.error;
    if (m_cache.size() >= 4096)
        m_cache.clear();
    m_cache.insert(jetSql, entry);
    return entry.translation;
}

std::shared_ptr<const JetTranslation> JetSqlTranslator::translateReadOnly(const QString& jetSql, JetSqlError* error)
{
    JetSqlError err;
    // The translation is taken through the shared cache. A statement that is not read-only stays
    // cached as valid for translate, and is refused only on this path.
    auto t = translate(jetSql, &err);
    if (t && !t->isReadOnly()) {
        err = JetSqlError { jeterr::NotReadOnly,
            QStringLiteral("Seules les requêtes de type SELECT sont acceptées."), QString(), 0 };
        t.reset();
    }
    if (error)
        *error = err;
    return t;
}

} // namespace fo::jet
