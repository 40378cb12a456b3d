// The tables an SQL text names, and the joins that bring a condition's tables into a FROM clause
// through the relations of the database.
#pragma once

#include <QString>

namespace fo::dao {
class Database;
}

namespace fo::report {

// The table names found, each in square brackets, separated by ";" and framed by blanks
// (" [A];[B] "). fromClause: the text is a FROM clause, whose leading comma list counts too.
QString ParseFromClause(const QString& text, bool fromClause);

// Extends from in place so that every table the expression names is joined. Returns an empty
// text, or the French message naming a table that cannot be joined: no relation links it, or
// only one that would repeat each row of the query once per row of that table.
QString BuildJoinedSelect(const QString& expression, QString& from, dao::Database& database);

} // namespace fo::report
