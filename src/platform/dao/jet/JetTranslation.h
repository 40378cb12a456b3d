// The result of translating one Jet statement: SQLite text with its parameters, or a DDL command.
#pragma once

#include "JetAst.h"

#include <QString>
#include <vector>

namespace fo::jet {

// A data definition statement, described so that the database layer can update its catalogue
// together with the SQLite schema.
struct JetDdlCommand {
    enum class Kind { None, CreateTable, CreateIndex, DropTable, DropIndex, AddColumn, DropColumn };
    Kind kind = Kind::None;
    QString table;
    std::vector<ColumnDef> columns; // CreateTable, AddColumn (one), DropColumn (one, name only)
    QString indexName;
    std::vector<std::pair<QString, bool>> indexFields; // field, descending
    bool unique = false;
    bool primary = false;
    bool disallowNull = false;
    bool ignoreNull = false;
};

// A column of a SELECT's result, so that the caller reads REAL day numbers as dates, REAL
// amounts as Currency and -1/0 as yes/no, and can create a SELECT INTO target with its types.
struct JetResultColumn {
    QString name;     // the field name the recordset shows; "*" for every field of table (all tables when empty)
    int typeCode = 0; // declared type when known, 0 otherwise
    QString table;    // source table of a plain field or of "*"
    QString field;    // source field of a plain field
};

struct JetTranslation {
    enum class Kind { Select, SelectInto, Insert, Update, Delete, Ddl };
    Kind kind = Kind::Select;
    // SQLite text. For SelectInto: "CREATE TABLE target AS SELECT ..."; selectSql holds the
    // SELECT alone for a caller that creates the table itself.
    QString sql;
    QString selectSql;
    QString intoTable;
    // Bound as ?1, ?2, ... in this order: the PARAMETERS declarations, then the undeclared
    // names that the statement uses as parameters (type code 0).
    std::vector<ParameterDecl> parameters;
    JetDdlCommand ddl;
    std::vector<JetResultColumn> columns; // Select and SelectInto

    bool isReadOnly() const { return kind == Kind::Select; }
};

} // namespace fo::jet
