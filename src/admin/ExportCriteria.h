// The filter and sort of an export definition, as stored in its "Filtre" and "Tris" texts, turned
// into SQL only after every field is found in the table and every value quoted.
#pragma once

#include <QString>
#include <optional>

namespace fo::dao {
class Database;
}

namespace fo::admin {

// "Filtre": one condition a line, "field<TAB>operator<TAB>value", all of them required; operators
// =, <>, <, <=, >, >=, COMMENCE, CONTIENT. "Tris": one field a line, "field" or "field<TAB>DESC".
struct ExportCriteria {
    QString where; // without the WHERE
    QString order; // without the ORDER BY

    static QString condition(const QString& field, const QString& op, const QString& value);
    static QString sortKey(const QString& field, bool descending);

    // nullopt when a field is not one of the table's, an operator unknown or a value unreadable.
    static std::optional<ExportCriteria> build(dao::Database& company, const QString& table, const QString& filtre,
                                               const QString& tris);
    // A Jet text literal.
    static QString quoteText(const QString& text);
};

} // namespace fo::admin
