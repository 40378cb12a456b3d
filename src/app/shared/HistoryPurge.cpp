// The purge of the user action history.
#include "app/shared/HistoryPurge.h"

#include "app/shared/SharedUtilityServices.h"
#include "core/data/DataAccess.h"
#include "core/data/ValueHelpers.h"
#include "platform/dao/Database.h"
#include "platform/dao/jet/JetQuote.h"
#include "platform/vb/DateTime.h"

#include <cmath>

namespace fo::app {

std::optional<vb::Date> HistoryPurgeLimit(const QString& monthsKept, vb::Date now)
{
    // Only the whole part of the number counts, so "2.7" keeps 2 months.
    const double months = std::floor(core::NumericValue(vb::Variant(monthsKept.trimmed())));
    // The negated test also rejects a value that is not a number at all; more than 12000 months is
    // refused too.
    if (!(months >= 1) || months > 12000)
        return std::nullopt;
    const vb::Date moved = vb::DateAdd(QStringLiteral("m"), -months, now);
    // Rebuilding the date from year, month and day drops the time of day, so the limit is
    // midnight.
    return vb::DateSerial(vb::Year(moved), vb::Month(moved), vb::Day(moved));
}

int PurgeHistory(dao::Database& company, const QString& monthsKept, vb::Date now)
{
    const std::optional<vb::Date> limit = HistoryPurgeLimit(monthsKept, now);
    if (!limit)
        return 0;
    company.Execute(QStringLiteral("DELETE FROM HUtil WHERE DateAction < ") + jet::JetQuote::date(*limit));
    // The count the engine reports for that DELETE.
    return company.RecordsAffected();
}

void PurgeHistory()
{
    auto company = core::dataAccessSettings().companyDatabase;
    // Without an open company nothing is purged.
    if (!company)
        return;
    PurgeHistory(*company, sharedUtilityServices().GetPref(QStringLiteral("HIST100")),
        vb::fromQDateTime(vb::currentClock().now()));
}

} // namespace fo::app
