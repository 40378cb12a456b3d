// The amount conversions reports ask their host for.
#include "BusinessHelpers.h"
#include "RecordServices.h"
#include "core/data/ValueHelpers.h"
#include "link/LinkHelpers.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/DateTime.h"

#include <QRegularExpression>

namespace fo::business {

namespace {

bool same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

vb::Variant fieldOf(const dao::Recordset& rs, const char* name)
{
    if (rs.fieldIndex(QLatin1String(name)) < 0 || rs.BOF() || rs.isEOF())
        return {};
    return rs.value(QLatin1String(name));
}

// The table a recordset walks: its name, or the first table after FROM of its query.
QString tableOf(const dao::Recordset& rs)
{
    const QString name = rs.Name().trimmed();
    const qsizetype from = name.indexOf(QLatin1String(" from "), 0, Qt::CaseInsensitive);
    if (from < 0)
        return name;
    QString rest = name.mid(from + 6).trimmed();
    const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[\\s,;)]")));
    return (end < 0 ? rest : rest.left(end)).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
}

// A payment's amounts convert at the remittance's date rules of the linked-applications module.
vb::Variant remittanceDate(const dao::Recordset& rs)
{
    try {
        return link::ItemConversionDate(rs, 2);
    } catch (...) {
        return fieldOf(rs, "DateE");
    }
}

} // namespace

vb::Currency ConvertItemAmounts(dao::Recordset* rs, const QString& fieldName, const std::optional<vb::Variant>& value)
{
    QString table;
    QString field = fieldName.trimmed();
    if (const qsizetype dot = field.lastIndexOf(QLatin1Char('.')); dot >= 0) {
        table = field.left(dot).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        field = field.mid(dot + 1).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    }
    if (rs)
        table = tableOf(*rs);
    vb::Variant raw;
    if (value)
        raw = *value;
    else if (rs && rs->fieldIndex(field) >= 0 && !rs->BOF() && !rs->isEOF())
        raw = rs->value(field);
    const vb::Currency amount = core::CurrencyValue(raw);
    const QString company = recordServices().CompanyCurrency();
    const QString euro = QStringLiteral("E");
    if (rs && same(table, "Echeance")
        && (same(field, "MontantDev") || same(field, "MontantInteret") || same(field, "MontantRglDev")))
        return ConvertAmount(amount, fieldOf(*rs, "DateP"), fieldOf(*rs, "CodeDevise").toString(), euro);
    if (rs && same(table, "Reglement") && (same(field, "MontantDev") || same(field, "MontantPointe"))) {
        // A payment's amounts are in its own currency, as a due date's.
        const QString own = fieldOf(*rs, "CodeDevise").toString();
        return ConvertAmount(amount, remittanceDate(*rs), own.isEmpty() ? company : own, euro);
    }
    return ConvertAmount(amount, vb::Variant(vb::Today()), company, euro);
}

vb::Currency ConvertAmountEuroFranc(const std::vector<vb::Variant>& arg)
{
    const vb::Variant raw = arg.size() > 1 ? arg[1] : vb::Variant();
    const vb::Currency amount = core::CurrencyValue(raw);
    if (arg.size() > 2 && !arg[2].isNull() && !arg[2].isEmpty() && arg[2].toBool())
        return amount;
    const QString company = recordServices().CompanyCurrency();
    const QString to = company == QLatin1String("F") ? QStringLiteral("E") : QStringLiteral("F");
    return ConvertAmount(amount, vb::Variant(vb::Today()), company, to);
}

double ReportFrancEuroRate()
{
    // The Franc's value in Euro is fixed by law whatever the currency table holds.
    return 6.55957;
}

} // namespace fo::business
