// The query editor's logic.
#include "lists/QueryBuilder.h"

#include "lists/ListSql.h"
#include "lists/SqlText.h"
#include "platform/dao/Database.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/RuntimeError.h"

#include <QRegularExpression>

namespace fo::lists {

namespace {

// Calls out(piece, isLiteral) for each run of the text; literals are '...', "...", #...# and [...].
template <typename F>
void forEachRun(const QString& sql, F out)
{
    // Walks the text once: characters outside any literal collect in plain, and each literal is
    // emitted whole with its delimiters. The pieces come out in order, so joining them gives back
    // the input.
    int i = 0;
    QString plain;
    while (i < sql.size()) {
        const QChar c = sql[i];
        // close stays null unless c opens a literal. A '#' opens one only when a digit follows, so
        // a lone '#' stays plain text.
        QChar close;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            close = c;
        else if (c == QLatin1Char('['))
            close = QLatin1Char(']');
        else if (c == QLatin1Char('#') && i + 1 < sql.size() && sql[i + 1].isDigit())
            close = QLatin1Char('#');
        if (close.isNull()) {
            plain += c;
            ++i;
            continue;
        }
        // Scans for the closing delimiter. When there is none, j ends at sql.size() and mid()
        // takes the literal to the end of the text, so the loop stops there.
        int j = i + 1;
        for (; j < sql.size(); ++j) {
            if (sql[j] == close) {
                // A doubled quote stays inside its literal.
                if ((close == QLatin1Char('\'') || close == QLatin1Char('"')) && j + 1 < sql.size() && sql[j + 1] == close) {
                    ++j;
                    continue;
                }
                break;
            }
        }
        // Plain text gathered before the literal is flushed first, keeping the pieces in the order
        // they appear.
        if (!plain.isEmpty()) {
            out(plain, false);
            plain.clear();
        }
        out(sql.mid(i, j + 1 - i), true);
        i = j + 1;
    }
    if (!plain.isEmpty())
        out(plain, false);
}

// Offset of the first case-insensitive match of needle in the non-literal text at or after from,
// else -1. position is the offset of the current piece in the whole text. Example: in "a';'b;" the
// needle ";" skips the literal "';'" and is found at 5. A match that would span a literal is not
// found.
int findOutside(const QString& text, const QString& needle, int from = 0)
{
    int position = 0;
    int found = -1;
    forEachRun(text, [&](const QString& piece, bool literal) {
        if (found < 0 && !literal) {
            // Turns the whole-text from into an index inside this piece; 0 for pieces that start
            // after from.
            const int start = qMax(0, from - position);
            if (start < piece.size()) {
                const int at = piece.indexOf(needle, start, Qt::CaseInsensitive);
                if (at >= 0)
                    found = position + at;
            }
        }
        position += piece.size();
    });
    return found;
}

// Converts a SQL literal into the text the builder shows. Quotes are stripped and doubled quotes
// undone, and a "#...#" literal goes through DelimitLiteral. A yes/no becomes "Vrai"/"Faux". For
// type codes dbByte to dbDouble the decimal point becomes a comma, e.g. "3.5" gives "3,5". Any
// other text is returned trimmed.
QString unquoted(const QString& literal, int type)
{
    QString v = literal.trimmed();
    if (v.size() >= 2 && v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))
        return v.mid(1, v.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        return v.mid(1, v.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    if (v.startsWith(QLatin1Char('#')))
        return DelimitLiteral(v);
    if (type == dao::dbBoolean) {
        if (v == QLatin1String("-1") || v.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Vrai");
        if (v == QLatin1String("0") || v.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Faux");
    }
    if (type >= dao::dbByte && type <= dao::dbDouble)
        return QString(v).replace(QLatin1Char('.'), QLatin1Char(','));
    return v;
}

// The builder's text of a literal, when it gives back the same literal.
bool builderValue(const QString& literal, int type, QString& text)
{
    // Formats the builder's text again with a throwaway parameter table and accepts it only if
    // that reproduces the literal. False makes the callers fall back to SQL mode, since the
    // builder would write a different condition.
    text = unquoted(literal, type);
    QueryParameterTable parameters;
    const QString again = FormatSqlValue(text, type, parameters);
    QString original = literal.trimmed();
    // A literal written True or False is compared as -1 or 0.
    if (type == dao::dbBoolean && (original.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0))
        original = QStringLiteral("-1");
    if (type == dao::dbBoolean && (original.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0))
        original = QStringLiteral("0");
    // A double-quoted literal also passes when the single-quoted rewrite has the same content,
    // e.g. "ab" and 'ab'.
    return again == original || (again.startsWith(QLatin1Char('\'')) && original.startsWith(QLatin1Char('"'))
               && unquoted(again, type) == unquoted(original, type));
}

// A bracketed name of a field compares with that field: read back as a parameter of the same
// name, it would be asked for instead.
bool namesAField(dao::Database& database, const QString& baseTable, const QString& literal)
{
    const QString v = literal.trimmed();
    return v.startsWith(QLatin1Char('[')) && GetFieldInfo(database, v, baseTable).found;
}

QString qualified(const FieldInfo& info)
{
    // The "[T].[F]" form that QueryBuilderState keeps for fields and sort tags.
    return QLatin1Char('[') + info.table + QStringLiteral("].[") + info.field + QLatin1Char(']');
}

// True for the base table itself, or for a table with a relation to the base in either direction.
// Tables reached only through another table do not count.
bool related(dao::Database& database, const QString& table, const QString& base)
{
    if (table.compare(base, Qt::CaseInsensitive) == 0)
        return true;
    for (const dao::Relation& r : database.relations())
        if ((r.Table.compare(table, Qt::CaseInsensitive) == 0 && r.ForeignTable.compare(base, Qt::CaseInsensitive) == 0)
            || (r.ForeignTable.compare(table, Qt::CaseInsensitive) == 0 && r.Table.compare(base, Qt::CaseInsensitive) == 0))
            return true;
    return false;
}

// Splits at the top-level ANDs, keeping the AND of a BETWEEN with it.
QStringList conditions(const QString& where)
{
    // When BETWEEN comes before the next AND, that AND is its bound separator and is skipped
    // without moving start. Example: "A BETWEEN 1 AND 2 AND B=3" gives "A BETWEEN 1 AND 2" and
    // "B=3". Text with no AND comes back as a single item.
    QStringList out;
    int start = 0;
    int from = 0;
    bool inBetween = false;
    for (;;) {
        const int between = ScanSqlToken(where, u"BETWEEN", from, true);
        const int andAt = ScanSqlToken(where, u"AND", from, true);
        if (andAt < 0)
            break;
        if (between >= 0 && between < andAt) {
            inBetween = true;
            // Moves past the word BETWEEN (7 characters), so the next search finds its AND.
            from = between + 7;
            continue;
        }
        if (inBetween) {
            inBetween = false;
            from = andAt + 3;
            continue;
        }
        out << where.mid(start, andAt - start).trimmed();
        start = from = andAt + 3;
    }
    // The text after the last split AND is always added, even when it is empty.
    out << where.mid(start).trimmed();
    return out;
}

} // namespace

// Only non-literal pieces are rewritten, so quotes, dates and bracketed names are never padded or
// changed. Padding "(" and ")" with blanks lets later token searches find words written next to a
// parenthesis.
QString NormaliseOutsideLiterals(const QString& sql)
{
    QString out;
    forEachRun(sql.trimmed(), [&out](const QString& piece, bool literal) {
        if (literal) {
            out += piece;
            return;
        }
        QString p = piece;
        ReplaceAll(p, QStringLiteral("SELECT*"), QStringLiteral("SELECT *"));
        ReplaceAll(p, QStringLiteral("*FROM"), QStringLiteral("* FROM"));
        p.replace(QLatin1Char('('), QStringLiteral(" ( "));
        p.replace(QLatin1Char(')'), QStringLiteral(" ) "));
        p.replace(QLatin1Char('\r'), QLatin1Char(' '));
        p.replace(QLatin1Char('\n'), QLatin1Char(' '));
        out += p;
    });
    // Trimmed before and after the chop, so a ";" followed by blanks is removed with them.
    out = out.trimmed();
    if (out.endsWith(QLatin1Char(';')))
        out.chop(1);
    return out.trimmed();
}

QString CollapseBlanksOutsideLiterals(const QString& sql)
{
    QString out;
    forEachRun(sql, [&out](const QString& piece, bool literal) {
        if (literal) {
            out += piece;
            return;
        }
        QString p = piece;
        // Repeated until no double blank is left, since one replace pass may leave some, e.g. four
        // blanks become two.
        while (p.contains(QStringLiteral("  ")))
            p.replace(QStringLiteral("  "), QStringLiteral(" "));
        out += p;
    });
    return out;
}

QString CheckTypedQuery(const QString& sql)
{
    const QString refused = QStringLiteral("!#Seules les requêtes de type SELECT sont acceptées.");
    QString text = sql.trimmed();
    // Any number of trailing semicolons is accepted and dropped before the checks.
    while (text.endsWith(QLatin1Char(';'))) {
        text.chop(1);
        text = text.trimmed();
    }
    // One statement: after a PARAMETERS declaration's ";", no other ";" outside literals.
    int from = 0;
    // With a leading PARAMETERS declaration, the first ";" outside literals ends it, and the
    // search for a second statement starts just after it. A declaration with no ";" is refused.
    if (ScanSqlToken(text, u"PARAMETERS") == 0) {
        from = findOutside(text, QStringLiteral(";"));
        if (from < 0)
            return refused;
        ++from;
    }
    if (findOutside(text, QStringLiteral(";"), from) >= 0)
        return refused;
    // Normalised first so that the clause split and token searches see spaced words.
    const SqlClauses parts = SplitSqlClauses(NormaliseOutsideLiterals(text));
    if (!parts.hasSelect || parts.select.isEmpty())
        return refused;
    // An INTO token in either the select list or the rest of the statement is refused, as SELECT
    // ... INTO writes a table.
    if (ScanSqlToken(parts.select, u"INTO") >= 0 || ScanSqlToken(parts.rest, u"INTO") >= 0)
        return refused;
    return {};
}

QueryBuilderState ParseQueryStatement(dao::Database& database, const QString& baseTable, const QString& sql)
{
    QueryBuilderState state;
    const QString trimmed = sql.trimmed();
    // Empty text gives an empty builder state, not SQL mode.
    if (trimmed.isEmpty())
        return state;
    QueryBuilderState sqlMode;
    sqlMode.sqlMode = true;
    const SqlClauses parts = SplitSqlClauses(NormaliseOutsideLiterals(trimmed));
    // Statements with a PARAMETERS declaration are kept as SQL text.
    if (parts.select.isEmpty() || parts.from.isEmpty() || !parts.parameters.isEmpty())
        return sqlMode;
    QStringList tables;
    try {
        // Each displayed item must be a known field with no parenthesis, so any function or
        // expression sends the statement to SQL mode. Every table used is collected in tables for
        // the relation check at the end.
        for (const QString& raw : SelectItems(parts.select)) {
            const FieldInfo info = GetFieldInfo(database, raw.trimmed(), baseTable);
            if (!info.found || raw.contains(QLatin1Char('(')))
                return sqlMode;
            tables << info.table;
            state.displayed << qualified(info);
        }
        if (!parts.where.isEmpty()) {
            const QStringList list = conditions(parts.where);
            // More than four conditions cannot fit the four filter rows.
            if (list.size() > 4)
                return sqlMode;
            // Two-character operators are tried before "=", "<" and ">", so "[A]>=3" splits at
            // ">=" rather than leaving "[A]>" as the field. The words are padded so they match
            // only as whole words. findOutside skips literals, so in "[A] LIKE '=x'" the "="
            // inside the quote is not taken.
            static const char* operators[] = { ">=", "<=", "<>", "=", "<", ">", " LIKE ", " IN ", " BETWEEN " };
            for (QString condition : list) {
                condition = condition.trimmed();
                // One outer pair of parentheses around a condition is dropped.
                if (condition.startsWith(QLatin1Char('(')) && condition.endsWith(QLatin1Char(')')))
                    condition = condition.mid(1, condition.size() - 2).trimmed();
                // The builder's rows are only ANDed, so any OR or NOT cannot be represented.
                if (ScanSqlToken(condition, u"OR") >= 0 || ScanSqlToken(condition, u"NOT") >= 0)
                    return sqlMode;
                int at = -1;
                QString op;
                for (const char* o : operators) {
                    at = findOutside(condition, QString::fromLatin1(o));
                    if (at >= 0) {
                        op = QString::fromLatin1(o);
                        break;
                    }
                }
                if (at < 0)
                    return sqlMode;
                const FieldInfo info = GetFieldInfo(database, condition.left(at).trimmed(), baseTable);
                if (!info.found)
                    return sqlMode;
                tables << info.table;
                const QString value = condition.mid(at + op.size()).trimmed();
                static const QRegularExpression boundsAnd(
                    QStringLiteral("\\sAND\\s"), QRegularExpression::CaseInsensitiveOption);
                // Each operand, or each bound of a BETWEEN, is checked for being a bracketed field
                // name. A comparison with another field cannot be represented.
                const QString operands = value.startsWith(QLatin1Char('(')) ? value.mid(1, value.size() - 2) : value;
                for (const QString& operand : SelectItems(operands))
                    for (const QString& bound : operand.split(boundsAnd))
                        if (namesAField(database, baseTable, bound))
                            return sqlMode;
                SelectionCriterion row;
                row.field = qualified(info);
                const QString word = op.trimmed().toUpper();
                // LIKE becomes "Comme". Its value must round-trip and contain "*", "?" or "]".
                if (word == QLatin1String("LIKE")) {
                    row.relation = QStringLiteral("Comme");
                    // Without a wildcard the builder would add "*": not the same condition.
                    if (!builderValue(value, dao::dbText, row.value) || !(row.value.contains(QLatin1Char('*'))
                            || row.value.contains(QLatin1Char('?')) || row.value.contains(QLatin1Char(']'))))
                        return sqlMode;
                } else if (word == QLatin1String("IN")) {
                    // IN needs a parenthesised list. Each item must round-trip and hold no comma,
                    // because the row's value joins items with ", ". Example: IN ('a','b') gives
                    // "a, b". IN (1.5) gives "1,5", which would read back as two items, so it
                    // stays SQL.
                    QString inner = value;
                    if (!inner.startsWith(QLatin1Char('(')) || !inner.endsWith(QLatin1Char(')')))
                        return sqlMode;
                    inner = inner.mid(1, inner.size() - 2);
                    QStringList items;
                    for (const QString& item : SelectItems(inner)) {
                        QString text;
                        if (!builderValue(item, info.type, text) || text.contains(QLatin1Char(',')))
                            return sqlMode;
                        items << text;
                    }
                    row.relation = QStringLiteral("Dans");
                    row.value = items.join(QStringLiteral(", "));
                } else if (word == QLatin1String("BETWEEN")) {
                    // The bounds are split at the first AND. Each must round-trip without a comma.
                    // Example: BETWEEN 1 AND 10 gives "Entre" with "1, 10".
                    const int andAt = ScanSqlToken(value, u"AND", 0, true);
                    QString low, high;
                    if (andAt < 0 || !builderValue(value.left(andAt), info.type, low)
                        || !builderValue(value.mid(andAt + 3), info.type, high) || low.contains(QLatin1Char(','))
                        || high.contains(QLatin1Char(',')))
                        return sqlMode;
                    row.relation = QStringLiteral("Entre");
                    row.value = low + QStringLiteral(", ") + high;
                } else {
                    // Other operators keep their symbol as the relation, e.g. ">=".
                    row.relation = word;
                    if (!builderValue(value, info.type, row.value))
                        return sqlMode;
                }
                state.filters.push_back(row);
            }
        }
        const QString order = OrderByText(parts.rest);
        // A rest that has text but no ORDER BY items holds something the builder does not model.
        if (!parts.rest.isEmpty() && order.isEmpty())
            return sqlMode;
        if (!order.isEmpty()) {
            const QStringList items = SelectItems(order);
            // At most two sort levels.
            if (items.size() > 2)
                return sqlMode;
            for (QString item : items) {
                item = item.trimmed();
                bool descending = false;
                // Drops " DESC" (5 characters) or " ASC" (4) before the field lookup.
                if (item.endsWith(QStringLiteral(" DESC"), Qt::CaseInsensitive)) {
                    descending = true;
                    item.chop(5);
                } else if (item.endsWith(QStringLiteral(" ASC"), Qt::CaseInsensitive)) {
                    item.chop(4);
                }
                const FieldInfo info = GetFieldInfo(database, item.trimmed(), baseTable);
                if (!info.found)
                    return sqlMode;
                tables << info.table;
                state.sorts.push_back({ qualified(info), descending });
            }
        }
        QString base, unused;
        // baseTable may be a qualified reference; only its name part is compared with the
        // collected tables.
        SplitFieldReference(baseTable, unused, base);
        for (const QString& t : tables)
            if (!related(database, t, base))
                return sqlMode;
    } catch (const vb::RuntimeError&) {
        return sqlMode;
    }
    return state;
}

QString BuildQueryStatement(dao::Database& database, const QString& baseTable, const QueryBuilderState& state)
{
    QString base, unused;
    SplitFieldReference(baseTable, unused, base);
    // from starts as the base table's quoted name, or the plain name when quoting gives nothing.
    QString from = jet::JetQuote::name(base).value_or(base);
    AddRelationJoins(database, state.displayed.join(QLatin1Char(' ')), from, base);
    QStringList select;
    for (const QString& f : state.displayed) {
        QString t, n;
        SplitFieldReference(f, t, n);
        select << QuoteFieldName(t, n);
    }
    // With no displayed fields, every field of the base table is selected, when that table exists.
    if (select.isEmpty() && database.tableExists(base))
        for (const dao::Field& f : database.tableDef(base).Fields)
            select << QuoteFieldName(base, f.Name);
    QString parameters;
    // BuildWhereClause also receives parameters and from, which then feed the PARAMETERS line and
    // the FROM part.
    const QString where = BuildWhereClause(&database, state.filters, parameters, from, base).trimmed();
    QStringList order;
    // Sort levels with an empty tag are left out.
    for (const SortLevel& s : state.sorts)
        if (!s.tag.isEmpty())
            order << s.tag + (s.descending ? QStringLiteral(" DESC") : QString());
    QString sql;
    // A PARAMETERS declaration goes first, ended by ";" and a line break.
    if (!parameters.isEmpty())
        sql = QStringLiteral("PARAMETERS ") + parameters + QStringLiteral(";\r\n");
    sql += QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    // Removes double blanks left by the pieces joined above, outside literals only.
    return CollapseBlanksOutsideLiterals(sql);
}

} // namespace fo::lists
