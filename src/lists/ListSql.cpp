// The list window's statement composition.
#include "ListSql.h"

#include "ListQueryServices.h"
#include "platform/dao/Database.h"
#include "platform/dao/TableDef.h"

namespace fo::lists {

// ANDs the principal clause, then the filter, into parts.where, each in parentheses, and changes
// parts in place. Example: where "A=1" and principal "B=2" give "(A=1) AND (B=2)"; a filter "C"
// then gives "((A=1) AND (B=2)) AND (C)". Blank clauses are skipped. Relation joins are added for
// the WHERE only when it gained a clause, and for the SELECT whenever there is a database.
QString ComposeSqlListe(dao::Database* database, SqlClauses& parts, const QString& principal,
    const QString& filter, const QString& baseTable)
{
    bool added = false;
    for (const QString& raw : { principal, filter }) {
        const QString clause = raw.trimmed();
        if (clause.isEmpty())
            continue;
        if (parts.where.isEmpty())
            parts.where = QLatin1Char('(') + clause + QLatin1Char(')');
        else
            parts.where
                = QLatin1Char('(') + parts.where + QStringLiteral(") AND (") + clause + QLatin1Char(')');
        added = true;
    }
    if (database) {
        if (added)
            AddRelationJoins(*database, parts.where, parts.from, baseTable);
        AddRelationJoins(*database, parts.select, parts.from, baseTable);
    }
    return JoinSqlClauses(parts);
}

// Adds DISTINCTROW after the first SELECT token, whose 6 letters are skipped. A statement already
// starting with DISTINCT, which also covers DISTINCTROW, or one with no SELECT, is returned
// unchanged. The spacing after SELECT becomes a single space.
QString InsertDistinctRow(const QString& statement)
{
    const int select = ScanSqlToken(statement, u"SELECT", 0, true);
    if (select < 0)
        return statement;
    if (statement.mid(select + 6).trimmed().startsWith(QStringLiteral("DISTINCT"), Qt::CaseInsensitive))
        return statement;
    return statement.left(select + 6) + QStringLiteral(" DISTINCTROW ") + statement.mid(select + 6).trimmed();
}

// Returns the order list between ORDER BY and any WITH, or empty when there is none: "WHERE x
// ORDER BY Nom DESC, Num WITH y" gives "Nom DESC, Num". The 5 and 2 skip "ORDER" and "BY",
// whatever lies between them.
QString OrderByText(const QString& rest)
{
    const int order = ScanSqlToken(rest, u"ORDER BY", 0, true);
    if (order < 0)
        return {};
    QString text = rest.mid(order + 5).trimmed(); // after "ORDER"
    text = text.mid(2).trimmed(); // after "BY"
    const int with = ScanSqlToken(text, u"WITH", 0, true);
    if (with >= 0)
        text.truncate(with);
    return text.trimmed();
}

// Only a trailing " DESC" is dropped: "Nom DESC, Num" gives "Nom", while "Nom ASC" stays as it is.
QString FirstOrderItem(const QString& rest)
{
    const QStringList items = SelectItems(OrderByText(rest));
    if (items.isEmpty())
        return {};
    QString item = items.first();
    if (item.endsWith(QStringLiteral(" DESC"), Qt::CaseInsensitive))
        item.chop(5);
    return item.trimmed();
}

// Keeps what precedes ORDER BY and everything from its WITH on, replacing only the order list.
// Example: "GROUP BY a ORDER BY b WITH y" with "c", descending, gives "GROUP BY a ORDER BY c DESC
// WITH y". With no ORDER BY, the clause is appended to the whole of rest.
QString ReplaceOrderBy(const QString& rest, const QString& expression, bool descending)
{
    const int order = ScanSqlToken(rest, u"ORDER BY", 0, true);
    QString head = order < 0 ? rest : rest.left(order);
    QString tail;
    if (order >= 0) {
        const int with = ScanSqlToken(rest, u"WITH", order, true);
        if (with >= 0)
            tail = QLatin1Char(' ') + rest.mid(with).trimmed();
    }
    head = head.trimmed();
    return (head.isEmpty() ? QString() : head + QLatin1Char(' ')) + QStringLiteral("ORDER BY ") + expression
        + (descending ? QStringLiteral(" DESC") : QString()) + tail;
}

// Wraps each ORDER BY item that names a memo field in Left$(…, 50), keeping its direction as
// written. parts.rest is rewritten only when some item changed, with the items joined by ", " and
// any WITH kept. The return value says whether it was rewritten.
bool RewriteMemoOrderBy(dao::Database& database, SqlClauses& parts, const QString& baseTable)
{
    const QString order = OrderByText(parts.rest);
    if (order.isEmpty())
        return false;
    QStringList items = SelectItems(order);
    bool changed = false;
    for (QString& item : items) {
        QString expr = item;
        QString direction;
        for (const char* word : { " DESC", " ASC" })
            if (expr.endsWith(QLatin1String(word), Qt::CaseInsensitive)) {
                direction = expr.right(int(qstrlen(word)));
                expr.chop(int(qstrlen(word)));
                expr = expr.trimmed();
            }
        const FieldInfo info = GetFieldInfo(database, expr, baseTable);
        if (info.found && info.type == dao::dbMemo) {
            item = QStringLiteral("Left$(") + expr + QStringLiteral(", 50)") + direction;
            changed = true;
        }
    }
    if (changed) {
        // Always found here, since the order text was not empty.
        const int at = ScanSqlToken(parts.rest, u"ORDER BY", 0, true);
        const int with = ScanSqlToken(parts.rest, u"WITH", at, true);
        parts.rest = parts.rest.left(at) + QStringLiteral("ORDER BY ") + items.join(QStringLiteral(", "))
            + (with >= 0 ? QLatin1Char(' ') + parts.rest.mid(with) : QString());
    }
    return changed;
}

// Uses only the first order item; descending is read from the end of the whole order list.
// "Left$(Notes, 50)" is unwrapped to "Notes" by cutting at its last comma, which also drops any
// direction after it. The field is resolved through the database, or split as table.field, with
// the base table by default.
SortKey SortKeyFromOrderBy(dao::Database* database, const QString& orderByPart, const QString& baseTable)
{
    SortKey key;
    const QString order = OrderByText(orderByPart);
    if (order.isEmpty())
        return key;
    key.known = true;
    key.descending = order.endsWith(QStringLiteral("DESC"), Qt::CaseInsensitive);
    QString item = order.section(QLatin1Char(','), 0, 0).trimmed();
    if (item.startsWith(QStringLiteral("Left$("), Qt::CaseInsensitive)) {
        item = item.mid(6);
        const int comma = item.lastIndexOf(QLatin1Char(','));
        if (comma >= 0)
            item.truncate(comma);
    } else if (key.descending && item.endsWith(QStringLiteral("DESC"), Qt::CaseInsensitive)) {
        item.chop(4);
    }
    item = item.trimmed();
    if (item.endsWith(QStringLiteral(" ASC"), Qt::CaseInsensitive))
        item = item.chopped(4).trimmed();
    if (database) {
        const FieldInfo info = GetFieldInfo(*database, item, baseTable);
        key.table = info.table;
        key.field = info.field;
    } else {
        SplitFieldReference(item, key.table, key.field);
        if (key.table.isEmpty())
            key.table = baseTable;
    }
    return key;
}

// Returns a field type, or 0 when it is unknown. Outer parentheses are stripped first. MAX, MIN,
// FIRST, LAST and NZ take their first argument's type, while SUM and AVG keep only currency. IIf
// takes the branches' common type, or the one that is known when the other is 0. The date
// functions give a date and CCur gives currency. Any other function is 0.
int InferExpressionType(dao::Database* database, const QString& expression, const QString& baseTable)
{
    QString e = expression.trimmed();
    while (e.startsWith(QLatin1Char('(')) && e.endsWith(QLatin1Char(')'))
        && SelectItems(e.mid(1, e.size() - 2)).size() == 1
        && e.count(QLatin1Char('(')) == e.count(QLatin1Char(')')))
        e = e.mid(1, e.size() - 2).trimmed();
    const int open = e.indexOf(QLatin1Char('('));
    if (open > 0 && e.endsWith(QLatin1Char(')'))) {
        const QString name = e.left(open).trimmed().toUpper();
        const QStringList args = SelectItems(e.mid(open + 1, e.size() - open - 2));
        if (name == QLatin1String("MAX") || name == QLatin1String("MIN") || name == QLatin1String("FIRST")
            || name == QLatin1String("LAST") || name == QLatin1String("NZ"))
            return args.isEmpty() ? 0 : InferExpressionType(database, args.first(), baseTable);
        if (name == QLatin1String("SUM") || name == QLatin1String("AVG")) {
            const int t = args.isEmpty() ? 0 : InferExpressionType(database, args.first(), baseTable);
            return t == dao::dbCurrency ? dao::dbCurrency : 0;
        }
        if (name == QLatin1String("IIF") && args.size() == 3) {
            const int a = InferExpressionType(database, args[1], baseTable);
            const int b = InferExpressionType(database, args[2], baseTable);
            if (a == b || b == 0)
                return a;
            return a == 0 ? b : 0;
        }
        if (name == QLatin1String("CDATE") || name == QLatin1String("DATEADD")
            || name == QLatin1String("DATESERIAL") || name == QLatin1String("DATEVALUE"))
            return dao::dbDate;
        if (name == QLatin1String("CCUR"))
            return dao::dbCurrency;
        return 0;
    }
    // A name with spaces but no brackets is taken as an expression, not a field, and is left
    // unknown.
    if (!database || e.isEmpty() || (e.contains(QLatin1Char(' ')) && !e.contains(QLatin1Char('['))))
        return 0;
    const FieldInfo info = GetFieldInfo(*database, e, baseTable);
    return info.found ? info.type : 0;
}

// Wraps each expression in SUM( unless it already starts with it, over the composed FROM and WHERE
// only, with no ordering. Example: "Montant" and "SUM(Qte)" give "SELECT SUM(Montant), SUM(Qte)
// FROM …".
QString TotalsSql(const SqlClauses& composed, const QStringList& expressions)
{
    QStringList sums;
    for (const QString& e : expressions) {
        const QString t = e.trimmed();
        sums << (t.startsWith(QStringLiteral("SUM("), Qt::CaseInsensitive)
                ? t
                : QStringLiteral("SUM(") + t + QLatin1Char(')'));
    }
    QString sql = QStringLiteral("SELECT ") + sums.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + composed.from;
    if (!composed.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + composed.where;
    return sql;
}

} // namespace fo::lists
