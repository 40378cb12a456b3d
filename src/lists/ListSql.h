// The list window's statement: where clauses added to a view's SQL, DISTINCTROW, memo sorts,
// the sort column and the totals query.
#pragma once

#include "SqlText.h"

#include <QString>
#include <QStringList>

namespace fo::dao {
class Database;
}

namespace fo::lists {

// Adds the principal and filter clauses (each when not empty) to the statement's WHERE part,
// widens the FROM part with the joins they and the SELECT list need, and returns the statement
// rebuilt from parts (updated too). The existing condition keeps its own parentheses, so that
// an OR inside it never swallows an added clause.
QString ComposeSqlListe(dao::Database* database, SqlClauses& parts, const QString& principal,
    const QString& filter, const QString& baseTable);

// " DISTINCTROW " after the leading "SELECT".
QString InsertDistinctRow(const QString& statement);

// ORDER BY items that are memo fields become Left$(item, 50), a trailing DESC kept after it.
// False when nothing changed.
bool RewriteMemoOrderBy(dao::Database& database, SqlClauses& parts, const QString& baseTable);

// How the list is sorted, from its ORDER BY part.
struct SortKey {
    bool known = false; // the part is not empty
    bool descending = false;
    QString table;
    QString field;
};
SortKey SortKeyFromOrderBy(dao::Database* database, const QString& orderByPart, const QString& baseTable);
// The ORDER BY items' text without "ORDER BY" (rest of a statement may start with GROUP BY).
QString OrderByText(const QString& rest);
// First ORDER BY item without " DESC".
QString FirstOrderItem(const QString& rest);
// The rest with its ORDER BY replaced by the given expression.
QString ReplaceOrderBy(const QString& rest, const QString& expression, bool descending);

// The type a computed column's expression gives (Max of a date is a date, a sum of amounts an
// amount, IIf takes the type of its branches); 0 when it cannot be told.
int InferExpressionType(dao::Database* database, const QString& expression, const QString& baseTable);

// One query that sums the expressions over the list's rows; an expression that already is a
// SUM stays as it is.
QString TotalsSql(const SqlClauses& composed, const QStringList& expressions);

} // namespace fo::lists
