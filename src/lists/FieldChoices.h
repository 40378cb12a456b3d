// What the field chooser offers: the fields of a table and of its related tables under their
// display names, the columns of a recordset, or the predefined parameters.
#pragma once

#include <QString>
#include <vector>

namespace fo::dao {
class Database;
struct Field;
} // namespace fo::dao

namespace fo::lists {

struct FieldChoice {
    QString qualified; // "[T].[F]"; empty for a table's heading
    QString caption;
    int type = 0;
};

// priorityBit -1: every field. OLE fields are left out.
std::vector<FieldChoice> TableFieldChoices(
    dao::Database& database, const QString& table, int priorityBit = -1);
std::vector<FieldChoice> RecordsetFieldChoices(dao::Database& database, const std::vector<dao::Field>& fields,
    const QString& baseTable, int priorityBit = -1);
// Rows of ParamDef of "PARAMDEF.MDB" of the folder by Code: "code TAB name"; none without it.
std::vector<FieldChoice> PredefinedParameterChoices(const QString& folder);

} // namespace fo::lists
