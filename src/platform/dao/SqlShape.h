// Reads the shape of a SQLite SELECT: its single base table (so a dynaset can write back), and
// qualifies table names with the schema of the database the statement runs on.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace fo::dao {

struct BaseTable {
    bool found = false;
    QString schema; // as written, empty when unqualified
    QString table;
    QString alias; // the name rows are qualified with in the statement
};

// The one table of a plain SELECT (no join, grouping, DISTINCT or aggregate); not found otherwise.
BaseTable findBaseTable(const QString& sql);

// True when a row of the SELECT may stand for several rows of its tables or come from one of
// several SELECTs: a grouping or a compound (UNION, INTERSECT, EXCEPT) anywhere in it.
bool groupsOrCombines(const QString& sql);

// The tables of a SELECT's FROM by their side of its joins: those an outer join may leave Null
// (the one after a LEFT JOIN) and the others; unclear where a RIGHT or FULL join, a parenthesis
// or a subquery among them leaves it unsaid.
struct JoinSides {
    QStringList outer;
    QStringList inner;
    bool unclear = false;
};
JoinSides joinSides(const QString& sql);

// The SELECT with the base table's rowid and row version as its first two columns.
QString injectRowid(const QString& sql, const BaseTable& base);

// Puts "schema." before every table name (after FROM, JOIN, INTO, UPDATE, and in FROM lists)
// for which isTable answers true, so that statements name the right file's tables.
// An INSERT without a column list gets the table's own columns (the row version stays out).
// schemaOf, when given, names the schema of a table living in another file (an attached table);
// an empty answer keeps schema.
QString qualifyTables(const QString& sql, const QString& schema, const std::function<bool(const QString&)>& isTable,
                      const std::function<QStringList(const QString&)>& columnsOf = {},
                      const std::function<QString(const QString&)>& schemaOf = {});

} // namespace fo::dao
