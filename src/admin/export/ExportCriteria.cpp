// Filter and sort of an export definition into checked SQL.
#include "admin/export/ExportCriteria.h"

#include "platform/dao/Database.h"
#include "platform/dao/TableDef.h"

#include <QDate>
#include <QStringList>

namespace fo::admin {

namespace {

// The separator of the stored line forms: "field<TAB>operator<TAB>value" conditions and
// "field<TAB>DESC" sort keys, as condition and sortKey write them and build splits them.
const QChar tab(u'\t');

// Turns a typed value into the SQL literal of the field's type, or nullopt when it does not read
// as that type, so that no unread text reaches the statement.
std::optional<QString> literal(const dao::Field& f, const QString& raw)
{
    const QString v = raw.trimmed();
    switch (f.Type) {
    case dao::dbBoolean: {
        const QString u = v.toUpper();
        // Both the French words and the numeric forms are accepted, upper-cased first, so "oui"
        // and "Vrai" give True; anything else, an empty value included, is refused.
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
        // A decimal comma is taken as a point: "1,5" gives "1.5". Exponent forms are refused
        // below, so "1e3" gives nullopt even though it parses as a number.
        n.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        n.toDouble(&ok);
        if (!ok || n.contains(QLatin1Char('e'), Qt::CaseInsensitive))
            return std::nullopt;
        return n;
    }
    case dao::dbDate: {
        // Read day first and written month first between "#", the form Jet takes for a date
        // literal; a value not in dd/MM/yyyy form gives nullopt.
        const QDate d = QDate::fromString(v, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid())
            return std::nullopt;
        return QLatin1Char('#') + d.toString(QStringLiteral("MM/dd/yyyy")) + QLatin1Char('#');
    }
    case dao::dbText:
    case dao::dbMemo:
        // The untrimmed value is quoted, so the spaces around a text value stay part of it.
        return ExportCriteria::quoteText(raw);
    default:
        return std::nullopt;
    }
}

} // namespace

// Each single quote is doubled inside the quotes: "l'an" gives "'l''an'".
QString ExportCriteria::quoteText(const QString& text)
{
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// Writes one "Filtre" line in the form build reads back, e.g. "Nom<TAB>=<TAB>Dupont".
QString ExportCriteria::condition(const QString& field, const QString& op, const QString& value)
{
    return field + tab + op + tab + value;
}

QString ExportCriteria::sortKey(const QString& field, bool descending)
{
    return descending ? field + tab + QStringLiteral("DESC") : field;
}

// Each field is checked against the table's definition and each value turned into a typed literal,
// so the SQL holds only the table's real names and quoted values. Any bad line makes the whole
// result nullopt rather than dropping that line.
std::optional<ExportCriteria> ExportCriteria::build(dao::Database& company, const QString& table, const QString& filtre,
                                                    const QString& tris)
{
    QString real;
    // Names compare without regard to case; with no break, the last name that matches is kept, and
    // its real spelling is the one used in every reference.
    for (const QString& t : company.tableNames())
        if (t.compare(table.trimmed(), Qt::CaseInsensitive) == 0)
            real = t;
    if (real.isEmpty())
        return std::nullopt;
    const dao::TableDef& def = company.tableDef(real);
    // The returned pointer points into def.Fields, so it is only good while the table definition
    // it came from is alive.
    auto column = [&](const QString& name) -> const dao::Field* {
        for (const dao::Field& f : def.Fields)
            if (f.Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    };
    // References are built from the real table and field names, never from the typed text:
    // "[Clients].[Nom]".
    auto reference = [&](const dao::Field& f) { return QLatin1Char('[') + real + QStringLiteral("].[") + f.Name + QLatin1Char(']'); };

    ExportCriteria out;
    QStringList conditions;
    for (const QString& line : filtre.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.trimmed().isEmpty())
            continue;
        // Carriage returns are removed so that CRLF texts split the same way. Exactly three parts
        // are needed, so a value that holds a tab refuses the whole filter.
        const QStringList parts = QString(line).remove(QLatin1Char('\r')).split(tab);
        if (parts.size() != 3)
            return std::nullopt;
        const dao::Field* f = column(parts[0]);
        if (!f)
            return std::nullopt;
        const QString op = parts[1].trimmed().toUpper();
        static const QStringList comparisons = {"=", "<>", "<", "<=", ">", ">="};
        // These two operators only apply to text and memo fields; on a number or a date they give
        // nullopt.
        if (op == QLatin1String("COMMENCE") || op == QLatin1String("CONTIENT")) {
            if (f->Type != dao::dbText && f->Type != dao::dbMemo)
                return std::nullopt;
            QString pattern = parts[2];
            // The wild cards of the value are taken literally.
            pattern.replace(QLatin1Char('['), QStringLiteral("[[]")).replace(QLatin1Char('*'), QStringLiteral("[*]"))
                .replace(QLatin1Char('?'), QStringLiteral("[?]")).replace(QLatin1Char('#'), QStringLiteral("[#]"));
            // The "[" is escaped first, because the other escapes insert brackets that must not be
            // escaped again. For CONTIENT, "a*b" becomes "*a[*]b*", so LIKE matches the star
            // literally anywhere in the field; COMMENCE gives "a[*]b*".
            pattern = (op == QLatin1String("CONTIENT") ? QStringLiteral("*") : QString()) + pattern + QLatin1Char('*');
            conditions << reference(*f) + QStringLiteral(" LIKE ") + quoteText(pattern);
        } else if (comparisons.contains(op)) {
            // The value goes through literal, so a comparison on a number, a date or a boolean
            // gives nullopt when the value does not read as that type.
            const std::optional<QString> value = literal(*f, parts[2]);
            if (!value)
                return std::nullopt;
            conditions << reference(*f) + QLatin1Char(' ') + op + QLatin1Char(' ') + *value;
        } else {
            return std::nullopt;
        }
    }
    // Every condition is required, so they are joined with AND; an empty "Filtre" gives an empty
    // where.
    out.where = conditions.join(QStringLiteral(" AND "));
    QStringList keys;
    for (const QString& line : tris.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.trimmed().isEmpty())
            continue;
        const QStringList parts = QString(line).remove(QLatin1Char('\r')).split(tab);
        // The field is looked up before the part count is checked; both faults give nullopt.
        const dao::Field* f = column(parts[0]);
        if (!f || parts.size() > 2)
            return std::nullopt;
        // No direction and "ASC" both sort ascending, with nothing appended to the key; any word
        // other than DESC or ASC gives nullopt.
        const QString direction = parts.size() == 2 ? parts[1].trimmed().toUpper() : QString();
        if (!direction.isEmpty() && direction != QLatin1String("DESC") && direction != QLatin1String("ASC"))
            return std::nullopt;
        keys << reference(*f) + (direction == QLatin1String("DESC") ? QStringLiteral(" DESC") : QString());
    }
    out.order = keys.join(QStringLiteral(", "));
    return out;
}

bool ExportCriteria::isOlderForm(const QString& filtre, const QString& tris)
{
    // State texts are "key=value|" entries whose keys never hold a tab.
    auto older = [](const QString& text) {
        // A text is in the older form when it holds a tab, or when it is not blank and holds no
        // "=". "Nom<TAB>=<TAB>X" is older; "" is not. Both texts empty gives false.
        return text.contains(tab) || (!text.trimmed().isEmpty() && !text.contains(QLatin1Char('=')));
    };
    return older(filtre) || older(tris);
}

// The where text is passed on only trimmed and is not parsed here. Only the field tags are
// checked, and the order is rebuilt from the references those fields resolve to.
std::optional<ExportCriteria> ExportCriteria::fromWindow(dao::Database& company, const QString& table, const QString& where,
                                                         const QString& order, const QStringList& fieldTags)
{
    QString real;
    for (const QString& t : company.tableNames())
        if (t.compare(table.trimmed(), Qt::CaseInsensitive) == 0)
            real = t;
    if (real.isEmpty())
        return std::nullopt;
    const dao::TableDef& def = company.tableDef(real);
    // "[T].[F]" or "T.F" of the table, as its real bracketed reference.
    auto reference = [&](QString tag) -> std::optional<QString> {
        tag = tag.trimmed();
        const qsizetype dot = tag.indexOf(QStringLiteral("].["));
        QString t, f;
        // Bracketed form: "[Clients].[Nom]" has its "].[" at 8, so t = mid(1, 7) = "Clients" and f
        // = mid(11, 15 - 8 - 4) = "Nom".
        if (dot >= 0 && tag.startsWith(QLatin1Char('[')) && tag.endsWith(QLatin1Char(']'))) {
            t = tag.mid(1, dot - 1);
            f = tag.mid(dot + 3, tag.size() - dot - 4);
        } else {
            // The dotted form must split into exactly two parts, so a name holding a dot, or a
            // bare field name with no table, is refused.
            const QStringList parts = tag.split(QLatin1Char('.'));
            if (parts.size() != 2)
                return std::nullopt;
            t = parts[0];
            f = parts[1];
        }
        // A tag naming any other table is refused, even when the field exists there.
        if (t.compare(real, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        for (const dao::Field& field : def.Fields)
            if (field.Name.compare(f, Qt::CaseInsensitive) == 0)
                return QLatin1Char('[') + real + QStringLiteral("].[") + field.Name + QLatin1Char(']');
        return std::nullopt;
    };
    // One box naming a field the table lacks refuses the whole criteria; blank tags are passed
    // over.
    for (const QString& tag : fieldTags)
        if (!tag.trimmed().isEmpty() && !reference(tag))
            return std::nullopt;
    ExportCriteria out;
    out.where = where.trimmed();
    QStringList keys;
    for (const QString& item : order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString key = item.trimmed();
        bool descending = false;
        // The direction must follow a space and is matched without case: "Nom desc" sorts
        // descending once its 5 characters are cut off, and "Nom asc" loses its 4.
        if (key.endsWith(QStringLiteral(" DESC"), Qt::CaseInsensitive)) {
            descending = true;
            key.chop(5);
        } else if (key.endsWith(QStringLiteral(" ASC"), Qt::CaseInsensitive)) {
            key.chop(4);
        }
        const std::optional<QString> ref = reference(key);
        if (!ref)
            return std::nullopt;
        keys << *ref + (descending ? QStringLiteral(" DESC") : QString());
    }
    out.order = keys.join(QStringLiteral(", "));
    return out;
}

} // namespace fo::admin
