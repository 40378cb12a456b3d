// The loading after a company opened.
#include "app/company/CompanyLoading.h"

#include "app/company/CompanyHooks.h"
#include "app/company/CompanySession.h"
#include "app/startup/StartupServices.h"
#include "core/state/ProgramState.h"
#include "platform/dao/Database.h"

namespace fo::app {

void TraitementChargement(CompanyHooks& hooks, const StartupServices& services)
{
    auto call = [](const std::function<void()>& slot) {
        if (slot)
            slot();
    };
    call(hooks.showUtilityMenus);

    const VersionCheck check = CheckDatabaseVersion(core::programState().companyCode, hooks.ask);
    if (!check.companyUpToDate) {
        call(hooks.closeSourceAppRecordsets);
        // The reorganisation window runs modally; the call returns once it has closed.
        services.Reorganisation(true, false);
    }
    call(hooks.upgradeCompany);
    // A file made by an earlier release has none of the indexes the matching walks: without them
    // each payment sorts all of its customer's open due dates.
    if (hooks.buildSpeedIndexes)
        hooks.buildSpeedIndexes();
    else if (const auto& company = companySession().companyDatabase())
        company->buildMissingSpeedIndexes();

    if (hooks.setListRestriction)
        hooks.setListRestriction(hooks.hasRight ? !hooks.hasRight(2) : false);
    call(hooks.initPreferences);
    call(hooks.buildOutputChoice);
    call(hooks.generateOptionMenu);
    call(hooks.showCalendarAlarms);
    call(hooks.showUnsentBankFiles);
    call(hooks.purgeHistory);
}

} // namespace fo::app
