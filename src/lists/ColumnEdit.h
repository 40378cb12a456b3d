// Changing the columns of a list: its statement's SELECT list edited item by item, and the
// column entries of the view following their columns.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace fo::lists {

// The items of the statement's SELECT list, without a leading DISTINCT, DISTINCTROW or TOP n.
QStringList ColumnItems(const QString& statement);

// Statement with item inserted before column k (at the end when k is past the last one).
QString InsertSelectItem(const QString& statement, int k, const QString& item);
QString RemoveSelectItem(const QString& statement, int k);
// Column from dropped on column dropOn (past the last one: to the end); the new index of the
// moved column, -1 when nothing moves.
int MovedColumnIndex(int from, int dropOn, int count);
QString MoveSelectItem(const QString& statement, int from, int to);

// The item's column when the SELECT list already shows that field (whole names compared,
// brackets and case ignored, a field alone being of the base table); -1 otherwise.
int FindFieldColumn(const QString& statement, const QString& qualifiedField, const QString& baseTable);
// True when the SELECT list is "*" or "T.*".
bool SelectsEveryField(const QString& statement);

template <typename T> void MoveEntry(std::vector<T>& entries, int from, int to)
{
    if (from < 0 || from >= int(entries.size()) || to < 0 || to >= int(entries.size()) || from == to)
        return;
    T moved = std::move(entries[size_t(from)]);
    entries.erase(entries.begin() + from);
    entries.insert(entries.begin() + to, std::move(moved));
}

} // namespace fo::lists
