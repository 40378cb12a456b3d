// Criteria texts into SQL conditions.
#include "core/data/CriteriaSql.h"

#include "platform/dao/jet/JetQuote.h"

#include <QStringList>

namespace fo::core {

namespace {

QString numericLiteral(const QString& value)
{
    bool ok = false;
    const double d = QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? jet::JetQuote::number(d) : jet::JetQuote::text(value);
}

} // namespace

bool IsAllCriteria(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t.compare(QLatin1String("Tout"), Qt::CaseInsensitive) == 0;
}

QString CriteriaToSql(const QString& text, const QString& table, const QString& field, bool prefixMatch,
                      bool numeric, int fieldLength)
{
    if (IsAllCriteria(text))
        return {};
    const QString ref = table.isEmpty() ? field : table + QLatin1Char('.') + field;
    QStringList terms;
    for (QString item : text.trimmed().split(QLatin1Char(','))) {
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        const qsizetype gt = item.indexOf(QLatin1Char('>'));
        if (gt < 0) {
            if (prefixMatch && item.size() < fieldLength && !item.endsWith(QLatin1Char('*')))
                item += QLatin1Char('*');
            const bool like = item.contains(QLatin1Char('*')) || item.contains(QLatin1Char('['));
            const QString op = like ? QStringLiteral(" Like ") : QStringLiteral(" = ");
            if (numeric && !like) {
                terms << QLatin1Char('(') + ref + op + numericLiteral(item) + QLatin1Char(')');
            } else {
                if (item == QLatin1String("\"\""))
                    item.clear();
                terms << QLatin1Char('(') + ref + op + jet::JetQuote::text(item) + QLatin1Char(')');
            }
            continue;
        }
        QString low = item.left(gt).trimmed();
        QString high = item.mid(gt + 1).trimmed();
        if (low.isEmpty() && high.isEmpty())
            continue;
        // Under the database's collation a bound is already the lowest text that starts with
        // it, so the low bound stays as typed (blanks would leave its own code out). The high
        // bound is padded with a character above every letter: the character 255 of the
        // original sorts as a "Y" there, below "Z".
        if (prefixMatch && !numeric && !high.isEmpty() && high.size() < fieldLength)
            high += QString(fieldLength - high.size(), QChar(0xFFFD));
        auto literal = [&](const QString& v) { return numeric ? numericLiteral(v) : jet::JetQuote::text(v); };
        if (!low.isEmpty() && !high.isEmpty())
            terms << QLatin1Char('(') + ref + QStringLiteral(" BetWeen ") + literal(low) + QStringLiteral(" AND ")
                    + literal(high) + QLatin1Char(')');
        else if (!low.isEmpty())
            terms << QLatin1Char('(') + ref + QStringLiteral(" >= ") + literal(low) + QLatin1Char(')');
        else
            terms << QLatin1Char('(') + ref + QStringLiteral(" <= ") + literal(high) + QLatin1Char(')');
    }
    if (terms.isEmpty())
        return {};
    return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

} // namespace fo::core
