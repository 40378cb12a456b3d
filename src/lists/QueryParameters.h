// The values of query parameters: typed as declared, and the predefined parameters of
// "PARAMDEF.MDB" that give a name its label, type, entry format and lookup list.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>
#include <optional>

namespace fo::lists {

// The typed text as a value of the declared type (dao type code; 0 is text): a date, a number
// (decimal comma or point), a yes/no ("Vrai", "Faux", "True", "False", "-1", "0") or the text.
// The message of a refused value, empty when accepted.
QString ParameterValueFromText(const QString& name, int type, const QString& text, vb::Variant& value);

struct PredefinedParameter {
    int id = 0;
    QString label;
    int type = 0;
    QString format;
    bool system = false;
    QString listType;
    QString listTable;
    QString listSql;
    bool hasList() const { return !listType.isEmpty() || !listTable.isEmpty() || !listSql.isEmpty(); }
};

// The row of ParamDef of "PARAMDEF.MDB" in the folder with that Code; nothing without the file or
// the row (not an error: the parameter is then asked by its name).
std::optional<PredefinedParameter> FindPredefinedParameter(const QString& folder, const QString& code);

// The label of a parameter: its name followed by " :" unless it already ends with ":".
QString ParameterLabel(const QString& name);

} // namespace fo::lists
