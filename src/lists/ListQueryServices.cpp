// SQL and catalogue services of the lists: criteria to WHERE text, literals, joins, parameters.
#include "ListQueryServices.h"
#include "FilterCriteria.h"
#include "core/windows/ListWindowProtocol.h"

#include "SqlText.h"
#include "link/CompanyRecord.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"

#include <optional>

namespace fo::lists {

using dao::Database;
using jet::JetQuote;

// Names are kept once, case ignored, with the type of their first use. Past Capacity further names
// are dropped without notice, so the declaration then lacks them.
void QueryParameterTable::add(const QString& name, int type)
{
    for (const Entry& e : m_entries)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return;
    if (int(m_entries.size()) < Capacity)
        m_entries.push_back({ name, type });
}

// Yes/no parameters are declared Integer, matching the -1/0 numbers that literalOf writes for
// them. Unknown types fall back to Text.
QString QueryParameterTable::jetTypeName(int type)
{
    switch (type) {
    case dao::dbDate:
        return QStringLiteral("DateTime");
    case dao::dbBoolean:
    case dao::dbInteger:
        return QStringLiteral("Integer");
    case dao::dbByte:
        return QStringLiteral("Byte");
    case dao::dbLong:
        return QStringLiteral("Long");
    case dao::dbSingle:
        return QStringLiteral("Single");
    case dao::dbDouble:
        return QStringLiteral("Double");
    case dao::dbCurrency:
        return QStringLiteral("Currency");
    default:
        return QStringLiteral("Text");
    }
}

// Builds the list for a PARAMETERS clause. For example, a date parameter "Date début" gives "[Date
// début] DateTime", while names without a blank stay bare.
QString QueryParameterTable::declaration() const
{
    QStringList items;
    for (const Entry& e : m_entries) {
        const QString name
            = e.name.contains(QLatin1Char(' ')) ? QLatin1Char('[') + e.name + QLatin1Char(']') : e.name;
        items << name + QLatin1Char(' ') + jetTypeName(e.type);
    }
    return items.join(QStringLiteral(", "));
}

// A #...# date has its first two parts swapped, so "#12/03/24#" gives "03/12/24". A text in double
// quotes loses them, and anything else comes back unchanged.
QString DelimitLiteral(const QString& value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('#')) && value.endsWith(QLatin1Char('#'))) {
        QStringList parts = value.mid(1, value.size() - 2).split(QLatin1Char('/'));
        if (parts.size() >= 2)
            std::swap(parts[0], parts[1]);
        return parts.join(QLatin1Char('/'));
    }
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

namespace {

// A parameter reference "[name]" when the name can stay one bracketed name.
std::optional<QString> parameterName(const QString& name)
{
    // A blank name, or one that JetQuote::name cannot bracket, is no parameter; the caller then
    // writes it as a text literal.
    if (name.trimmed().isEmpty() || !JetQuote::name(name))
        return std::nullopt;
    return name;
}

// The value a literal of that type stands for; nullopt when the text is not one.
std::optional<vb::Variant> valueOf(const QString& text, int type)
{
    // Decides by the field type. A date must parse, with empty or NULL meaning Null; a text is
    // taken as is; a yes/no goes through the French words and CBool; any other type must read as a
    // number.
    switch (type) {
    case dao::dbDate: {
        if (text.isEmpty() || text.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) == 0)
            return vb::Variant::null();
        if (auto d = vb::parseDate(text))
            return vb::Variant(*d);
        return std::nullopt;
    }
    case dao::dbText:
    case dao::dbMemo:
    case 0:
        return vb::Variant(text);
    case dao::dbBoolean: {
        // The French words are values, never parameter names.
        if (text.compare(QStringLiteral("Vrai"), Qt::CaseInsensitive) == 0)
            return vb::Variant(-1.0);
        if (text.compare(QStringLiteral("Faux"), Qt::CaseInsensitive) == 0)
            return vb::Variant(0.0);
        try {
            return vb::Variant(vb::CBool(vb::Variant(text)) ? -1.0 : 0.0);
        } catch (const vb::RuntimeError&) {
            return std::nullopt;
        }
    }
    default: {
        // A number typed with a dot is tried again with a comma, so "2.5" is read as "2,5".
        auto n = vb::parseNumber(text.trimmed());
        if (!n) {
            QString dotted = text.trimmed();
            dotted.replace(QLatin1Char('.'), QLatin1Char(','));
            n = vb::parseNumber(dotted);
        }
        if (!n)
            return std::nullopt;
        // Whole-number fields compare with the number as typed: rounded, "NumEch >= 2,5" took 2.
        return vb::Variant(type == dao::dbByte ? vb::roundHalfEven(*n) : *n);
    }
    }
}

