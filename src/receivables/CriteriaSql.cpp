/*
 * Turns the text typed into a criteria box into a SQL condition on one field. The text is split on
 * commas, and each item becomes an equality, a Like pattern or a range term. The terms are joined
 * with OR inside one pair of parentheses. Values are quoted by JetQuote, as text or as a number
 * depending on the field's numeric flag, and an empty text or "Tout" gives no condition at all.
 */
#include "CriteriaSql.h"

#include "platform/dao/jet/JetQuote.h"

#include <QStringList>

namespace fo::receivables {

using jet::JetQuote;

namespace {

// For a numeric field, " 42 " gives JetQuote::number(42.0) and "abc" gives Null; a comparison with
// Null is never true in SQL, so such an item matches no row.
QString literal(const QString& value, bool numeric)
{
    if (!numeric)
        return JetQuote::text(value);
    bool ok = false;
    const double n = value.trimmed().toDouble(&ok);
    // A number field never takes text: a value that is no number matches nothing.
    return ok ? JetQuote::number(n) : QStringLiteral("Null");
}

} // namespace

QString CriteriaToSql(const QString& text, const CriteriaField& f)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("Tout"), Qt::CaseInsensitive) == 0)
        return {};
    const QString ref = f.table.isEmpty() ? f.field : f.table + QLatin1Char('.') + f.field;
    QStringList terms;
    for (const QString& raw : trimmed.split(QLatin1Char(','))) {
        QString item = raw;
        // Items are not trimmed, and an empty item stops the scan: "A,,B" gives only the term for
        // A.
        if (item.isEmpty())
            break;
        const qsizetype gt = item.indexOf(QLatin1Char('>'));
        if (gt < 0) {
            // Two typed quote characters stand for the empty text; on a prefix-match field this
            // cleared item then receives "*" on the next step.
            if (!f.numeric && item == QLatin1String("\"\""))
                item.clear();
            // On a 10-character prefix field, "DUP" becomes Like "DUP*", while an item that
            // already fills the length is compared for equality.
            if (f.prefixMatch && !f.numeric && item.size() < f.length && !item.endsWith(QLatin1Char('*')))
                item += QLatin1Char('*');
            const bool pattern = item.contains(QLatin1Char('*')) || item.contains(QLatin1Char('['));
            if (pattern && !f.numeric) {
                // The dialect's own wildcards ("*", "?", "[A-C]").
                terms << QStringLiteral("(%1 Like %2)").arg(ref, JetQuote::text(item));
            } else {
                terms << QStringLiteral("(%1 = %2)").arg(ref, literal(item, f.numeric));
            }
            continue;
        }
        // Only the first ">" splits the item, and only the low side is trimmed. On a 3-character
        // prefix field, "A>C" gives low "A  " and high "C" followed by two 0xFF characters, so
        // every value starting with C falls in the range. ">C" gives <=, "A>" gives >=, and ">"
        // alone adds no term.
        QString low = item.left(gt).trimmed();
        QString high = item.mid(gt + 1);
        if (f.prefixMatch && !f.numeric) {
            if (!low.isEmpty() && low.size() < f.length)
                low = low.leftJustified(f.length, QLatin1Char(' '));
            if (!high.isEmpty() && high.size() < f.length)
                high = high.leftJustified(f.length, QChar(0xFF));
        }
        if (!low.isEmpty() && !high.isEmpty())
            terms << QStringLiteral("(%1 BetWeen %2 AND %3)").arg(ref, literal(low, f.numeric), literal(high, f.numeric));
        else if (!low.isEmpty())
            terms << QStringLiteral("(%1 >= %2)").arg(ref, literal(low, f.numeric));
        else if (!high.isEmpty())
            terms << QStringLiteral("(%1 <= %2)").arg(ref, literal(high, f.numeric));
    }
    if (terms.isEmpty())
        return {};
    return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

} // namespace fo::receivables
