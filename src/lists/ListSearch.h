// Finding rows of a list: the quick search criterion on one column and the walk through the
// list's own recordset.
#pragma once

#include <QString>

namespace fo::dao {
class Recordset;
}

namespace fo::lists {

// Text and memo (its first 50 characters) compared with LIKE, the text cut to the field's size
// and followed by "*" unless it holds "*", "?" or "["; other types with "=". The value goes in
// as a literal of the field's type; empty when it cannot be one.
QString QuickSearchCriterion(const QString& expression, int type, int size, const QString& text);

enum class SearchMove { First, Previous, Next, Last };

struct SearchOutcome {
    bool found = false;
    bool invalid = false; // the engine refused the criterion
    long position = -1; // absolute position of the row found
};

// Next and Previous start from the recordset's current row. Not found or refused, the
// recordset is back on the row it was on.
SearchOutcome SearchRecordset(dao::Recordset& recordset, const QString& criterion, SearchMove move);

} // namespace fo::lists