std::optional<QString> literalOf(const QString& text, int type)
{
    const std::optional<vb::Variant> value = valueOf(text, type);
    if (!value)
        return std::nullopt;
    // The literal is written from the checked value, except a text, which is quoted from the typed
    // text itself.
    switch (type) {
    case dao::dbDate:
        return value->isNull() ? QStringLiteral("NULL") : JetQuote::date(value->toDate());
    case dao::dbText:
    case dao::dbMemo:
    case 0:
        return JetQuote::text(text);
    case dao::dbBoolean:
        return QString::number(qint64(value->toDouble()));
    default:
        return JetQuote::number(value->toDouble());
    }
}

// A typed value loses the "#" or double quotes around it; "#" makes it a date unless the field
// holds text.
QString undelimited(const QString& value, int& type)
{
    // The type is passed by reference: #...# turns a numeric or yes/no field's value into a date,
    // while text and memo fields keep it as text.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('#')) && value.endsWith(QLatin1Char('#'))) {
        // Typed as the user reads dates: day first.
        if (type != dao::dbText && type != dao::dbMemo)
            type = dao::dbDate;
        return value.mid(1, value.size() - 2);
    }
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

std::optional<vb::Variant> CriterionValue(const QString& value, int type)
{
    const int typed = type;
    const QString text = undelimited(value, type);
    // An empty value for a numeric or yes/no field stands for 0. The test uses the type as given,
    // before #...# may have changed it; dates, texts and untyped fields go on to valueOf.
    if (text.isEmpty() && typed != dao::dbDate && typed != dao::dbText && typed != dao::dbMemo && typed != 0)
        return vb::Variant(0.0);
    return valueOf(text, type);
}

// The choices are tried in order: a bracketed name as a parameter, then a literal of the field's
// type, then a name starting with a letter as a parameter, else a quoted text. Each parameter is
// recorded with the field's type.
QString FormatSqlValue(const QString& value, int type, QueryParameterTable& parameters)
{
    // Only a single bracketed name counts. "[a][b]" holds a second '[' and is treated as a value
    // instead.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('[')) && value.endsWith(QLatin1Char(']'))
        && !value.mid(1).contains(QLatin1Char('['))) {
        if (auto name = parameterName(value.mid(1, value.size() - 2))) {
            parameters.add(*name, type);
            return QLatin1Char('[') + *name + QLatin1Char(']');
        }
        // A bracketed text that is no valid name is written as a text literal, brackets included.
        return JetQuote::text(value);
    }
    const int typed = type;
    const QString text = undelimited(value, type);
    if (text.isEmpty() && typed != dao::dbDate && typed != dao::dbText && typed != dao::dbMemo && typed != 0)
        return QStringLiteral("0");
    if (auto literal = literalOf(text, type))
        return *literal;
    // A value that is no literal, such as "Montant" for an amount field, becomes the parameter
    // [Montant]. Text fields never get this far, since any text is a literal.
    const QChar first = text.isEmpty() ? QChar() : text[0].toUpper();
    if (first >= QLatin1Char('A') && first <= QLatin1Char('Z'))
        if (auto name = parameterName(text)) {
            parameters.add(*name, type);
            return QLatin1Char('[') + *name + QLatin1Char(']');
        }
    return JetQuote::text(text);
}

FieldInfo GetFieldInfo(Database& database, const QString& field, const QString& defaultTable)
{
    FieldInfo info;
    // When the reference has no table, the default table's name is used; SplitFieldReference
    // leaves a bare name in its field part.
    SplitFieldReference(field, info.table, info.field);
    if (info.table.isEmpty()) {
        QString t, f;
        SplitFieldReference(defaultTable, t, f);
        info.table = f;
    }
    try {
        if (!database.tableExists(info.table))
            return info;
        const dao::TableDef& def = database.tableDef(info.table);
        info.table = def.Name;
        // For an attached table with a source name, info.table names the source table rather than
        // the local one.
        if (def.isAttached() && !def.SourceTableName.isEmpty())
            info.table = def.SourceTableName;
        if (const dao::Field* f = def.field(info.field)) {
            info.field = f->Name;
            info.type = f->Type;
            // The size is kept for text fields only; for COMME criteria it is passed to
            // LikePattern.
            info.size = f->Type == dao::dbText ? f->Size : 0;
            info.found = true;
        }
    } catch (const vb::RuntimeError&) {
    }
    // A catalogue error returns whatever was filled so far, with found still false unless the
    // field had been seen.
    return info;
}

