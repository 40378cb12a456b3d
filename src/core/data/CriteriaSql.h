// Criteria texts typed in report and selection windows ("Tout", items separated by ",", "*" and
// "[A-C]" patterns, ranges "low>high") as SQL conditions.
#pragma once

#include <QString>

namespace fo::core {

// True when the text sets no condition ("Tout" in any case, or blank).
bool IsAllCriteria(const QString& text);

// The condition of a criteria text on table.field (or field), in parentheses; empty when it
// sets none. Values reach the SQL only through the quoting helper; empty items are skipped.
QString CriteriaToSql(const QString& text, const QString& table = {}, const QString& field = {},
                      bool prefixMatch = false, bool numeric = false, int fieldLength = 255);

} // namespace fo::core
