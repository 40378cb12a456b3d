// Syntax tree of a Jet SQL statement, as the parser builds it and the translator emits it.
#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace fo::jet {

struct SelectStmt;
struct Expr;
using ExprPtr = std::shared_ptr<Expr>;

struct Expr {
    enum class Kind {
        Number,   // text = literal
        String,   // text = value
        Date,     // number = day number
        Null,
        Boolean,  // number = -1 or 0
        Column,   // qualifier.name
        Star,     // qualifier.* inside COUNT(*) or a select list
        Unary,    // text = "-", "+", "NOT"; args[0]
        Binary,   // text = operator (upper case for AND, OR, MOD, LIKE); args[0], args[1]
        Call,     // text = function name as written; args
        IsNull,   // args[0] IS [NOT] NULL
        Between,  // args[0] [NOT] BETWEEN args[1] AND args[2]
        InList,   // args[0] [NOT] IN (args[1..])
        InSelect, // args[0] [NOT] IN (select)
        Exists,   // [NOT] EXISTS (select)
        Subquery, // (select) as a value
    };
    Kind kind;
    QString text;
    QString qualifier;
    double number = 0;
    bool negated = false;
    int position = 0;
    int depth = 1; // height of the tree below, bounded by the parser
    std::vector<ExprPtr> args;
    std::shared_ptr<SelectStmt> select;
};

struct TableRef;
using TableRefPtr = std::shared_ptr<TableRef>;

struct TableRef {
    enum class Kind { Table, Join, Subquery };
    Kind kind = Kind::Table;
    QString name;
    QString alias;
    QString joinType; // "INNER", "LEFT", "RIGHT"
    TableRefPtr left, right;
    ExprPtr on;
    std::shared_ptr<SelectStmt> select;
    int position = 0;
};

struct SelectItem {
    ExprPtr expr;
    QString alias;
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
};

struct SelectCore {
    bool distinct = false;
    bool distinctRow = false;
    long long top = -1;
    std::vector<SelectItem> items;
    QString intoTable;
    std::vector<TableRefPtr> from; // comma-separated entries
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
};

struct SelectStmt {
    std::vector<SelectCore> cores;
    std::vector<bool> unionAll; // between cores[i] and cores[i + 1]
    std::vector<OrderItem> orderBy;
};

struct ParameterDecl {
    QString name;
    QString typeName;
    int typeCode = 0;
};

struct ColumnDef {
    QString name;
    QString typeName;
    int typeCode = 0;
    int size = 0;
    bool autoIncrement = false;
    bool notNull = false;
    bool primaryKey = false;
    bool unique = false;
};

struct Statement {
    enum class Kind { Select, Insert, Update, Delete, CreateTable, CreateIndex, DropTable, DropIndex, AlterAddColumn, AlterDropColumn };
    Kind kind = Kind::Select;
    std::vector<ParameterDecl> parameters;
    std::shared_ptr<SelectStmt> select;          // SELECT, INSERT ... SELECT
    QString table;                               // INSERT/DELETE/DDL target
    std::vector<QString> columns;                // INSERT column list
    std::vector<std::vector<ExprPtr>> values;    // INSERT ... VALUES rows
    TableRefPtr updateSource;                    // UPDATE table or join
    std::vector<std::pair<ExprPtr, ExprPtr>> assignments;
    QString deleteQualifier;                     // DELETE t.* FROM
    std::vector<TableRefPtr> deleteFrom;
    ExprPtr where;
    // DDL
    std::vector<ColumnDef> columnDefs;
    QString indexName;
    std::vector<std::pair<QString, bool>> indexFields; // name, descending
    bool unique = false;
    bool primary = false;
    bool disallowNull = false;
    bool ignoreNull = false;
};

} // namespace fo::jet
