// The link check at company opening and the closing of the linked databases at unloading.
#include "link/LinkInstall.h"

#include "link/CompanyRecord.h"
#include "link/CompanySettings.h"
#include "link/LinkedAppAccess.h"
#include "link/SourceApplications.h"

#include "app/company/CompanyHooks.h"
#include "app/shared/SharedUtilityServices.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"

namespace fo::link {

namespace {

// The letter recorded at unloading. A company unloaded before its link was checked (a refused
// login) keeps the letter it had: an empty one would count as a first link at the next opening
// and delete the users' saved views.
QString masterLetterToRecord()
{
    const LinkedAppState& state = linkedAppState();
    if (state.checkedCompanyFolder.isEmpty() || state.checkedCompanyFolder != core::programState().companyFolder)
        return core::ReadCompanyIni(QStringLiteral("RELATION"), PreviousMasterKey()).trimmed();
    return SourceAppLetter(state.CodeAppMaitre);
}

} // namespace

void InstallLinkServices(app::CompanyHooks& hooks)
{
    hooks.verifyApplicationLink = [] {
        CheckApplicationLink();
        return !linkedAppState().openingFailed;
    };
    hooks.loadCompanyRecord = [] {};
    hooks.closeSourceAppRecordsets = [] { CloseSourceAppRecordsets(); };
    hooks.closeSourceAppDatabases = [] {
        CloseSourceAppDatabases();
        linkedAppState().checkedCompanyFolder.clear();
    };
    hooks.sourceAppLetter = [] { return masterLetterToRecord(); };

    app::SharedUtilityServices& utilities = app::sharedUtilityServices();
    utilities.companyDecimals = [] { return companySettings().NbDecimales; };
    utilities.dropLinkedWorkTables = [](bool) { RepairLinkedWorkTables(); };
}

void InstallLinkServices()
{
    InstallLinkServices(app::companyHooks());
}

} // namespace fo::link
