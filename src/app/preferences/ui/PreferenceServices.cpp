// Preferences bound to the open company.
#include "app/preferences/ui/PreferenceServices.h"

#include "app/company/CompanyHooks.h"
#include "app/company/CompanySession.h"
#include "app/preferences/PreferenceAccounts.h"
#include "app/preferences/PreferenceStore.h"
#include "app/preferences/ui/PreferenceWindowContext.h"
#include "app/rights/Rights.h"
#include "app/shared/SharedUtilityServices.h"
#include "app/startup/StartupServices.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"

namespace fo::app {

namespace {

PreferenceStore& store()
{
    // One store serves the whole program; boundStore points it at the current company and
    // workstation on every call.
    static PreferenceStore preferences;
    return preferences;
}

// The store follows the company and the workstation of the moment.
PreferenceStore* boundStore()
{
    const core::ProgramState& state = core::programState();
    // There is no store while no company is open, after a company opened over an error, or without
    // a company folder; get then reads "" and put writes nothing.
    if (!state.companyOpen() || state.companyStatus == CompanyOpenedAfterError || state.companyFolder.isEmpty())
        return nullptr;
    PreferenceStore& s = store();
    s.setCompanyFolder(state.companyFolder);
    s.setDataFolder(state.dataFolder);
    s.setStationNumber(core::stationState().stationNumber);
    return &s;
}

QString get(const QString& id)
{
    PreferenceStore* s = boundStore();
    return s ? s->GetPref(id) : QString();
}

void put(const QString& id, const QString& value)
{
    if (PreferenceStore* s = boundStore())
        s->PutPref(id, value);
}

} // namespace

void InstallPreferenceServices(StartupServices& services)
{
    services.getPref = get;
    services.putPref = put;
    sharedUtilityServices().getPref = get;
    sharedUtilityServices().putPref = put;

    CompanyHooks& hooks = companyHooks();
    // The earlier handler is kept and run first, so hooks installed before this one still fire.
    auto opened = hooks.companyOpened;
    hooks.companyOpened = [opened] {
        if (opened)
            opened();
        PreferenceWindowContext& context = preferenceWindowContext();
        // Taken once when the company opens; it is null when boundStore declines, and
        // FrmPreference then falls back to its empty store.
        context.store = boundStore();
        // The right counts as granted when InterfaceAdministration returns 0, and it is asked
        // again each time a window opens.
        context.interfaceRightNow = [] { return InterfaceAdministration() == 0; };
        context.checkPreferenceAccounts
            = [](QWidget* window, const QString& id, const QString& oldValue, const QString& newValue) {
                  return CheckPreferenceAccounts(window, id, oldValue, newValue);
              };
    };
    auto unloaded = hooks.companyUnloaded;
    hooks.companyUnloaded = [unloaded] {
        // The store is dropped before the earlier unload handler runs, so a window that takes the
        // context from then on no longer gets the closed company's store.
        preferenceWindowContext().store = nullptr;
        if (unloaded)
            unloaded();
    };
}

} // namespace fo::app
