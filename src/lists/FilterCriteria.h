// The decisions of the criteria windows: value checks by field type and relation, and the WHERE
// condition and ORDER BY list they hand back.
#pragma once

#include "lists/ListQueryServices.h"

#include <QString>
#include <QPair>
#include <QStringList>
#include <optional>
#include <vector>

namespace fo::lists {

// "=", ">", ">=", "<", "<=", "<>", "Entre", "Dans", "Comme", in the order offered.
const QStringList& FilterRelations();
// The relation as offered (any case), empty for anything else.
QString NormalizedRelation(const QString& relation);

// The parts of a value: ";" separates when the value holds one (so that "1,5;2,5" is two
// decimal numbers), "," otherwise. Each part trimmed.
QStringList SplitCriterionValue(const QString& value);

// The two bounds of an "Entre" value, each trimmed: as SplitCriterionValue when it gives two,
// else cut at the first ","; nullopt when the value holds no separator.
std::optional<QPair<QString, QString>> BetweenBounds(const QString& value);
// The pattern of one "Comme" item on a text field of that size (0: no size): unless it holds a
// wildcard ("*", "?" or "]"), cut to the size and followed by "*" when shorter than it.
QString LikePattern(const QString& item, int fieldSize);

// Checks a typed value for a field type and relation. Empty when it is acceptable; otherwise the
// message (notation of the message dialog). A single yes/no value turns the relation into "=".
QString CheckFilterValue(int fieldType, QString& relation, const QString& value);

// One criterion row of a window (qualified field, relation as shown, value): empty when the row
// is incomplete or acceptable, else the message; a complete row's `relation` comes back as offered.
QString CheckCriterionRow(dao::Database& database, const QString& table, const QString& field, QString& relation,
    const QString& value);

// The relation a new filter field gets: "Comme" for text, ">=" otherwise.
QString DefaultRelationFor(int fieldType);

struct SortLevel {
    QString tag; // table "." field
    bool descending = false;
};
// "a,b DESC"; a level without a tag is skipped.
QString FilterSqlOrder(const std::vector<SortLevel>& levels);

// Whether any criterion differs from the defaults of the window.
struct FilterState {
    bool sortingShown = true;
    QString defaultSortTag;
    std::vector<SortLevel> levels;       // two
    std::vector<QString> sortTexts;      // text of the two sort boxes
    std::vector<QString> filterTexts;    // the eight filter boxes
};
bool FilterIsData(const FilterState& state);

// The condition of the filter rows over the main table, without the word WHERE; parameters get
// the declaration of the bracketed names met.
// fromPart, when given, gets "From " + main table widened by the joins the rows' extra tables need,
// so that a caller can keep them with the condition.
// rowsTable names the table whose rows the caller selects when it is not the main table: its
// fields are then tested on those rows themselves, not among the rows of a main table's row, and
// fromPart names that table beside the main one.
QString FilterSqlWhere(dao::Database* database, const QString& mainTable,
    const std::vector<SelectionCriterion>& rows, QString* parameters = nullptr, QString* fromPart = nullptr,
    const QString& rowsTable = {});

// The message of a sort field that cannot order rows (memo, long binary), empty otherwise.
QString CheckSortField(int fieldType, const QString& caption);

} // namespace fo::lists