namespace {

QString bracketed(const QString& name)
{
    // Empty when the name cannot be bracketed, so comparisons against it fail rather than match.
    return JetQuote::name(name).value_or(QString());
}

// The table appears in the FROM part as a name of its own.
bool fromHolds(const QString& fromPart, const QString& table)
{
    // Three tests are made: the bracketed name as a blank-separated word, the whole FROM part
    // being that one table, and a bare occurrence not preceded or followed by a dot.
    const QString padded = QLatin1Char(' ') + fromPart + QLatin1Char(' ');
    if (padded.contains(QLatin1Char(' ') + bracketed(table) + QLatin1Char(' '), Qt::CaseInsensitive))
        return true;
    const QString bare = fromPart.trimmed();
    if (bare.compare(table, Qt::CaseInsensitive) == 0
        || bare.compare(bracketed(table), Qt::CaseInsensitive) == 0)
        return true;
    // Unbracketed names: a whole word outside brackets, not a field after a ".".
    for (int p = ScanSqlToken(fromPart, table); p >= 0; p = ScanSqlToken(fromPart, table, p + 1)) {
        const int after = p + int(table.size());
        if ((p == 0 || fromPart[p - 1] != QLatin1Char('.'))
            && (after >= fromPart.size() || fromPart[after] != QLatin1Char('.')))
            return true;
    }
    return false;
}

} // namespace

QString ThirdPartyJoinCondition(Database& database, const QString& attachedTable, const QString& otherTable)
{
    try {
        // A condition is made only when the attached table carries a third-party type and the
        // other is a local table with a TypeTiers field. The result compares the other table's
        // TypeTiers with that type; any error gives no condition.
        const QString type = link::AttachedThirdPartyType(attachedTable);
        if (type.isEmpty() || !database.tableExists(attachedTable) || !database.tableDef(attachedTable).isAttached()
            || !database.tableExists(otherTable))
            return {};
        const dao::TableDef& other = database.tableDef(otherTable);
        if (other.isAttached() || !other.field(QStringLiteral("TypeTiers")))
            return {};
        return bracketed(other.Name) + QStringLiteral(".[TypeTiers]=") + JetQuote::text(type);
    } catch (const vb::RuntimeError&) {
        return {};
    }
}

namespace {

// The first relation between the base table and the table, in either direction; forward when
// the base table is its primary side (the table may then hold several rows for one base row,
// unless the relation is one-to-one).
const dao::Relation* relationWith(
    const std::vector<dao::Relation>& relations, const QString& table, const QString& baseTable, bool& forward)
{
    // forward is reassigned for each relation, so on return it describes the relation found. A
    // relation without fields is passed over.
    for (const dao::Relation& r : relations) {
        forward = r.Table.compare(baseTable, Qt::CaseInsensitive) == 0
            && r.ForeignTable.compare(table, Qt::CaseInsensitive) == 0;
        const bool backward = r.ForeignTable.compare(baseTable, Qt::CaseInsensitive) == 0
            && r.Table.compare(table, Qt::CaseInsensitive) == 0;
        if ((forward || backward) && !r.Fields.empty())
            return &r;
    }
    return nullptr;
}

// The ON condition of the relation; the other table may be named by an alias.
QString relationCondition(
    Database& database, const dao::Relation& r, bool forward, const QString& otherName = {})
{
    // The alias replaces whichever side is the related table: the foreign side when forward, the
    // primary side otherwise. Each field pair gives primary.field=foreign.field.
    const QString primary = bracketed(!forward && !otherName.isEmpty() ? otherName : r.Table);
    const QString foreign = bracketed(forward && !otherName.isEmpty() ? otherName : r.ForeignTable);
    QStringList pairs;
    for (const dao::RelationField& f : r.Fields)
        pairs << primary + QLatin1Char('.') + bracketed(f.Name) + QLatin1Char('=') + foreign + QLatin1Char('.')
                + bracketed(f.ForeignName);
    // Customers and suppliers are joined by code alone, and a supplier may bear a customer's
    // code: an attached table of one kind meets only the rows of its own kind, whether the list
    // stands on the attached table or on the other.
    QString guard = ThirdPartyJoinCondition(database, r.Table, r.ForeignTable);
    // The guard names the other table. When an alias stands for the foreign side, the guard is
    // rewritten onto the alias, keeping its ".[TypeTiers]=..." part.
    if (!guard.isEmpty() && forward && !otherName.isEmpty())
        guard = foreign + guard.mid(guard.indexOf(QLatin1String("].[")) + 1);
    else if (guard.isEmpty() && forward)
        guard = ThirdPartyJoinCondition(database, r.ForeignTable, r.Table);
    if (!guard.isEmpty())
        pairs << guard;
    // A single condition stays bare; several are each put in parentheses and joined with AND.
    if (pairs.size() == 1)
        return pairs.first();
    for (QString& p : pairs)
        p = QLatin1Char('(') + p + QLatin1Char(')');
    return pairs.join(QStringLiteral(" AND "));
}

void joinTable(Database& database, const QString& table, QString& fromPart, const QString& baseTable)
{
    const std::vector<dao::Relation> relations = database.relations();
    bool forward = false;
    if (const dao::Relation* r = relationWith(relations, table, baseTable, forward)) {
        const QString on = relationCondition(database, *r, forward);
        const QString trimmed = fromPart.trimmed();
        const bool onlyBase = trimmed.compare(baseTable, Qt::CaseInsensitive) == 0
            || trimmed.compare(bracketed(baseTable), Qt::CaseInsensitive) == 0;
        // A FROM part that already holds joins is put in parentheses before the next LEFT JOIN, as
        // in "( A LEFT JOIN B ON ... ) LEFT JOIN C ON ...". Without a relation, fromPart is left
        // unchanged.
        fromPart = (onlyBase ? trimmed : QStringLiteral("( ") + trimmed + QStringLiteral(" )"))
            + QStringLiteral(" LEFT JOIN ") + bracketed(table) + QStringLiteral(" ON ") + on;
    }
}

} // namespace

