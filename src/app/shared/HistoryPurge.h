// The purge of the user action history: rows of HUtil older than the months kept ("HIST100").
#pragma once

#include "platform/vb/Date.h"

#include <QString>
#include <optional>

namespace fo::dao {
class Database;
}

namespace fo::app {

// Midnight at the start of the day n calendar months before now; nothing when n (the whole part of
// the preference's number) is 0, not a number or negative: a negative count would reach into the
// future and empty the history.
std::optional<vb::Date> HistoryPurgeLimit(const QString& monthsKept, vb::Date now);

// Deletes every row dated before the limit in one statement; the number of rows deleted.
// Engine errors reach the caller's handler.
int PurgeHistory(dao::Database& company, const QString& monthsKept, vb::Date now);

// The open company, the preference of this workstation and the clock's now.
void PurgeHistory();

} // namespace fo::app
