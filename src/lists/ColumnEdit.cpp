/*
 * Edits the column list of a SELECT statement: the statement is cut into clauses, the leading
 * DISTINCT, DISTINCTROW or TOP predicate is set apart, and the remaining items are changed and
 * joined back with ", ", the predicate and the other clauses unchanged. It also finds a field's
 * column, tells whether all fields are selected and turns a column drag into a target index.
 */
#include "ColumnEdit.h"

#include "SqlText.h"

namespace fo::lists {

namespace {

// Length of the leading DISTINCT / DISTINCTROW / TOP n [PERCENT] of a SELECT list.
int predicateLength(const QString& select)
{
    int pos = 0;
    auto word = [&](QStringView w) {
        // A word is taken only when ScanSqlToken finds it at the current position, and the spaces
        // after it go with it.
        if (ScanSqlToken(select, w, pos) == pos) {
            pos += int(w.size());
            while (pos < select.size() && select[pos].isSpace())
                ++pos;
            return true;
        }
        return false;
    };
    while (pos < select.size()) {
        if (word(u"DISTINCTROW") || word(u"DISTINCT"))
            continue;
        // After TOP the next word, the count, is skipped whatever it holds, then an optional
        // PERCENT: "TOP 10 PERCENT a, b" leaves "a, b" as items.
        if (word(u"TOP")) {
            while (pos < select.size() && !select[pos].isSpace())
                ++pos;
            while (pos < select.size() && select[pos].isSpace())
                ++pos;
            word(u"PERCENT");
            continue;
        }
        break;
    }
    return pos;
}

struct SelectList {
    SqlClauses parts;
    QString predicate;
    QStringList items;
};

SelectList cut(const QString& statement)
{
    SelectList s;
    s.parts = SplitSqlClauses(statement);
    const int p = predicateLength(s.parts.select);
    s.predicate = s.parts.select.left(p);
    s.items = SelectItems(s.parts.select.mid(p));
    return s;
}

QString join(SelectList& s)
{
    s.parts.select = s.predicate + s.items.join(QStringLiteral(", "));
    return JoinSqlClauses(s.parts);
}

QString withoutAlias(const QString& item)
{
    const int as = ScanSqlToken(item, u"AS", 0, true);
    // An AS at position 0 is not cut.
    return as > 0 ? item.left(as).trimmed() : item.trimmed();
}

} // namespace

QStringList ColumnItems(const QString& statement)
{
    return cut(statement).items;
}

QString InsertSelectItem(const QString& statement, int k, const QString& item)
{
    SelectList s = cut(statement);
    // The position is clamped, so -1 inserts first and a position past the end appends.
    s.items.insert(std::clamp(k, 0, int(s.items.size())), item.trimmed());
    return join(s);
}

QString RemoveSelectItem(const QString& statement, int k)
{
    SelectList s = cut(statement);
    // Out of range, or a last remaining item, leaves the statement unchanged, so a SELECT keeps at
    // least one column.
    if (k < 0 || k >= s.items.size() || s.items.size() < 2)
        return statement;
    s.items.removeAt(k);
    return join(s);
}

int MovedColumnIndex(int from, int dropOn, int count)
{
    // -1 means no move. With 5 columns: 3 dropped on 1 gives 1; 1 dropped on 3 gives 2, just
    // before the column dropped on; 1 on its neighbour 2 gives 2, a swap; outside the columns
    // gives 4, the end.
    if (count < 2 || from < 0 || from >= count || dropOn == from)
        return -1;
    if (dropOn < 0 || dropOn >= count)
        return from == count - 1 ? -1 : count - 1;
    if (from < dropOn)
        return dropOn == from + 1 ? dropOn : dropOn - 1;
    return dropOn;
}

QString MoveSelectItem(const QString& statement, int from, int to)
{
    SelectList s = cut(statement);
    if (from < 0 || from >= s.items.size() || to < 0 || to >= s.items.size() || from == to)
        return statement;
    s.items.move(from, to);
    return join(s);
}

int FindFieldColumn(const QString& statement, const QString& qualifiedField, const QString& baseTable)
{
    QString table, field;
    SplitFieldReference(qualifiedField, table, field);
    // An unqualified name on either side stands for the base table, and aliases are dropped, so
    // "Nom AS N" is still found as Nom.
    if (table.isEmpty())
        table = baseTable;
    const QStringList items = ColumnItems(statement);
    for (int i = 0; i < items.size(); ++i) {
        QString t, f;
        SplitFieldReference(withoutAlias(items[i]), t, f);
        if (t.isEmpty())
            t = baseTable;
        if (f.compare(field, Qt::CaseInsensitive) == 0 && t.compare(table, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool SelectsEveryField(const QString& statement)
{
    const QStringList items = ColumnItems(statement);
    // Only a lone item counts: "*" or "T.*" gives true, "a, *" false.
    if (items.size() != 1)
        return false;
    const QString item = items[0].trimmed();
    return item == QLatin1String("*") || item.endsWith(QLatin1String(".*"));
}

} // namespace fo::lists
