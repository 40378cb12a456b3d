// Registers the collation and SQL functions every connection of the engine needs.
#pragma once

struct sqlite3;

namespace fo::dao {

void registerEngineFunctions(sqlite3* db);

} // namespace fo::dao
