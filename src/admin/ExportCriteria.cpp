// Filter and sort of an export definition into checked SQL.
#include "admin/ExportCriteria.h"

#include "platform/dao/Database.h"
#include "platform/dao/TableDef.h"

#include <QDate>
#include <QStringList>

namespace fo::admin {

namespace {

// Separates field, operator and value within a stored line.
const QChar tab(u'\t');

// Turns a value typed for field f into a literal of f's type, or nullopt when it cannot be read;
// text is quoted as given, every other type is read from the trimmed value.
std::optional<QString> literal(const dao::Field& f, const QString& raw)
{
    const QString v = raw.trimmed();
    switch (f.Type) {
    case dao::dbBoolean: {
        const QString u = v.toUpper();
        // The comparison runs on the upper-cased value, so "oui" or "Vrai" also give True; any
        // other word gives nullopt.
        if (u == QLatin1String("OUI") || u == QLatin1String("VRAI") || u == QLatin1String("-1") || u == QLatin1String("1"))
            return QStringLiteral("True");
        if (u == QLatin1String("NON") || u == QLatin1String("FAUX") || u == QLatin1String("0"))
            return QStringLiteral("False");
        return std::nullopt;
    }
    case dao::dbByte:
    case dao::dbInteger:
    case dao::dbLong:
    case dao::dbCurrency:
    case dao::dbSingle:
    case dao::dbDouble: {
        QString n = v;
        // A decimal comma becomes a point, so "12,50" gives "12.50", and only this checked form
        // reaches the SQL.
        n.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        n.toDouble(&ok);
        if (!ok || n.contains(QLatin1Char('e'), Qt::CaseInsensitive))
            return std::nullopt;
        return n;
    }
    case dao::dbDate: {
        // A day-first value is rewritten month first between # signs; a day that does not exist in
        // its month makes the date invalid and gives nullopt.
        const QDate d = QDate::fromString(v, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid())
            return std::nullopt;
        return QLatin1Char('#') + d.toString(QStringLiteral("MM/dd/yyyy")) + QLatin1Char('#');
    }
    case dao::dbText:
    case dao::dbMemo:
        // The untrimmed value is used, so leading and trailing spaces stay part of the compared
        // text.
        return ExportCriteria::quoteText(raw);
    default:
        return std::nullopt;
    }
}

} // namespace

// Doubles every single quote and wraps the whole in single quotes: O'Neil gives 'O''Neil'.
QString ExportCriteria::quoteText(const QString& text)
{
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// Builds one "Filtre" line in the form build splits; nothing is checked here.
QString ExportCriteria::condition(const QString& field, const QString& op, const QString& value)
{
    return field + tab + op + tab + value;
}

// Builds one "Tris" line; an ascending key is the bare field name.
QString ExportCriteria::sortKey(const QString& field, bool descending)
{
    return descending ? field + tab + QStringLiteral("DESC") : field;
}

std::optional<ExportCriteria> ExportCriteria::build(dao::Database& company, const QString& table, const QString& filtre,
                                                    const QString& tris)
{
    // Table names match case-insensitively on the trimmed name, and real keeps the table's own
    // spelling; if several match, the last one wins.
    QString real;
    for (const QString& t : company.tableNames())
        if (t.compare(table.trimmed(), Qt::CaseInsensitive) == 0)
            real = t;
    if (real.isEmpty())
        return std::nullopt;
    const dao::TableDef& def = company.tableDef(real);
    // Finds a field by its trimmed name regardless of case and points into def.Fields, or gives
    // null.
    auto column = [&](const QString& name) -> const dao::Field* {
        for (const dao::Field& f : def.Fields)
            if (f.Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    };
    // Every field is written as [Table].[Field] with the table's real spelling, e.g.
    // [Client].[Nom].
    auto reference = [&](const dao::Field& f) { return QLatin1Char('[') + real + QStringLiteral("].[") + f.Name + QLatin1Char(']'); };

    ExportCriteria out;
    QStringList conditions;
    // Any line that fails rejects the whole criteria, not just that line.
    for (const QString& line : filtre.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.trimmed().isEmpty())
            continue;
        // Carriage returns are dropped so CRLF texts split alike; exactly three parts are
        // required, so a tab inside the value makes the line refused.
        const QStringList parts = QString(line).remove(QLatin1Char('\r')).split(tab);
        if (parts.size() != 3)
            return std::nullopt;
        const dao::Field* f = column(parts[0]);
        if (!f)
            return std::nullopt;
        // The operator is trimmed and upper-cased, so "commence" and " Contient " are accepted
        // too.
        const QString op = parts[1].trimmed().toUpper();
        static const QStringList comparisons = {"=", "<>", "<", "<=", ">", ">="};
        if (op == QLatin1String("COMMENCE") || op == QLatin1String("CONTIENT")) {
            if (f->Type != dao::dbText && f->Type != dao::dbMemo)
                return std::nullopt;
            QString pattern = parts[2];
            // The wild cards of the value are taken literally.
            pattern.replace(QLatin1Char('['), QStringLiteral("[[]")).replace(QLatin1Char('*'), QStringLiteral("[*]"))
                .replace(QLatin1Char('?'), QStringLiteral("[?]")).replace(QLatin1Char('#'), QStringLiteral("[#]"));
            // CONTIENT adds a star on both sides, COMMENCE only at the end: "a*b" under CONTIENT
            // becomes "*a[*]b*".
            pattern = (op == QLatin1String("CONTIENT") ? QStringLiteral("*") : QString()) + pattern + QLatin1Char('*');
            conditions << reference(*f) + QStringLiteral(" LIKE ") + quoteText(pattern);
        } else if (comparisons.contains(op)) {
            const std::optional<QString> value = literal(*f, parts[2]);
            if (!value)
                return std::nullopt;
            // A comparison uses the literal of the field's own type, so a date field compares with
            // a #…# value.
            conditions << reference(*f) + QLatin1Char(' ') + op + QLatin1Char(' ') + *value;
        } else {
            return std::nullopt;
        }
    }
    // An empty or all-blank "Filtre" gives an empty where.
    out.where = conditions.join(QStringLiteral(" AND "));
    QStringList keys;
    for (const QString& line : tris.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.trimmed().isEmpty())
            continue;
        const QStringList parts = QString(line).remove(QLatin1Char('\r')).split(tab);
        // split always yields at least one part, so parts[0] exists; more than two parts are
        // refused.
        const dao::Field* f = column(parts[0]);
        if (!f || parts.size() > 2)
            return std::nullopt;
        // The direction is read regardless of case; "ASC" or no direction adds no suffix.
        const QString direction = parts.size() == 2 ? parts[1].trimmed().toUpper() : QString();
        if (!direction.isEmpty() && direction != QLatin1String("DESC") && direction != QLatin1String("ASC"))
            return std::nullopt;
        keys << reference(*f) + (direction == QLatin1String("DESC") ? QStringLiteral(" DESC") : QString());
    }
    // Keys keep their line order, which is the order of the sort.
    out.order = keys.join(QStringLiteral(", "));
    return out;
}

} // namespace fo::admin
