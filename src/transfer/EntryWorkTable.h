// The per-workstation work table "TMPECR" + suffix, which the journal report prints.
#pragma once

#include "EntryLine.h"

#include <QString>
#include <memory>

namespace fo::dao {
class Database;
struct TableDef;
}

namespace fo::transfer {

QString EntryWorkTableName(const QString& suffix);
dao::TableDef EntryWorkTableDef(const QString& name, bool thirdPartyDetails);
// Drops and recreates the table, then adds the lines in one transaction of the workspace.
void StoreEntryWorkTable(dao::Database& db, const QString& suffix, bool thirdPartyDetails, const EntryLines& lines);

} // namespace fo::transfer