void AddRelationJoins(Database& database, const QString& text, QString& fromPart, const QString& baseTable)
{
    // An error from the catalogue stops the scan, keeping the joins already added to fromPart.
    try {
        QString base, unused;
        SplitFieldReference(baseTable, unused, base);
        // References look like [T].[F]: a bracketed name followed by ".[".
        for (int i = 0; i < text.size(); ++i) {
            // The scan jumps past each closing bracket, and an unclosed '[' ends the scan.
            if (text[i] != QLatin1Char('['))
                continue;
            const int close = text.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                break;
            if (text.mid(close + 1, 2) == QStringLiteral(".[")) {
                const QString table = text.mid(i + 1, close - i - 1);
                // The base table and tables already in FROM are not joined again, so a table named
                // twice gets a single join.
                if (table.compare(base, Qt::CaseInsensitive) != 0 && !fromHolds(fromPart, table))
                    joinTable(database, table, fromPart, base);
            }
            i = close;
        }
    } catch (const vb::RuntimeError&) {
    }
}

QString BuildWhereClause(Database* database, const std::vector<SelectionCriterion>& criteria,
    QString& parametersOut, QString& fromPart, const QString& baseTable, bool severalRowsApart)
{
    // Each usable criterion row becomes one condition, ANDed onto a text that starts with a blank.
    // Parameters met on the way are declared into parametersOut, and fromPart gains the joins the
    // criteria need.
    QueryParameterTable parameters;
    QString unused, base;
    SplitFieldReference(baseTable, unused, base);
    QString where;
    // Criteria on a table that holds several rows for one row of the list, tested among those
    // rows: a join would show the list's row once for each of them.
    struct Among {
        QString table;
        QString alias;
        QString on;
        QStringList conditions;
    };
    std::vector<Among> among;
    for (const SelectionCriterion& row : criteria) {
        if (row.field.trimmed().isEmpty())
            continue;
        QString table, field;
        SplitFieldReference(row.field, table, field);
        const std::optional<QString> quotedField = JetQuote::name(field);
        const std::optional<QString> quotedTable
            = table.isEmpty() ? std::optional<QString>(QString()) : JetQuote::name(table);
        // A field or table that JetQuote::name cannot quote drops the criterion.
        if (!quotedField || !quotedTable || field.isEmpty())
            continue;
        QString fieldText = table.isEmpty() ? *quotedField : *quotedTable + QLatin1Char('.') + *quotedField;

        FieldInfo info;
        // Without a database no field is checked, the type defaults to text and no joins are made.
        if (database) {
            info = GetFieldInfo(*database, row.field, base);
            // Only a field of the catalogue reaches the statement: a forged name is left out.
            if (!info.found)
                continue;
        }

        Among* group = nullptr;
        // A field of another table needs that table already in FROM, or tied to the base table by
        // a relation.
        if (database && !table.isEmpty() && table.compare(base, Qt::CaseInsensitive) != 0
            && !fromHolds(fromPart, table)) {
            const std::vector<dao::Relation> relations = database->relations();
            bool forward = false;
            const dao::Relation* relation = relationWith(relations, table, base, forward);
            // A table tied to none of the list's tables is not one of them.
            if (!relation)
                continue;
            // With severalRowsApart, a table on the many side of a non-unique relation is tested
            // in an EXISTS subquery. All criteria on that table share one group, so they must hold
            // on the same row of it.
            if (severalRowsApart && forward && !(relation->Attributes & dao::dbRelationUnique)) {
                for (Among& a : among)
                    if (a.table.compare(table, Qt::CaseInsensitive) == 0)
                        group = &a;
                if (!group) {
                    // Named apart, so that nothing joins the table to the list itself.
                    const QString alias = table + QStringLiteral("~1");
                    // The ON condition puts the alias on the related side; for example, table
                    // Lignes gets the alias Lignes~1.
                    among.push_back({ table, alias, relationCondition(*database, *relation, true, alias), {} });
                    group = &among.back();
                }
                fieldText = bracketed(group->alias) + QLatin1Char('.') + *quotedField;
            } else {
                // Otherwise the table is joined. If no join could be made, the criterion is
                // dropped rather than naming a table absent from FROM.
                joinTable(*database, table, fromPart, base);
                if (!fromHolds(fromPart, table))
                    continue;
            }
        }
        const int type = info.found ? info.type : dao::dbText;
        // Conditions of a group go into its EXISTS; the others are ANDed onto where.
        const auto add = [&](const QString& condition) {
            if (group)
                group->conditions << condition;
            else
                where += (where.isEmpty() ? QStringLiteral(" ") : QStringLiteral(" AND ")) + condition;
        };

        // The relation words are French: ENTRE gives BETWEEN, COMME gives LIKE and DANS gives IN.
        // Any other word drops the criterion.
        const QString relation = row.relation.trimmed().toUpper();
        QString op;
        QString value;
        if (relation == QLatin1String("=") || relation == QLatin1String(">")
            || relation == QLatin1String(">=") || relation == QLatin1String("<")
            || relation == QLatin1String("<=") || relation == QLatin1String("<>")) {
            op = relation;
            value = FormatSqlValue(row.value, type, parameters);
        } else if (relation == QLatin1String("ENTRE")) {
            // Without two bounds, both bounds are the trimmed value. The opening parenthesis goes
            // before the field and the closing one after the high bound.
            const auto bounds = BetweenBounds(row.value);
            const QString low = bounds ? bounds->first : row.value.trimmed();
            const QString high = bounds ? bounds->second : row.value.trimmed();
            fieldText = QLatin1Char('(') + fieldText;
            op = QStringLiteral("BETWEEN");
            value = FormatSqlValue(low, type, parameters) + QStringLiteral(" AND ")
                + FormatSqlValue(high, type, parameters) + QLatin1Char(')');
        } else if (relation == QLatin1String("COMME")) {
            // A list gives one LIKE per item, any of which may match.
            QStringList likes;
            for (const QString& item : SplitCriterionValue(row.value)) {
                // Dates are compared with their date literal; other types use a LIKE pattern built
                // from the item and the text size, written as text.
                const QString literal = type == dao::dbDate
                    ? FormatSqlValue(item, type, parameters)
                    : FormatSqlValue(LikePattern(item, info.size), dao::dbText, parameters);
                likes << fieldText + QStringLiteral(" LIKE ") + literal;
            }
            if (likes.size() == 1) {
                op = QStringLiteral("LIKE");
                // The single LIKE is split back: the text after the field and " LIKE " (6
                // characters) is the value.
                value = likes[0].mid(fieldText.size() + 6);
            } else {
                add(QLatin1Char('(') + likes.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
                continue;
            }
        } else if (relation == QLatin1String("DANS")) {
            QStringList items;
            // Each item gives its own literal or parameter in the IN list, formatted with the
            // field's type.
            for (const QString& item : SplitCriterionValue(row.value))
                items << FormatSqlValue(item, type, parameters);
            op = QStringLiteral("IN");
            value = QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
        } else {
            continue;
        }
        add(fieldText + QLatin1Char(' ') + op + QLatin1Char(' ') + value);
    }
    // Groups are appended after all criteria, and a group without conditions adds nothing. For
    // example, Qte > 5 on the many-side table Lignes gives EXISTS (SELECT * FROM [Lignes] AS
    // [Lignes~1] WHERE <relation condition> AND [Lignes~1].[Qte] > 5).
    for (const Among& a : among) {
        if (a.conditions.isEmpty())
            continue;
        where += (where.isEmpty() ? QStringLiteral(" ") : QStringLiteral(" AND "))
            + QStringLiteral("EXISTS (SELECT * FROM ") + bracketed(a.table) + QStringLiteral(" AS ")
            + bracketed(a.alias) + QStringLiteral(" WHERE ") + a.on
            + QStringLiteral(" AND ") + a.conditions.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    parametersOut = parameters.declaration();
    return where;
}

std::vector<QueryParameter> ParseParameterDeclarations(const QString& declarations)
{
    std::vector<QueryParameter> result;
    QString text = declarations.trimmed();
    // The PARAMETERS keyword (10 characters) and a final ';' are removed before the declarations
    // are split into items.
    if (ScanSqlToken(text, u"PARAMETERS") == 0)
        text = text.mid(10);
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    for (const QString& raw : SelectItems(text)) {
        const QString d = raw.trimmed();
        if (d.isEmpty())
            continue;
        QueryParameter p;
        QString typeWord;
        // A bracketed name may hold blanks, and its type word is what follows the closing bracket.
        // A bare name ends at the first blank.
        if (d.startsWith(QLatin1Char('['))) {
            const int close = d.indexOf(QLatin1Char(']'));
            p.name = d.mid(1, close - 1);
            typeWord = d.mid(close + 1).trimmed();
        } else {
            const int blank = d.indexOf(QLatin1Char(' '));
            p.name = blank < 0 ? d : d.left(blank);
            typeWord = blank < 0 ? QString() : d.mid(blank + 1).trimmed();
        }
        typeWord = typeWord.toUpper();
        // An unknown or missing type word makes the parameter text.
        if (typeWord == QLatin1String("INTEGER") || typeWord == QLatin1String("SHORT"))
            p.type = dao::dbInteger;
        else if (typeWord == QLatin1String("BYTE"))
            p.type = dao::dbByte;
        else if (typeWord == QLatin1String("LONG"))
            p.type = dao::dbLong;
        else if (typeWord == QLatin1String("SINGLE"))
            p.type = dao::dbSingle;
        else if (typeWord == QLatin1String("DOUBLE"))
            p.type = dao::dbDouble;
        else if (typeWord == QLatin1String("CURRENCY"))
            p.type = dao::dbCurrency;
        else if (typeWord == QLatin1String("DATETIME") || typeWord == QLatin1String("DATE"))
            p.type = dao::dbDate;
        else
            p.type = dao::dbText;
        result.push_back(p);
        // At most 21 declarations are read; any beyond them are ignored.
        if (result.size() == 21)
            break;
    }
    return result;
}

namespace {

QString parameterLiteral(const QueryParameter& p)
{
    // A missing value, or one that does not convert, writes Null so the statement keeps its shape.
    // A date given as text is converted with CDate.
    const vb::Variant& v = p.value;
    if (v.isNull() || v.isEmpty())
        return QStringLiteral("Null");
    try {
        switch (p.type) {
        case dao::dbText:
        case dao::dbMemo:
            return JetQuote::text(vb::CStr(v));
        case dao::dbDate:
            return JetQuote::date(v.isString() ? vb::CDate(v) : v.toDate());
        default:
            return JetQuote::number(vb::CDbl(v));
        }
    } catch (const vb::RuntimeError&) {
        return QStringLiteral("Null");
    }
}

} // namespace

QString SubstituteQueryParameters(const QString& statement, const std::vector<QueryParameter>& parameters)
{
    QString s = statement;
    // Whatever precedes SELECT, such as a PARAMETERS clause, is left out of the result.
    const int select = ScanSqlToken(s, u"SELECT", 0, true);
    if (select > 0)
        s = s.mid(select);
    QString out;
    for (int i = 0; i < s.size();) {
        const QChar c = s[i];
        // Quoted texts are copied unchanged, with a doubled quote staying inside them, so a
        // bracket within a text is never replaced.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < s.size()) {
                if (s[j] == c && j + 1 < s.size() && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                if (s[j] == c)
                    break;
                ++j;
            }
            out += s.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const int close = s.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0) {
                out += s.mid(i);
                break;
            }
            const QString name = s.mid(i + 1, close - i - 1);
            // A bracketed name with a '.' directly before or after it is part of a qualified name,
            // never a parameter.
            const bool qualified
                = (i > 0 && s[i - 1] == QLatin1Char('.')) || s.mid(close + 1, 1) == QStringLiteral(".");
            const QueryParameter* match = nullptr;
            // The last parameter of that name, case ignored, gives the value; names matching no
            // parameter are copied unchanged.
            if (!qualified)
                for (const QueryParameter& p : parameters)
                    if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                        match = &p;
            out += match ? parameterLiteral(*match) : s.mid(i, close + 1 - i);
            i = close + 1;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

bool PromptQueryParameters(
    QString& statement, const QString& parametersPart, const QString& title, const ParameterAsker& ask)
{
    // No declarations leave the statement as it is and let it run.
    if (parametersPart.trimmed().isEmpty())
        return true;
    std::vector<QueryParameter> parameters = ParseParameterDeclarations(parametersPart);
    if (parameters.empty())
        return true;
    const QString caption = QStringLiteral("Paramètres de \"") + title + QLatin1Char('"');
    // Without an asker, or when the asker returns false, the statement is left untouched and false
    // is returned.
    if (!ask || !ask(caption, parameters))
        return false;
    statement = SubstituteQueryParameters(statement, parameters);
    return true;
}

// Gives the field's NomClair property, followed by the table's own NomClair in parentheses when
// the field is not of the base table, as in "Prix (Articles)". A reference without a table, a
// missing property or an error give the reference itself.
QString GetFieldCaption(Database& database, const QString& baseTable, const QString& tableAndField)
{
    QString table, field;
    SplitFieldReference(tableAndField, table, field);
    if (table.isEmpty())
        return tableAndField;
    try {
        const auto caption
            = database.findProperty(dao::PropertyOwner::ofField(table, field), QStringLiteral("NomClair"));
        if (!caption)
            return tableAndField;
        QString text = caption->Value.toString();
        QString baseName, unused;
        SplitFieldReference(baseTable, unused, baseName);
        if (table.compare(baseName, Qt::CaseInsensitive) != 0) {
            const auto tableCaption
                = database.findProperty(dao::PropertyOwner::ofTable(table), QStringLiteral("NomClair"));
            text += QStringLiteral(" (") + (tableCaption ? tableCaption->Value.toString() : table)
                + QLatin1Char(')');
        }
        return text;
    } catch (const vb::RuntimeError&) {
        return tableAndField;
    }
}

bool GetFieldPriority(Database& database, const QString& table, const QString& field, int bit)
{
    try {
        const auto p
            = database.findProperty(dao::PropertyOwner::ofField(table, field), QStringLiteral("Priorite"));
        // Only bits 0 to 2 are read. A Priorite of 5 answers true for bits 0 and 2 and false for
        // bit 1.
        return p && bit >= 0 && bit <= 2 && (p->Value.toLong() >> bit & 1) != 0;
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

QString ViewLockMessage(int errorNumber)
{
    // Error 3167 has its own message and the listed errors share another. Every other number gives
    // "".
    if (errorNumber == 3167)
        return QStringLiteral("!# Cette vue vient d'être supprimée par un autre poste !");
    static const int locks[]
        = { 3046, 3158, 3186, 3187, 3188, 3189, 3197, 3202, 3211, 3212, 3218, 3260, 3261, 3262, 3263 };
    for (int n : locks)
        if (n == errorNumber)
            return QStringLiteral("!# Attention, un autre poste est en modification@sur cette vue !");
    return {};
}

bool CopyPickedCriterionValue(CriteriaRows& window, Database& database, core::ListWindow& selection, int row)
{
    QString table, field;
    SplitFieldReference(window.criterionField(row), table, field);
    if (field.isEmpty())
        return false;
    if (table.isEmpty())
        table = selection.GetTable();
    // A Null value is shown as an empty criterion value. The helper returns true, so each
    // successful path ends through it.
    auto show = [&](const vb::Variant& v) {
        window.setCriterionValue(row, v.isNull() ? QString() : vb::CStr(v));
        return true;
    };
    try {
        // The open recordset is searched first for a column drawn from that table and field, names
        // compared without case.
        if (dao::Recordset* rs = selection.GetRcs()) {
            const auto& fields = rs->Fields();
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i].SourceTable.toUpper() == table.toUpper()
                    && fields[i].SourceField.toUpper() == field.toUpper())
                    return show(rs->value(int(i)));
        }
        // Found again by its identity on the table's primary index.
        const std::vector<vb::Variant> keys = selection.GetIDs();
        // Only 1 to 7 key values can be used for the seek; none or more copy nothing.
        if (keys.empty() || keys.size() > 7)
            return false;
        QString primary;
        // The last primary index found is used. Without one, or without the field in the table,
        // nothing is copied.
        for (const dao::Index& x : database.tableDef(table).Indexes)
            if (x.Primary)
                primary = x.Name;
        if (primary.isEmpty() || !database.tableDef(table).field(field))
            return false;
        auto rs = database.OpenRecordset(table, dao::dbOpenTable);
        rs->setIndex(primary);
        rs->Seek(QStringLiteral("="), keys);
        if (rs->NoMatch())
            return false;
        return show(rs->value(field));
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

void CreateViewTables(Database& database)
{
    using namespace dao;
    // Each table is created in its own try, so a failure on SysVues does not stop SysPositListes.
    // Errors end the step silently.
    try {
        if (!database.tableExists(QStringLiteral("SysVues"))) {
            TableDef t;
            t.Name = QStringLiteral("SysVues");
            Field id(QStringLiteral("ID"), dbLong);
            id.Attributes = dbAutoIncrField;
            Field nom(QStringLiteral("Nom"), dbText, 50);
            nom.AllowZeroLength = true;
            t.Fields = { Field(QStringLiteral("TypeVue"), dbText, 10),
                Field(QStringLiteral("Table"), dbText, 30), nom, id,
                Field(QStringLiteral("Modifiable"), dbBoolean), Field(QStringLiteral("Largeurs"), dbMemo),
                Field(QStringLiteral("Titres"), dbMemo), Field(QStringLiteral("Formats"), dbMemo),
                Field(QStringLiteral("Couleurs"), dbMemo), Field(QStringLiteral("Défaut"), dbBoolean),
                Field(QStringLiteral("Sql"), dbMemo), Field(QStringLiteral("ColFixe"), dbByte),
                Field(QStringLiteral("ParamType"), dbText, 10), Field(QStringLiteral("ParamNum"), dbByte),
                Field(QStringLiteral("TotalisableCol"), dbMemo),
                Field(QStringLiteral("nLigParEnreg"), dbByte) };
            // Every text and memo field accepts an empty string.
            for (Field& f : t.Fields)
                if (f.Type == dbText || f.Type == dbMemo)
                    f.AllowZeroLength = true;
            Index primary;
            primary.Name = QStringLiteral("Primaire");
            primary.Fields = Index::parseFields(QStringLiteral("ID"));
            primary.Primary = true;
            primary.Unique = true;
            Index byType;
            byType.Name = QStringLiteral("TypeVue");
            byType.Fields = Index::parseFields(QStringLiteral("TypeVue;Nom"));
            Index byDefault;
            byDefault.Name = QStringLiteral("Défaut");
            byDefault.Fields = Index::parseFields(QStringLiteral("TypeVue;Défaut"));
            Index byParam;
            byParam.Name = QStringLiteral("ParamTypeNum");
            byParam.Fields = Index::parseFields(QStringLiteral("ParamType;ParamNum"));
            t.Indexes = { primary, byType, byDefault, byParam };
            database.appendTableDef(t);
        } else if (!database.tableDef(QStringLiteral("SysVues")).field(QStringLiteral("nLigParEnreg"))) {
            database.appendField(QStringLiteral("SysVues"), Field(QStringLiteral("nLigParEnreg"), dbByte));
        }
    } catch (const vb::RuntimeError&) {
    }
    try {
        if (!database.tableExists(QStringLiteral("SysPositListes"))) {
            TableDef t;
            t.Name = QStringLiteral("SysPositListes");
            t.Fields = { Field(QStringLiteral("TypeVue"), dbText, 10),
                Field(QStringLiteral("NomParent"), dbText, 62), Field(QStringLiteral("Left"), dbLong),
                Field(QStringLiteral("Top"), dbLong), Field(QStringLiteral("Width"), dbLong),
                Field(QStringLiteral("Height"), dbLong) };
            // Only NomParent accepts an empty string.
            t.Fields[1].AllowZeroLength = true;
            Index id;
            id.Name = QStringLiteral("ID");
            id.Fields = Index::parseFields(QStringLiteral("TypeVue;NomParent"));
            t.Indexes = { id };
            database.appendTableDef(t);
        }
    } catch (const vb::RuntimeError&) {
    }
}

} // namespace fo::lists
