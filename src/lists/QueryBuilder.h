// The query editor's logic: a view's statement read back into fields, two sort levels and four
// filter rows when it can be, else kept as SQL text; and the statement built from them.
#pragma once

#include "lists/FilterCriteria.h"
#include "lists/ListQueryServices.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::lists {

struct QueryBuilderState {
    bool sqlMode = false;
    QStringList displayed; // "[T].[F]"
    std::vector<SortLevel> sorts; // at most two, tags "[T].[F]"
    std::vector<SelectionCriterion> filters; // at most four, fields "[T].[F]", values as typed
};

// Reads a statement; a statement the builder cannot represent gives sqlMode (never an error).
QueryBuilderState ParseQueryStatement(dao::Database& database, const QString& baseTable, const QString& sql);
// The Jet SELECT of the builder's state.
QString BuildQueryStatement(dao::Database& database, const QString& baseTable, const QueryBuilderState& state);

// The checks of a statement typed in SQL mode: one SELECT that writes nothing (no second
// statement, no SELECT ... INTO). Empty when accepted, else the message.
QString CheckTypedQuery(const QString& sql);

// Outside literals and bracketed names only: "(" and ")" padded with blanks, CR and LF as blanks,
// "SELECT*" and "*FROM" spaced, a final ";" removed; literals are kept as typed.
QString NormaliseOutsideLiterals(const QString& sql);
// Runs of blanks reduced to one outside literals.
QString CollapseBlanksOutsideLiterals(const QString& sql);

} // namespace fo::lists
