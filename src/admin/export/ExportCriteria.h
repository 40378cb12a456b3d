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

    // Texts written by the earlier filter editor (tab-separated lines) rather than the state
    // texts of the filter window; such definitions keep running with their lines.
    static bool isOlderForm(const QString& filtre, const QString& tris);
    // The filter window's condition and order. The tags of its field boxes ("[T].[F]") must name
    // fields of the table, and the order is rebuilt from such fields only: stored texts never
    // bring their own names into the statement.
    static std::optional<ExportCriteria> fromWindow(dao::Database& company, const QString& table, const QString& where,
                                                    const QString& order, const QStringList& fieldTags);
};

} // namespace fo::admin
