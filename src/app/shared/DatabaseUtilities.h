// Shared helpers over recordsets and transactions: first free code, empty tables, periodic
// commits and the check of the company database's attached tables.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>
#include <optional>

namespace fo::dao {
class Recordset;
}
namespace fo::core {
class StationTransactions;
}

namespace fo::app {

// The code after the given one, or after the last one in the order of the index named after the
// field. A text field keeps its prefix and the width of its trailing digits (CL009 gives CL010);
// other fields add 1. Empty text (or 0) when there is none, with a message unless silent.
vb::Variant FirstFreeCode(dao::Recordset& recordset, const QString& field,
    const std::optional<QString>& startCode = std::nullopt, std::optional<int> size = std::nullopt,
    bool silent = false);

// True when the recordset has no row; with a title the user is told. Errors ignored.
bool TableIsEmpty(dao::Recordset& recordset, const QString& title = {});

// Adds 1; every 200 calls commits and at once begins a new transaction, so that long processing
// holds its locks for at most 200 steps. Without transactions (none given, none running) only
// the count moves.
void PeriodicCommit(long& counter, core::StationTransactions* transactions);
void PeriodicCommit(long& counter);

// Reads the structure of every table of the company database; an attached table whose source
// cannot be reached (3043, 3044) has the attached work tables dropped. Errors trapped.
void CheckAttachedTables();

} // namespace fo::app
