/*
 * Turns text typed into one column into a search criterion and runs it against a recordset.
 * SearchRecordset takes such a criterion and moves with the recordset's own find methods. On no
 * match or an error, it puts the recordset back on the row it held.
 */
#include "ListSearch.h"

#include "ListQueryServices.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/vb/RuntimeError.h"

namespace fo::lists {

// Returns empty for empty text or expression. An empty result is refused by SearchRecordset as
// invalid.
QString QuickSearchCriterion(const QString& expression, int type, int size, const QString& text)
{
    if (text.isEmpty() || expression.isEmpty())
        return {};
    QueryParameterTable parameters;
    if (type == dao::dbText || type == dao::dbMemo) {
        QString value = text;
        const int limit = type == dao::dbMemo ? 50 : size;
        // A size of 0 or less leaves the text uncut; a memo is always cut to 50, to match its
        // Left$ comparison.
        if (limit > 0)
            value.truncate(limit);
        if (!value.contains(QLatin1Char('*')) && !value.contains(QLatin1Char('?'))
            && !value.contains(QLatin1Char('[')))
            value += QLatin1Char('*');
        const QString left = type == dao::dbMemo
            ? QStringLiteral("Left$(") + expression + QStringLiteral(", 50)")
            : expression;
        // Always a text literal: a typed bracket or quote is part of the pattern.
        return left + QStringLiteral(" LIKE ")
            + FormatSqlValue(QLatin1Char('"') + value + QLatin1Char('"'), dao::dbText, parameters);
    }
    const QString literal = FormatSqlValue(text, type, parameters);
    // The criterion is a bare string with no parameters attached, so a value that formatting could
    // only pass as a parameter gives no criterion.
    if (!parameters.entries().empty())
        return {};
    return expression + QStringLiteral(" = ") + literal;
}

// The bookmark is saved only when the recordset sits on a row. If reading it fails, nothing is
// saved and nothing is restored. An empty criterion is refused before any move.
SearchOutcome SearchRecordset(dao::Recordset& rs, const QString& criterion, SearchMove move)
{
    SearchOutcome out;
    QByteArray saved;
    try {
        if (!rs.isEOF() && !rs.BOF())
            saved = rs.Bookmark();
    } catch (const vb::RuntimeError&) {
    }
    auto restore = [&] {
        try {
            if (!saved.isEmpty())
                rs.setBookmark(saved);
        } catch (const vb::RuntimeError&) {
        }
    };
    if (criterion.isEmpty()) {
        out.invalid = true;
        return out;
    }
    try {
        switch (move) {
        case SearchMove::First:
            rs.FindFirst(criterion);
            break;
        case SearchMove::Previous:
            rs.FindPrevious(criterion);
            break;
        case SearchMove::Next:
            rs.FindNext(criterion);
            break;
        case SearchMove::Last:
            rs.FindLast(criterion);
            break;
        }
        // No match leaves the recordset on no row, hence the return to the saved one.
        if (rs.NoMatch()) {
            restore();
            return out;
        }
        out.found = true;
        out.position = rs.AbsolutePosition();
    } catch (const vb::RuntimeError&) {
        out.invalid = true;
        restore();
    }
    return out;
}

} // namespace fo::lists
