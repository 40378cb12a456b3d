// Compares a database with a reference structure and lists the differences in French.
#pragma once

#include "Structure.h"

#include <QStringList>

namespace fo::dao {

class Database;

class StructureCheck {
public:
    // Empty when the database holds everything the structure describes, as described. Extra
    // tables and fields of the database (user-defined fields) are not differences.
    static QStringList differences(Database& database, const Structure& structure);
};

} // namespace fo::dao
