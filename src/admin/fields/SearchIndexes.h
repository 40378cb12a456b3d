// Indexes the user adds to the company tables to speed up searches. Only those marked with the
// property Supplement are listed, changed or deleted; the program's own are never touched.
#pragma once

#include "platform/dao/TableDef.h"

#include <QString>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::admin {

struct OfferedTable {
    QString name;
    QString label; // NomClair, else the name
};
struct OfferedField {
    QString name;
    QString label;
};

class SearchIndexes {
public:
    explicit SearchIndexes(dao::Database& database) : m_db(database) {}

    // Tables not named "SYS...", not attached: Echeance and Reglement, and any other whose
    // property Supplement is True.
    std::vector<OfferedTable> Tables();
    // Fields with a NomClair, memo fields excepted.
    std::vector<OfferedField> Fields(const QString& table);
    // The indexes created here, in the table's order.
    std::vector<dao::Index> Indexes(const QString& table);

    // At most 10 letters, blanks and digits.
    static bool IsValidName(const QString& name);

    // Creates the index (or replaces the one named replacing) in one transaction: the new one is
    // made before the old one goes, so a refusal keeps the old one. "" when done, else the
    // French message (name taken anywhere in the database, equivalent index, bad name).
    QString Save(const QString& table, const QString& name, const std::vector<dao::IndexField>& fields,
                 const QString& replacing = {});
    // Deletes an index created here; false for any other.
    bool Delete(const QString& table, const QString& name);

private:
    dao::Database& m_db;
};

} // namespace fo::admin
