// Row access shared by the record classes whose table is keyed by a "Code" index.
#pragma once

#include <QString>
#include <memory>

namespace fo::dao {
class Recordset;
}
namespace fo::vb {
class Currency;
class Variant;
}

namespace fo::business {

// The table opened on the company database with that index current; throws error 3420 when no
// database is open.
std::unique_ptr<dao::Recordset> OpenIndexedTable(const QString& table, const QString& index);
// The same on the "Code" index.
std::unique_ptr<dao::Recordset> OpenCodeTable(const QString& table);
// Seeks the code on the current index; an empty code is never found.
bool SeekCode(dao::Recordset& rs, const QString& code);
// Seeks a record number on that index; number 0 is never found.
bool SeekNumber(dao::Recordset& rs, const QString& index, qint32 number);
// A field's text, Null and Empty giving "".
QString FieldText(const dao::Recordset& rs, const char* field);
// A field's amount, number and yes/no, Null giving 0 and false.
vb::Currency FieldAmount(const dao::Recordset& rs, const char* field);
qint32 FieldLong(const dao::Recordset& rs, const char* field);
bool FieldFlag(const dao::Recordset& rs, const char* field);
// A field's date, Null giving Empty.
vb::Variant FieldDateValue(const dao::Recordset& rs, const char* field);
// A date as a field takes it, Empty giving Null.
vb::Variant DateForField(const vb::Variant& v);
// The declared size of a text field, fallback when it has none.
int FieldSize(const dao::Recordset& rs, const char* name, int fallback);

} // namespace fo::business
