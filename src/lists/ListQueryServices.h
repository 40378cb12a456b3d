// SQL and catalogue services shared by the list window, its dialogs and the record classes.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace fo::dao {
class Database;
}
namespace fo::core {
class ListWindow;
}

namespace fo::lists {

// One row of selection criteria: a field ("F" or "[T].[F]"), a relation ("=", ">", ">=", "<",
// "<=", "<>", "Entre", "Dans", "Comme") and the value as typed.
struct SelectionCriterion {
    QString field;
    QString relation;
    QString value;
};

// Parameters met while a WHERE clause is built (at most 51).
class QueryParameterTable {
public:
    struct Entry {
        QString name;
        int type = 0;
    };
    static constexpr int Capacity = 51;
    void add(const QString& name, int type);
    const std::vector<Entry>& entries() const { return m_entries; }
    // "name Type, [a name] Type" (no keyword, no ";").
    QString declaration() const;
    static QString jetTypeName(int type);

private:
    std::vector<Entry> m_entries;
};

// The value as a literal of the dialect. A value typed by a user never leaves its literal:
// quotes are doubled, and a bracketed parameter name that could not stay one name is text.
QString FormatSqlValue(const QString& value, int type, QueryParameterTable& parameters);
// The value a criterion of that field type compares with, read as FormatSqlValue reads it (a
// date between "#", a text between double quotes, the yes/no words, either decimal mark);
// nullopt when the filter would not take it for a value of that type.
std::optional<vb::Variant> CriterionValue(const QString& value, int type);
// "#25/12/2024#" -> "12/25/2024"; "\"abc\"" -> "abc"; anything else unchanged.
QString DelimitLiteral(const QString& value);

struct FieldInfo {
    QString table; // the source table of an attached table
    QString field;
    int type = 0;
    int size = 0;
    bool found = false;
};
// A field qualified by its table or not (then of defaultTable), brackets removed.
FieldInfo GetFieldInfo(dao::Database& database, const QString& field, const QString& defaultTable = {});

// Adds to fromPart the LEFT JOINs of the database's relations that the tables referenced as
// [T].[F] in text need; a table without a relation to one present adds nothing.
void AddRelationJoins(
    dao::Database& database, const QString& text, QString& fromPart, const QString& baseTable);

// What keeps an attached customers' or suppliers' table, joined by code alone, to the rows of
// its kind of the other table ("[T].[TypeTiers]='C'"); "" for any other pair of tables.
QString ThirdPartyJoinCondition(dao::Database& database, const QString& attachedTable, const QString& otherTable);

// The WHERE condition of the criteria (rows without a field skipped, unknown relations and
// unusable field names ignored; with a database, so is a field outside its catalogue or of a
// table the FROM part cannot join); parametersOut gets the declaration of the parameters met.
// A table that may hold several rows for one base row is not joined: its criteria are tested
// together in an EXISTS, so that each base row stays one row; unless severalRowsApart is false,
// for a caller whose rows are not the base table's, where it is joined as any other.
QString BuildWhereClause(dao::Database* database, const std::vector<SelectionCriterion>& criteria,
    QString& parametersOut, QString& fromPart, const QString& baseTable, bool severalRowsApart = true);

// One declared parameter of a statement, and the value the user gave it.
struct QueryParameter {
    QString name;
    int type = 0; // dao type code
    vb::Variant value;
};
// Parses "a DateTime, [b c] Text" (at most 21).
std::vector<QueryParameter> ParseParameterDeclarations(const QString& declarations);
// Replaces each bracketed parameter name of the statement outside literals by its value as a
// literal; the statement is cut to begin at its SELECT.
QString SubstituteQueryParameters(const QString& statement, const std::vector<QueryParameter>& parameters);

// Asks the values; false when the user cancelled. caption is "Paramètres de \"title\"".
using ParameterAsker = std::function<bool(const QString& caption, std::vector<QueryParameter>& parameters)>;
// True when values were given or none were needed; statement is rewritten in place.
bool PromptQueryParameters(
    QString& statement, const QString& parametersPart, const QString& title, const ParameterAsker& ask);

// The field's "NomClair"; for a field of another table followed by " (" + that table's
// "NomClair" + ")"; the text unchanged without a "." or without the property.
QString GetFieldCaption(dao::Database& database, const QString& baseTable, const QString& tableAndField);
// Bit 0, 1 or 2 of the field's "Priorite" property; false without it.
bool GetFieldPriority(dao::Database& database, const QString& table, const QString& field, int bit);
// The message that explains a failed write of a view, empty for other errors.
QString ViewLockMessage(int errorNumber);

// A window of criteria rows: the field of a row (its field box's tag) and its value box.
class CriteriaRows {
public:
    virtual ~CriteriaRows() = default;
    virtual QString criterionField(int row) const = 0;
    virtual void setCriterionValue(int row, const QString& value) = 0;
};
// Copies the value of the row's criterion field from the row chosen in a selection list: read
// from the list's recordset when it holds that field, else from the chosen record found again in
// its table by its identity. False (value box unchanged) when the field is in neither.
bool CopyPickedCriterionValue(
    CriteriaRows& window, dao::Database& database, core::ListWindow& selection, int row);

// Creates SysVues and SysPositListes when missing; adds nLigParEnreg to an older SysVues.
void CreateViewTables(dao::Database& database);

} // namespace fo::lists
