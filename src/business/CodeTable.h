// Row access shared by the record classes whose table is keyed by a "Code" index.
#pragma once

#include <QString>
#include <memory>

namespace fo::dao {
class Recordset;
}

namespace fo::business {

// The table opened on the company database with its "Code" index current; throws error 3420
// when no database is open.
std::unique_ptr<dao::Recordset> OpenCodeTable(const QString& table);
// Seeks the code on the current index; an empty code is never found.
bool SeekCode(dao::Recordset& rs, const QString& code);
// A field's text, Null and Empty giving "".
QString FieldText(const dao::Recordset& rs, const char* field);
// The declared size of a text field, fallback when it has none.
int FieldSize(const dao::Recordset& rs, const char* name, int fallback);

} // namespace fo::business
