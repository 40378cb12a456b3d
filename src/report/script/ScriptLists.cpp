// The script's variables with their levels and globals, the system variables of a copy, the
// data lists (current list, tables, SQL, related lists, lists completed by the host) and the
// field look-up the print engine uses.
#include "report/script/ScriptInterpreter.h"

#include "app/company/CompanySession.h"
#include "lists/SqlText.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"
#include "platform/vb/Strings.h"
#include "report/script/JoinedSelect.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportHost.h"

namespace fo::report {

namespace {

// Variables are matched on a trimmed, upper-cased key, so " page " and "Page" both find the same
// variable "PAGE". A blank name gives an empty key, which every caller treats as "no variable".
QString keyOf(const QString& name) { return vb::UCase(name.trimmed()); }

// The words are given in upper case and compared whole against the upper-cased text, so "liste"
// matches "LISTE" but "listes" does not.
bool isUpperWord(const QString& text, std::initializer_list<const char*> words)
{
    const QString u = vb::UCase(text);
    for (const char* w : words)
        if (u == QString::fromUtf8(w))
            return true;
    return false;
}

// Any identifier put into generated SQL goes through JetQuote::name. A name it cannot quote raises
// script error 3125 carrying that name, instead of being pasted into the statement.
QString sqlName(const QString& name)
{
    const std::optional<QString> quoted = jet::JetQuote::name(name);
    if (!quoted)
        throw ScriptError { 3125, QStringLiteral("Nom incorrect : \"%1\".").arg(name) };
    return *quoted;
}

// A recordset holding an AddNew buffer counts as having no row. seekLinkedRecord and readKey leave
// a blank AddNew behind when nothing matches, so field reads then give the "no row" defaults and
// not the buffer's contents.
bool hasRow(const dao::Recordset& rs) { return !rs.BOF() && !rs.isEOF() && rs.EditMode() != dao::dbEditAdd; }

QString sourceTableOf(const dao::Recordset& rs, const dao::Field& f)
{
    // A field's own SourceTable wins. Otherwise the recordset's name is used, but only for a
    // table-type recordset. Computed query columns therefore get an empty source, and the relation
    // and key look-ups skip them.
    return f.SourceTable.isEmpty() ? (rs.Type() == dao::dbOpenTable ? rs.Name() : QString()) : f.SourceTable;
}
QString sourceFieldOf(const dao::Field& f) { return f.SourceField.isEmpty() ? f.Name : f.SourceField; }

// A Null read as the shared field reader does: 0 for numbers, the empty text otherwise.
vb::Variant nullAsDefault(int type)
{
    // Boolean counts as numeric here, so a Null Boolean reads as Integer 0. Dates, text, memo and
    // any other type read as the empty text.
    switch (type) {
    case dao::dbBoolean:
    case dao::dbByte:
    case dao::dbInteger:
    case dao::dbLong:
    case dao::dbCurrency:
    case dao::dbSingle:
    case dao::dbDouble:
        return vb::Variant(int16_t(0));
    default:
        return vb::Variant(QString());
    }
}

// The concrete ListPositions built by saveListPositions and read back by restoreListPositions
// through a dynamic_cast. Each entry holds a weak_ptr, so a recordset closed between save and
// restore is skipped rather than kept alive.
class SavedPositions : public ListPositions {
public:
    struct Entry {
        std::weak_ptr<dao::Recordset> rs;
        QByteArray bookmark;
        // atEnd and atStart are only consulted when bookmark is empty, that is, when the recordset
        // had no current row at save time.
        bool atEnd = false;
        bool atStart = false;
    };
    std::vector<Entry> entries;
};

} // namespace

// ---- variables ----

ScriptInterpreter::Variable* ScriptInterpreter::findLocal(const QString& key)
{
    // Only locals from the innermost level mark onward are visible; locals of enclosing levels sit
    // below the mark. For example, with marks {0, 3} and five locals, only indices 3 and 4 are
    // searched.
    const int mark = m_levelMarks.empty() ? 0 : m_levelMarks.back();
    for (size_t i = size_t(mark); i < m_locals.size(); ++i)
        if (m_locals[i].key == key)
            return &m_locals[i];
    return nullptr;
}

ScriptInterpreter::Variable* ScriptInterpreter::findGlobal(const QString& key)
{
    // Keys are unique among globals because DefineVariable reuses an existing global, so the first
    // match is the only one.
    for (Variable& v : m_globals)
        if (v.key == key)
            return &v;
    return nullptr;
}

// A local of the current level shadows a global of the same key.
ScriptInterpreter::Variable* ScriptInterpreter::findVariable(const QString& name)
{
    const QString key = keyOf(name);
    if (key.isEmpty())
        return nullptr;
    if (Variable* v = findLocal(key))
        return v;
    return findGlobal(key);
}

bool ScriptInterpreter::GetVariableValue(const QString& name, ScriptValue& value)
{
    Variable* v = findVariable(name);
    if (!v)
        return false;
    // Copying the ScriptValue shares its list pointer, so the caller's copy and the variable refer
    // to the same ScriptList and recordset.
    value = v->value;
    return true;
}

void ScriptInterpreter::SetVariable(const QString& name, const ScriptValue& value, std::optional<bool> linked)
{
    const QString key = keyOf(name);
    if (key.isEmpty())
        return;
    // Look-up order is local of the current level, then global. A name found in neither becomes a
    // new local of the current level; globals are only created by DefineVariable.
    Variable* v = findLocal(key);
    if (!v)
        v = findGlobal(key);
    if (!v) {
        // A value that cannot be kept must not be lost silently.
        if (int(m_locals.size()) >= VariableCapacity)
            throw ScriptError { 4001, QStringLiteral("Trop de variables : \"%1\" ne peut être créée.").arg(name.trimmed()) };
        m_locals.push_back({ name.trimmed(), key, {}, false });
        v = &m_locals.back();
    }
    v->value = value;
    // When linked is not given, the variable keeps its previous linked flag.
    if (linked)
        v->linked = *linked;
    // Assigning a list tells the engine to release any aggregate lists it keeps under this name.
    if (value.isList() && m_engine)
        m_engine->ReleaseAggregateLists(name.trimmed());
}

void ScriptInterpreter::DefineVariable(const QString& name, std::optional<ScriptValue> value)
{
    const QString key = keyOf(name);
    if (key.isEmpty())
        return;
    // Redefining an existing global keeps its current value unless a new one is given.
    if (Variable* g = findGlobal(key)) {
        if (value)
            g->value = *value;
        return;
    }
    // The limit is checked before a local is moved as well, so promoting an existing local can
    // also fail with 4001.
    if (int(m_globals.size()) >= VariableCapacity)
        throw ScriptError { 4001, QStringLiteral("Trop de variables : \"%1\" ne peut être créée.").arg(name.trimmed()) };
    if (Variable* l = findLocal(key)) {
        // The local is copied before it is erased, because erasing invalidates the pointer l. Its
        // linked flag travels with it.
        Variable moved = *l;
        if (value)
            moved.value = *value;
        m_locals.erase(m_locals.begin() + (l - m_locals.data()));
        m_globals.push_back(std::move(moved));
        return;
    }
    // A new global without a value starts as Integer 0.
    m_globals.push_back({ name.trimmed(), key, value ? *value : ScriptValue { vb::Variant(int16_t(0)), nullptr }, false });
}

void ScriptInterpreter::RemoveGlobalVariable(const QString& name)
{
    const QString key = keyOf(name);
    for (size_t i = 0; i < m_globals.size(); ++i)
        if (m_globals[i].key == key) {
            // The list is closed here whether or not the variable is linked. An unknown name is
            // ignored.
            closeList(m_globals[i]);
            m_globals.erase(m_globals.begin() + qsizetype(i));
            return;
        }
}

void ScriptInterpreter::closeList(Variable& v)
{
    // Only list values are touched. The engine's aggregates for the name are released, then this
    // variable's reference to the ScriptList is dropped.
    if (!v.value.isList())
        return;
    if (m_engine)
        m_engine->ReleaseAggregateLists(v.name);
    v.value.list.reset();
}

void ScriptInterpreter::ResetGlobalVariables()
{
    // Linked lists skip closeList, so the engine's aggregates under their names are not released
    // here. Every global is then dropped.
    for (Variable& v : m_globals)
        if (!v.linked)
            closeList(v);
    m_globals.clear();
}

void ScriptInterpreter::closeLevelLocals()
{
    // This closes the non-linked lists of the innermost level and truncates the locals back to its
    // mark. The mark itself stays in m_levelMarks.
    const int mark = m_levelMarks.empty() ? 0 : m_levelMarks.back();
    for (size_t i = size_t(mark); i < m_locals.size(); ++i)
        if (!m_locals[i].linked)
            closeList(m_locals[i]);
    if (int(m_locals.size()) > mark)
        m_locals.resize(size_t(mark));
}

int ScriptInterpreter::EnumGlobalVariable(int index, QString& name, ScriptValue& value) const
{
    // The index is returned unchanged while it is in range and -1 past the end, so a caller counts
    // 0, 1, 2… until it gets -1.
    if (index < 0 || index >= int(m_globals.size()))
        return -1;
    name = m_globals[size_t(index)].name;
    value = m_globals[size_t(index)].value;
    return index;
}

int ScriptInterpreter::EnumLocalVariable(int index, QString& name, ScriptValue& value) const
{
    const int mark = m_levelMarks.empty() ? 0 : m_levelMarks.back();
    // A start below the mark is raised to it, and the returned index tells the caller where it
    // really is. For example, with marks {0, 4} and six locals: Enum(0) returns 4, Enum(5) returns
    // 5, Enum(6) returns -1.
    if (index < mark)
        index = mark;
    if (index >= int(m_locals.size()))
        return -1;
    name = m_locals[size_t(index)].name;
    value = m_locals[size_t(index)].value;
    return index;
}

void ScriptInterpreter::DefineSystemVariables(const EditionRequest& request)
{
    // Any previous DefSte global is removed first, so its list is closed before the table is
    // reopened for this copy.
    RemoveGlobalVariable(QStringLiteral("DefSte"));
    std::shared_ptr<dao::Database> db = database();
    if (db && db->tableExists(QStringLiteral("DefSte"))) {
        auto list = std::make_shared<ScriptList>();
        list->rs = std::shared_ptr<dao::Recordset>(db->OpenRecordset(QStringLiteral("DefSte"), dao::dbOpenDynaset));
        DefineVariable(QStringLiteral("DefSte"), ScriptValue { {}, list });
    }
    const vb::Date now = vb::Now();
    // DefineVariable overwrites existing globals, so calling this again for each copy refreshes
    // every value. "Page" starts at 0 and is replaced by the engine's live page number while
    // printing.
    auto define = [&](const char* name, const vb::Variant& v) { DefineVariable(QString::fromUtf8(name), ScriptValue { v, nullptr }); };
    define("Titre Edition", vb::Variant(request.Titre));
    define("Page", vb::Variant(int16_t(0)));
    define("Classement", vb::Variant(QString()));
    define("Filtre", vb::Variant(QString()));
    // Date and time are formatted once, from the same Now() reading, when the variables are
    // defined.
    define("Date Edition", vb::Variant(vb::Format(vb::Variant(now), QStringLiteral("dd/mm/yy"))));
    define("Heure Edition", vb::Variant(vb::Format(vb::Variant(now), QStringLiteral("hh:nn"))));
    define("Nombre exemplaires", vb::Variant(int16_t(request.NbrExempl)));
    // Without an engine the current copy is reported as 1.
    define("Exemplaire courant", vb::Variant(int16_t(m_engine ? m_engine->copyNumber() : 1)));
    define("Cours Euro/Franc", vb::Variant(request.CoursEuro));
}

void ScriptInterpreter::SetCurrentTable(const QString& table)
{
    // The key list is cleared first. An empty or unknown table therefore leaves m_currentKey
    // empty, and seekLinkedRecord then adds a blank row instead of seeking.
    m_currentTable = table.trimmed();
    m_currentKey.clear();
    std::shared_ptr<dao::Database> db = database();
    if (m_currentTable.isEmpty() || !db || !db->tableExists(m_currentTable))
        return;
    // The fields of the primary index are collected in index order; seekLinkedRecord passes their
    // values to Seek in that same order.
    for (const dao::Index& index : db->tableDef(m_currentTable).Indexes)
        if (index.Primary)
            for (const dao::IndexField& f : index.Fields)
                m_currentKey << f.Name;
}

std::shared_ptr<dao::Database> ScriptInterpreter::database()
{
    // An explicitly set database takes precedence over the company session's. The result can be
    // null, and callers check for that.
    if (m_database)
        return m_database;
    return app::companySession().companyDatabase();
}

ScriptValue ScriptInterpreter::resolveIdentifier(const QString& name)
{
    ScriptValue v;
    // Resolution order: variable, then the engine's element value, then "list.field". When an
    // engine exists its answer is returned whatever it is, so the dotted look-up only runs without
    // an engine.
    if (GetVariableValue(name, v)) {
        // While printing, PAGE reads the engine's current page number as a Long, not the stored
        // value.
        if (keyOf(name) == QLatin1String("PAGE") && m_engine && m_engine->printing())
            return { vb::Variant(int32_t(m_engine->pageNumber())), nullptr };
        return v;
    }
    if (m_engine)
        return { m_engine->ResolveElementValue(name), nullptr };
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // The dot must have at least one character before it; a name starting with '.' is not split.
    if (dot > 0) {
        bool ok = false;
        const vb::Variant field = GetListFieldValue(name.left(dot), name.mid(dot + 1), &ok);
        if (ok)
            return { field, nullptr };
    }
    return {};
}

// ---- opening lists ----

void ScriptInterpreter::openList(const QString& name, const std::vector<Token>& operands)
{
    // Operand layout: optional LISTE, then the source operands, then optional CLASSEE [PAR]
    // followed by order words. For example [LISTE, "Clients, CLASSEE, PAR, Nom, Ville] gives i =
    // 1, end = 2 and order "Nom,Ville". Keywords only match tokens that were not computed.
    size_t i = 0;
    auto word = [&](size_t at, std::initializer_list<const char*> words) {
        return at < operands.size() && !operands[at].computed && isUpperWord(operands[at].text, words);
    };
    if (word(0, { "LISTE" }))
        i = 1;
    // "CLASSEE PAR x" or "PAR x": the order or the index.
    size_t end = operands.size();
    QString order;
    for (size_t k = i; k < operands.size(); ++k)
        if (word(k, { "CLASSEE", "CLASSÉE", "PAR" })) {
            end = k;
            size_t o = k + 1;
            if (word(o, { "PAR" }))
                ++o;
            QStringList parts;
            for (; o < operands.size(); ++o)
                parts << (operands[o].computed ? operands[o].value.value.toString()
                                               : (operands[o].text.startsWith(QLatin1Char('"')) ? operands[o].text.mid(1) : operands[o].text));
            order = parts.join(QLatin1Char(','));
            break;
        }
    std::shared_ptr<ScriptList> list;
    bool linked = false;
    // The current list ignores the operand count. It becomes a linked variable, so moves go
    // through the provider when there is one.
    if (word(i, { "COURANTE" })) {
        list = openCurrentList(name, order);
        linked = true;
    } else if (end - i == 1) {
        const Token& t = operands[i];
        QString source;
        if (t.computed)
            source = t.value.value.toString();
        else if (t.text.startsWith(QLatin1Char('"')))
            source = t.text.mid(1);
        else {
            ScriptValue v;
            // A bare word naming a non-list variable is replaced by that variable's value.
            // Otherwise the word itself is used as the source, such as a table name.
            source = GetVariableValue(t.text, v) && !v.isList() ? v.value.toString() : t.text;
        }
        list = openSource(source, order);
    } else if (end - i == 2) {
        const Token& table = operands[i];
        const Token& of = operands[i + 1];
        const QString tableName = table.computed ? table.value.value.toString()
                                                 : (table.text.startsWith(QLatin1Char('"')) ? table.text.mid(1) : table.text);
        // Two operands mean "table of list". The second token's text is the name of an
        // already-open list variable, taken as written.
        list = openRelatedList(tableName, of.computed ? of.value.value.toString() : of.text);
    } else {
        throw ScriptError { 4008, QStringLiteral("Opérande manquante.") };
    }
    // At level 1 the name is made global first, so that SetVariable finds and updates the global
    // instead of creating a local.
    if (m_level == 1)
        DefineVariable(name);
    SetVariable(name, ScriptValue { {}, list }, linked);
    // The companion stands on the row the list window stands on.
    if (linked && list->rs && hasRow(*list->rs))
        seekLinkedRecord(name);
}

std::shared_ptr<ScriptList> ScriptInterpreter::openSource(const QString& given, const QString& index)
{
    std::shared_ptr<dao::Database> db = database();
    if (!db)
        throw ScriptError { 3420, QStringLiteral("Aucune société n'est ouverte.") };
    QString source = given.trimmed();
    // "..." marks a statement to be completed with the host's condition and order.
    if (source.contains(QLatin1String("...")))
        source = completeByHost(source);
    auto list = std::make_shared<ScriptList>();
    // Only a single word naming an existing table is opened directly. Anything else, whether SQL
    // or a query name, is opened as a dynaset, and the order is then ignored.
    const bool isTable = !source.contains(QLatin1Char(' ')) && db->tableExists(source);
    if (isTable) {
        list->rs = std::shared_ptr<dao::Recordset>(db->OpenRecordset(source, 0));
        list->table = list->rs->Type() == dao::dbOpenTable;
        if (list->table) {
            // On a table-type recordset the order text is used as an index name. Without one, the
            // primary index is chosen.
            if (!index.isEmpty())
                list->rs->setIndex(index);
            else
                for (const dao::Index& i : db->tableDef(source).Indexes)
                    if (i.Primary)
                        list->rs->setIndex(i.Name);
        }
    } else {
        list->rs = std::shared_ptr<dao::Recordset>(db->OpenRecordset(source, dao::dbOpenDynaset));
    }
    return list;
}

QString ScriptInterpreter::completeByHost(const QString& sql)
{
    // Text after "..." names the list for the host. For example "SELECT * FROM Clients ... cli"
    // gives the query "SELECT * FROM Clients" and the name "CLI". Without a host, or when both
    // answers are empty, the query is returned without the suffix.
    const qsizetype dots = sql.indexOf(QLatin1String("..."));
    QString query = sql.left(dots).trimmed();
    const QString name = vb::UCase(sql.mid(dots + 3).trimmed());
    if (!m_host)
        return query;
    std::vector<vb::Variant> a1 { vb::Variant(name) };
    const QString condition = m_host->FROMQELIMPR(MsgListCondition, a1).toString().trimmed();
    std::vector<vb::Variant> a2 { vb::Variant(name) };
    const QString order = m_host->FROMQELIMPR(MsgListOrder, a2).toString().trimmed();
    if (condition.isEmpty() && order.isEmpty())
        return query;
    lists::SqlClauses parts = lists::SplitSqlClauses(query);
    QString from = parts.from;
    QString groupBy;
    // A GROUP BY may sit at the end of the FROM part or at the head of the rest. Either way it is
    // split off, so the WHERE can be placed before it.
    const qsizetype g = from.toUpper().indexOf(QLatin1String(" GROUP BY "));
    if (g >= 0) {
        groupBy = from.mid(g);
        from = from.left(g);
    }
    QString existingOrder;
    const QString rest = parts.rest;
    const qsizetype orderAt = rest.toUpper().indexOf(QLatin1String("ORDER BY"));
    if (orderAt >= 0)
        existingOrder = rest.mid(orderAt + 8).trimmed();
    if (groupBy.isEmpty()) {
        const QString head = orderAt >= 0 ? rest.left(orderAt).trimmed() : rest.trimmed();
        if (head.toUpper().startsWith(QLatin1String("GROUP BY")))
            groupBy = QLatin1Char(' ') + head;
    }
    QString where = parts.where;
    if (!condition.isEmpty()) {
        std::shared_ptr<dao::Database> db = database();
        // BuildJoinedSelect answers with error text; non-empty text raises script error 3615.
        // Without a database the check is skipped.
        const QString error = db ? BuildJoinedSelect(condition, from, *db) : QString();
        if (!error.isEmpty())
            throw ScriptError { 3615, error };
        // Parenthesised, so that an OR of either side never escapes its own condition.
        where = where.isEmpty() ? condition : QLatin1Char('(') + where + QStringLiteral(") AND (") + condition + QLatin1Char(')');
    }
    QString finalOrder = existingOrder;
    if (!order.isEmpty())
        finalOrder = finalOrder.isEmpty() ? order : finalOrder + QStringLiteral(", ") + order;
    // Only select, from, where, group by and order are written back into the rebuilt statement.
    QString rebuilt = QStringLiteral("SELECT ") + parts.select + QStringLiteral(" FROM ") + from;
    if (!where.isEmpty())
        rebuilt += QStringLiteral(" WHERE ") + where;
    rebuilt += groupBy;
    if (!finalOrder.isEmpty())
        rebuilt += QStringLiteral(" ORDER BY ") + finalOrder;
    return rebuilt;
}

std::shared_ptr<ScriptList> ScriptInterpreter::openCurrentList(const QString& name, const QString& sort)
{
    // A non-empty sort only updates m_requiredSort; it is not applied to the recordset opened
    // here.
    if (!sort.trimmed().isEmpty())
        m_requiredSort = sort.trimmed();
    std::shared_ptr<dao::Database> db = database();
    QString table;
    auto list = std::make_shared<ScriptList>();
    // With a provider, its recordset becomes the list's recordset and its table name drives the
    // companion. Without one, a current table and an open database are required.
    if (m_provider) {
        table = m_provider->NomTable();
        list->rs = m_provider->GetRcs();
    } else {
        if (m_currentTable.isEmpty())
            throw ScriptError { 4006, QStringLiteral("Il n'existe pas de liste courante.") };
        table = m_currentTable;
        if (!db)
            throw ScriptError { 3420, QStringLiteral("Aucune société n'est ouverte.") };
        QString sql;
        // A saved view is looked up by design type and number through the ParamTypeNum index. If
        // one is found, its SQL replaces a plain dynaset on the table.
        if (!m_designType.isEmpty() && db->tableExists(QStringLiteral("SysVues"))) {
            std::unique_ptr<dao::Recordset> views = db->OpenRecordset(QStringLiteral("SysVues"), dao::dbOpenTable);
            views->setIndex(QStringLiteral("ParamTypeNum"));
            views->Seek(QStringLiteral("="), m_designType, int16_t(m_designNumber));
            if (!views->NoMatch())
                sql = views->value(QStringLiteral("Sql")).toString();
        }
        if (!sql.isEmpty()) {
            // In analysis mode only one row is fetched. "SELECT DISTINCT a" becomes "SELECT
            // DISTINCT TOP 1 a", and "SELECT a" becomes "SELECT TOP 1 a".
            if (m_analysis) {
                const qsizetype at = sql.toUpper().indexOf(QLatin1String("SELECT "));
                if (at >= 0) {
                    const bool distinct = sql.mid(at + 7).trimmed().toUpper().startsWith(QLatin1String("DISTINCT "));
                    if (distinct) {
                        const qsizetype d = sql.toUpper().indexOf(QLatin1String("DISTINCT "), at);
                        sql = sql.left(at) + QStringLiteral("SELECT DISTINCT TOP 1 ") + sql.mid(d + 9);
                    } else {
                        sql = sql.left(at) + QStringLiteral("SELECT TOP 1 ") + sql.mid(at + 7);
                    }
                }
            }
            list->rs = std::shared_ptr<dao::Recordset>(db->OpenReadOnlyQuery(sql));
        } else {
            list->rs = std::shared_ptr<dao::Recordset>(db->OpenRecordset(table, dao::dbOpenDynaset));
        }
    }
    // The companion is a table-type recordset on the same table, kept as "_" + the list name (list
    // "Fact" gives "_Fact"). seekLinkedRecord positions it by primary key and it is not linked.
    // SetCurrentTable refreshes the key fields used for that seek.
    if (db && !table.isEmpty() && db->tableExists(table)) {
        auto companion = std::make_shared<ScriptList>();
        companion->rs = std::shared_ptr<dao::Recordset>(db->OpenRecordset(table, 0));
        companion->table = companion->rs->Type() == dao::dbOpenTable;
        if (companion->table)
            for (const dao::Index& i : db->tableDef(table).Indexes)
                if (i.Primary)
                    companion->rs->setIndex(i.Name);
        SetCurrentTable(table);
        const QString companionName = QLatin1Char('_') + name.trimmed();
        if (m_level == 1)
            DefineVariable(companionName);
        SetVariable(companionName, ScriptValue { {}, companion }, false);
    }
    return list;
}

std::shared_ptr<ScriptList> ScriptInterpreter::openRelatedList(const QString& table, const QString& listName)
{
    // The named list must already be open. Its recordset, or the provider's recordset when it is
    // linked, is searched first, then its companion.
    Variable* var = findVariable(listName);
    if (!var)
        throw ScriptError { 4003, QStringLiteral("Variable \"%1\" non définie.").arg(listName) };
    if (!var->value.isList())
        throw ScriptError { 4004, QStringLiteral("La variable \"%1\" n'est pas une liste de données.").arg(listName) };
    std::shared_ptr<dao::Database> db = database();
    if (!db)
        throw ScriptError { 3420, QStringLiteral("Aucune société n'est ouverte.") };
    const std::vector<dao::Relation> relations = db->relations();
    ScriptValue companionValue;
    const bool hasCompanion = GetVariableValue(QLatin1Char('_') + listName.trimmed(), companionValue) && companionValue.isList();
    std::vector<std::shared_ptr<dao::Recordset>> passes { var->value.list->rs };
    if (var->linked && m_provider)
        passes[0] = m_provider->GetRcs();
    if (hasCompanion)
        passes.push_back(companionValue.list->rs);
    for (const std::shared_ptr<dao::Recordset>& rs : passes) {
        if (!rs)
            continue;
        // The first relation found linking the table to a source table of the list's fields wins.
        // tableIsPrimary is true when the table is the relation's primary side.
        for (const dao::Relation& r : relations) {
            QString other;
            bool tableIsPrimary = false;
            for (const dao::Field& f : rs->Fields()) {
                const QString source = sourceTableOf(*rs, f);
                if (source.isEmpty())
                    continue;
                if (r.Table.compare(table, Qt::CaseInsensitive) == 0 && r.ForeignTable.compare(source, Qt::CaseInsensitive) == 0) {
                    other = source;
                    tableIsPrimary = true;
                    break;
                }
                if (r.ForeignTable.compare(table, Qt::CaseInsensitive) == 0 && r.Table.compare(source, Qt::CaseInsensitive) == 0) {
                    other = source;
                    break;
                }
            }
            if (other.isEmpty())
                continue;
            QStringList terms;
            QStringList tableFields;
            const bool row = hasRow(*rs);
            for (const dao::RelationField& rf : r.Fields) {
                // For example, with relation Clients(Code) to Factures(CodeClient), a list on
                // Factures and table Clients: tableField is Code, otherField is CodeClient, and
                // the term is "Code = " followed by the current CodeClient value, quoted.
                const QString tableField = tableIsPrimary ? rf.Name : rf.ForeignName;
                const QString otherField = tableIsPrimary ? rf.ForeignName : rf.Name;
                tableFields << tableField;
                if (!row)
                    continue;
                for (const dao::Field& f : rs->Fields())
                    if (sourceTableOf(*rs, f).compare(other, Qt::CaseInsensitive) == 0
                        && sourceFieldOf(f).compare(otherField, Qt::CaseInsensitive) == 0) {
                        terms << sqlName(tableField) + QStringLiteral(" = ") + jet::JetQuote::value(rs->value(f.Name));
                        break;
                    }
            }
            // In analysis mode the statement is TOP 1 with no WHERE. Otherwise a list without a
            // row, or with no matching field, gets "where 0", which opens an empty list.
            QString sql = QStringLiteral("Select ") + (m_analysis ? QStringLiteral("TOP 1 ") : QString())
                + QStringLiteral("* from ") + sqlName(table);
            if (!m_analysis) {
                sql += QStringLiteral(" where ") + (row && !terms.isEmpty() ? terms.join(QStringLiteral(" and ")) : QStringLiteral("0"));
                if (db->tableExists(table)) {
                    QStringList key;
                    for (const dao::Index& i : db->tableDef(table).Indexes)
                        if (i.Primary)
                            for (const dao::IndexField& f : i.Fields)
                                key << f.Name;
                    // The result is ordered by the primary key only when the relation's fields are
                    // the key's leading columns in order. For example, key (Code, Ligne) with
                    // relation field Code qualifies; relation field Ligne alone does not.
                    bool begins = key.size() >= tableFields.size();
                    for (int k = 0; begins && k < tableFields.size(); ++k)
                        begins = key[k].compare(tableFields[k], Qt::CaseInsensitive) == 0;
                    if (begins && !key.isEmpty()) {
                        QStringList quoted;
                        for (const QString& k : key)
                            quoted << sqlName(k);
                        sql += QStringLiteral(" order by ") + quoted.join(QStringLiteral(", "));
                    }
                }
            }
            auto list = std::make_shared<ScriptList>();
            list->rs = std::shared_ptr<dao::Recordset>(db->OpenRecordset(sql, dao::dbOpenDynaset));
            return list;
        }
    }
    // Reached when no pass and no relation links the two, or when every pass had no recordset.
    throw ScriptError { 4005, QStringLiteral("Il n'existe pas de liaison entre \"%1\" et la liste \"%2\"").arg(table, listName) };
}

// ---- moving lists ----

void ScriptInterpreter::moveList(const QString& name, int how)
{
    // Move codes: 0 first, 1 next, 2 previous, anything else last. An unknown or non-list name is
    // ignored.
    Variable* v = findVariable(name);
    if (!v || !v->value.isList())
        return;
    // Linked lists are moved by the provider, and the companion is re-synchronised only when the
    // provider lands on a row.
    if (v->linked && m_provider) {
        switch (how) {
        case 0: m_provider->MoveFirst(); break;
        case 1: m_provider->MoveNext(); break;
        case 2: m_provider->MovePrevious(); break;
        default: m_provider->MoveLast(); break;
        }
        std::shared_ptr<dao::Recordset> rs = m_provider->GetRcs();
        if (rs && !rs->isEOF() && !rs->BOF())
            seekLinkedRecord(name);
        return;
    }
    dao::Recordset* rs = v->value.list->rs.get();
    if (!rs)
        return;
    // A pending edit, such as the blank AddNew left by a failed seek, is cancelled before moving.
    if (rs->EditMode() != dao::dbEditNone)
        rs->CancelUpdate();
    // Each move is guarded at its edge: next at EOF, previous at BOF, first or last on an empty
    // recordset do nothing.
    const bool empty = rs->BOF() && rs->isEOF();
    switch (how) {
    case 0:
        if (!empty)
            rs->MoveFirst();
        break;
    case 1:
        if (!rs->isEOF())
            rs->MoveNext();
        break;
    case 2:
        if (!rs->BOF())
            rs->MovePrevious();
        break;
    default:
        if (!empty)
            rs->MoveLast();
        break;
    }
    // A linked list without a provider resynchronises its companion here whenever it lands on a
    // row.
    if (v->linked && !rs->isEOF() && !rs->BOF())
        seekLinkedRecord(name);
}

// An end flag reports whether a read fell off the list. A name that is not a list raises 4003, and
// a missing recordset counts as the end. Provider-linked lists are always tested for EOF; other
// lists test BOF for first and previous reads and EOF for next and last reads.
static bool endFlag(ScriptInterpreter& si, const QString& name, bool beginning, CurrentListProvider* provider, bool linked)
{
    ScriptValue v;
    if (!si.GetVariableValue(name, v) || !v.isList())
        throw ScriptError { 4003, QStringLiteral("Variable \"%1\" non définie.").arg(name) };
    std::shared_ptr<dao::Recordset> rs = linked && provider ? provider->GetRcs() : v.list->rs;
    if (!rs)
        return true;
    return beginning && !(linked && provider) ? rs->BOF() : rs->isEOF();
}

bool ScriptInterpreter::ListReadFirst(const QString& list)
{
    // After MoveFirst, BOF is true only for an empty list, so a true result means there was
    // nothing to read.
    moveList(list, 0);
    Variable* v = findVariable(list);
    return endFlag(*this, list, true, m_provider, v && v->linked);
}

bool ScriptInterpreter::ListReadNext(const QString& list)
{
    // EOF after MoveNext means the last row has already been passed.
    moveList(list, 1);
    Variable* v = findVariable(list);
    return endFlag(*this, list, false, m_provider, v && v->linked);
}

bool ScriptInterpreter::ListReadPrevious(const QString& list)
{
    // BOF after MovePrevious means the first row has already been passed.
    moveList(list, 2);
    Variable* v = findVariable(list);
    return endFlag(*this, list, true, m_provider, v && v->linked);
}

bool ScriptInterpreter::ListReadLast(const QString& list)
{
    // After MoveLast, EOF is true only for an empty list.
    moveList(list, 3);
    Variable* v = findVariable(list);
    return endFlag(*this, list, false, m_provider, v && v->linked);
}

void ScriptInterpreter::seekLinkedRecord(const QString& listName)
{
    ScriptValue companion;
    // Nothing happens without a companion "_" + list name that holds a recordset.
    if (!GetVariableValue(QLatin1Char('_') + listName.trimmed(), companion) || !companion.isList() || !companion.list->rs)
        return;
    Variable* v = findVariable(listName);
    std::shared_ptr<dao::Recordset> rs = v && v->linked && m_provider ? m_provider->GetRcs() : (v ? v->value.list->rs : nullptr);
    dao::Recordset& c = *companion.list->rs;
    // When there is no source row, no current key, or the companion is not table-type or has no
    // index, a blank AddNew is made instead. The companion then reads as having no row.
    if (!rs || !hasRow(*rs) || m_currentKey.isEmpty() || c.Type() != dao::dbOpenTable || c.Index().isEmpty()) {
        if (c.Updatable())
            c.AddNew();
        return;
    }
    std::vector<vb::Variant> keys;
    // Key values are read from the list row in the primary index's field order, matching the
    // companion's primary index set when it was opened.
    for (const QString& k : m_currentKey)
        keys.push_back(rs->value(k));
    c.Seek(QStringLiteral("="), keys);
    if (c.NoMatch() && c.Updatable())
        c.AddNew();
}

void ScriptInterpreter::readKey(int index, bool greaterOrEqual)
{
    // The list operand is followed by the key operands. The consumed tokens are removed from
    // m_stack before any early return, so the stack is the same whether or not a seek happens.
    const int count = operandCountAfter(index, 7);
    if (count == 0)
        throw ScriptError { 4008, QStringLiteral("Opérande manquante.") };
    const ScriptValue list = operand(index + 1);
    if (!list.isList())
        throw ScriptError { 4004,
                            QStringLiteral("La variable \"%1\" n'est pas une liste de données.").arg(rawText(index + 1)) };
    std::vector<vb::Variant> keys;
    std::vector<QString> texts;
    for (int i = 2; i <= count; ++i) {
        const Token& t = m_stack[size_t(index + i)];
        // Quoted and computed tokens use their raw text; bare words use their own text. For a
        // dynaset these texts give the field names.
        texts.push_back(t.computed || t.text.startsWith(QLatin1Char('"')) ? rawText(index + i) : t.text);
        keys.push_back(value(index + i));
    }
    m_stack.erase(m_stack.begin() + index, m_stack.begin() + index + 1 + count);
    if (m_analysis || !list.list->rs)
        return;
    dao::Recordset& rs = *list.list->rs;
    if (rs.EditMode() != dao::dbEditNone)
        rs.CancelUpdate();
    bool found = false;
    if (rs.Type() == dao::dbOpenTable) {
        // A table-type recordset seeks on 1 to 6 key values through its current index, using "="
        // or ">=".
        if (!keys.empty() && keys.size() <= 6) {
            rs.Seek(greaterOrEqual ? QStringLiteral(">=") : QStringLiteral("="), keys);
            found = !rs.NoMatch();
        }
    } else if (rs.Type() == dao::dbOpenDynaset && !greaterOrEqual) {
        // A dynaset takes name/value pairs, from one to three. For example Nom "Dupont" Ville
        // "Paris" gives "(Nom = 'Dupont') AND (Ville = 'Paris')". An odd count or more than three
        // pairs returns without moving and without AddNew.
        const size_t pairs = keys.size() / 2;
        if (keys.size() % 2 == 0 && pairs >= 1 && pairs <= 3) {
            QStringList terms;
            for (size_t p = 0; p < pairs; ++p)
                terms << sqlName(texts[2 * p]) + QStringLiteral(" = ") + jet::JetQuote::value(keys[2 * p + 1]);
            QString criteria = terms.front();
            if (pairs > 1) {
                for (QString& t : terms)
                    t = QLatin1Char('(') + t + QLatin1Char(')');
                criteria = terms.join(QStringLiteral(" AND "));
            }
            rs.FindFirst(criteria);
            found = !rs.NoMatch();
        } else {
            return;
        }
    }
    // A failed look-up leaves a blank AddNew, so later field reads on this list see no row. This
    // also covers a dynaset asked for ">=", which is never searched.
    if (!found && rs.Updatable())
        rs.AddNew();
}

// ---- field look-up ----

vb::Variant ScriptInterpreter::GetListFieldValue(const QString& list, const QString& field, bool* ok)
{
    *ok = false;
    auto read = [&](dao::Recordset& rs, const QString& name, vb::Variant& out) -> bool {
        // Fields are found by name first, then by their "NomClair" property, compared
        // case-insensitively. The loop stops at the first match.
        int i = rs.fieldIndex(name);
        // A field may also be named by its clear name ("NomClair").
        for (int k = 0; i < 0 && k < int(rs.Fields().size()); ++k)
            if (const dao::Property* p = dao::findProperty(rs.Fields()[size_t(k)].Properties, QStringLiteral("NomClair"));
                p && p->Value.toString().compare(name, Qt::CaseInsensitive) == 0)
                i = k;
        if (i < 0)
            return false;
        const dao::Field& f = rs.Fields()[size_t(i)];
        if (!hasRow(rs)) {
            // A list without a current row prints nothing: never a made-up date.
            out = (f.Type == dao::dbText || f.Type == dao::dbMemo || f.Type == dao::dbDate) ? vb::Variant(QString())
                                                                                            : vb::Variant(int16_t(0));
            return true;
        }
        // A Null value gets the same default as the shared reader: 0 for numbers and the empty
        // text otherwise.
        out = rs.value(i);
        if (out.isNull())
            out = nullAsDefault(f.Type);
        return true;
    };
    Variable* v = findVariable(list);
    if (v && v->value.isList()) {
        // For a list variable, an empty field returns 1 and a field missing from both the list and
        // its companion returns 2; in both cases ok stays false.
        if (field.isEmpty())
            return vb::Variant(int16_t(1));
        std::shared_ptr<dao::Recordset> rs = v->linked && m_provider ? m_provider->GetRcs() : v->value.list->rs;
        vb::Variant out;
        if (rs && read(*rs, field, out)) {
            *ok = true;
            return out;
        }
        // Names already starting with '_' are companions themselves, so they are not looked up a
        // second time.
        if (!list.trimmed().startsWith(QLatin1Char('_'))) {
            ScriptValue companion;
            if (GetVariableValue(QLatin1Char('_') + list.trimmed(), companion) && companion.isList() && companion.list->rs
                && read(*companion.list->rs, field, out)) {
                *ok = true;
                return out;
            }
        }
        return vb::Variant(int16_t(2));
    }
    // A name that is not a list variable is taken as a table. Each open list, current-level locals
    // first and then globals, is searched for a field from that table that matches by source field
    // or by field name. An empty field takes the first field from that table.
    auto tryList = [&](Variable& var, vb::Variant& out) -> bool {
        if (!var.value.isList() || !var.value.list->rs)
            return false;
        dao::Recordset& rs = *var.value.list->rs;
        for (const dao::Field& f : rs.Fields()) {
            if (sourceTableOf(rs, f).compare(list, Qt::CaseInsensitive) != 0)
                continue;
            if (!field.isEmpty() && sourceFieldOf(f).compare(field, Qt::CaseInsensitive) != 0
                && f.Name.compare(field, Qt::CaseInsensitive) != 0)
                continue;
            return read(rs, f.Name, out);
        }
        return false;
    };
    vb::Variant out;
    const int mark = m_levelMarks.empty() ? 0 : m_levelMarks.back();
    for (size_t i = size_t(mark); i < m_locals.size(); ++i)
        if (tryList(m_locals[i], out)) {
            *ok = true;
            return out;
        }
    for (Variable& g : m_globals)
        if (tryList(g, out)) {
            *ok = true;
            return out;
        }
    // Not found anywhere returns 1 with ok left false.
    return vb::Variant(int16_t(1));
}

std::optional<vb::Variant> ScriptInterpreter::variable(const QString& name)
{
    ScriptValue v;
    if (!GetVariableValue(name, v))
        return std::nullopt;
    // During printing, PAGE reads the live page number. A list variable reports its recordset's
    // name, or the empty text when there is none.
    if (keyOf(name) == QLatin1String("PAGE") && m_engine && m_engine->printing())
        return vb::Variant(int32_t(m_engine->pageNumber()));
    if (v.isList())
        return vb::Variant(v.list->rs ? v.list->rs->Name() : QString());
    return v.value;
}

std::optional<vb::Variant> ScriptInterpreter::listFieldValue(const QString& list, const QString& field)
{
    bool ok = false;
    const vb::Variant v = GetListFieldValue(list, field, &ok);
    // The codes 1 and 2 returned when ok is false are dropped here and become nullopt.
    if (ok)
        return v;
    return std::nullopt;
}

std::vector<vb::Variant> ScriptInterpreter::primaryKeyValues(const QString& table)
{
    std::shared_ptr<dao::Database> db = database();
    if (!db || !db->tableExists(table))
        return {};
    QStringList key;
    // Several primary indexes would all add their fields. A table without a primary key gives an
    // empty key, and the result is then empty.
    for (const dao::Index& i : db->tableDef(table).Indexes)
        if (i.Primary)
            for (const dao::IndexField& f : i.Fields)
                key << f.Name;
    // A list qualifies only when it is on a row and exposes every key column from this table.
    // Values come back in key order, read from each variable's own recordset, not the provider's.
    auto fromList = [&](Variable& v, std::vector<vb::Variant>& out) {
        if (!v.value.isList() || !v.value.list->rs || !hasRow(*v.value.list->rs))
            return false;
        dao::Recordset& rs = *v.value.list->rs;
        out.clear();
        for (const QString& k : key) {
            bool found = false;
            for (const dao::Field& f : rs.Fields())
                if (sourceTableOf(rs, f).compare(table, Qt::CaseInsensitive) == 0 && sourceFieldOf(f).compare(k, Qt::CaseInsensitive) == 0) {
                    out.push_back(rs.value(f.Name));
                    found = true;
                    break;
                }
            if (!found)
                return false;
        }
        return !out.empty();
    };
    std::vector<vb::Variant> out;
    const int mark = m_levelMarks.empty() ? 0 : m_levelMarks.back();
    for (size_t i = size_t(mark); i < m_locals.size(); ++i)
        if (fromList(m_locals[i], out))
            return out;
    for (Variable& g : m_globals)
        if (fromList(g, out))
            return out;
    return {};
}

// Same effect as ResetGlobalVariables: linked globals keep their aggregates and all globals are
// cleared.
void ScriptInterpreter::resetGlobals() { ResetGlobalVariables(); }

std::optional<QByteArray> ScriptInterpreter::listRowBookmark(const QString& list)
{
    Variable* v = findVariable(list);
    if (!v || !v->value.isList())
        return std::nullopt;
    std::shared_ptr<dao::Recordset> rs = v->linked && m_provider ? m_provider->GetRcs() : v->value.list->rs;
    // There is no bookmark without a current row, and that includes an AddNew buffer.
    if (!rs || !hasRow(*rs))
        return std::nullopt;
    return rs->Bookmark();
}

std::shared_ptr<ListPositions> ScriptInterpreter::saveListPositions()
{
    auto saved = std::make_shared<SavedPositions>();
    // Lists of every level are saved, not just the current one. A row is saved as a bookmark;
    // otherwise the EOF and BOF flags are saved. An AddNew buffer has neither, so it is only
    // cancelled on restore.
    auto add = [&](Variable& v) {
        if (!v.value.isList() || !v.value.list->rs)
            return;
        dao::Recordset& rs = *v.value.list->rs;
        SavedPositions::Entry e;
        e.rs = v.value.list->rs;
        if (hasRow(rs))
            e.bookmark = rs.Bookmark();
        else {
            e.atEnd = rs.isEOF();
            e.atStart = rs.BOF();
        }
        saved->entries.push_back(e);
    };
    for (Variable& v : m_locals)
        add(v);
    for (Variable& v : m_globals)
        add(v);
    return saved;
}

void ScriptInterpreter::restoreListPositions(const ListPositions& positions)
{
    // Positions not made by saveListPositions are ignored.
    const auto* saved = dynamic_cast<const SavedPositions*>(&positions);
    if (!saved)
        return;
    for (const SavedPositions::Entry& e : saved->entries) {
        std::shared_ptr<dao::Recordset> rs = e.rs.lock();
        if (!rs)
            continue;
        // Any pending edit is cancelled before repositioning, so a bookmark can be set.
        if (rs->EditMode() != dao::dbEditNone)
            rs->CancelUpdate();
        if (!e.bookmark.isEmpty())
            rs->setBookmark(e.bookmark);
        else if (e.atEnd && !(rs->BOF() && rs->isEOF())) {
            rs->MoveLast();
            rs->MoveNext();
        } else if (e.atStart && !(rs->BOF() && rs->isEOF())) {
            rs->MoveFirst();
            rs->MovePrevious();
        }
    }
}

QStringList ScriptInterpreter::openListNames(bool withRows)
{
    QStringList names;
    // Only globals are listed. With withRows, lists whose recordset is empty (BOF and EOF both
    // set) are skipped.
    for (Variable& v : m_globals)
        if (v.value.isList() && v.value.list->rs && (!withRows || !(v.value.list->rs->BOF() && v.value.list->rs->isEOF())))
            names << v.name;
    return names;
}

} // namespace fo::report
