// Creates a database, or the missing tables of one, from a reference structure.
#pragma once

#include "Structure.h"

#include <memory>

namespace fo::dao {

class Database;
class Workspace;

class StructureBuilder {
public:
    // Creates the file and everything the structure holds; raises the engine's errors.
    static std::shared_ptr<Database> create(Workspace& workspace, const QString& path, const Structure& structure);
    // Adds what is missing to an open database: tables, fields, indexes, relations, properties.
    static void complete(Database& database, const Structure& structure);
};

} // namespace fo::dao
