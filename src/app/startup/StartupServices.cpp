// Defaults of the start-up services when no subsystem has filled a slot.
#include "app/startup/StartupServices.h"

#include "core/state/ProgramState.h"

namespace fo::app {

namespace {

// Fallback for UnloadCompany and CloseCompany when their slot is empty. It empties the open
// company's code, folder, profile and name in the program state and sets its status to 0. No table
// or database is touched here.
void clearCompany()
{
    core::ProgramState& state = core::programState();
    state.companyCode.clear();
    state.companyFolder.clear();
    state.companyProfile.clear();
    state.companyName.clear();
    state.companyStatus = 0;
}

// Calls the slot only when one was set, because calling an empty std::function throws
// std::bad_function_call. Wrappers that have no other fallback go through here.
void run(const std::function<void()>& slot)
{
    if (slot)
        slot();
}

} // namespace

void StartupServices::InitFaxDatabase() const
{
    run(initFaxDatabase);
}
void StartupServices::OpenFaxDatabase() const
{
    if (openFaxDatabase)
        openFaxDatabase();
}

void StartupServices::CloseFaxDatabase() const
{
    if (closeFaxDatabase)
        closeFaxDatabase();
}

// An empty slot answers true, so with nothing set up the folder counts as free and start-up goes
// on.
bool StartupServices::CheckFolderNotInUse() const
{
    return checkFolderNotInUse ? checkFolderNotInUse() : true;
}

// The && keeps an empty function from being called. No slot gives false, otherwise the slot's own
// answer.
bool StartupServices::CompanyHeldByLinkedProgram() const
{
    return companyHeldByLinkedProgram && companyHeldByLinkedProgram();
}

// An empty slot answers true, so with no fax service nothing holds the program open.
bool StartupServices::StopMailing() const
{
    return stopMailing ? stopMailing() : true;
}
void StartupServices::CheckScheduledBackup() const
{
    run(checkScheduledBackup);
}

void StartupServices::Reorganisation(bool force, bool icon) const
{
    if (reorganisation)
        reorganisation(force, icon);
}

// With no report runtime set, the printing state is reset here: the list-printing flag goes off
// and printing is set to 0. The return keeps a set slot from also clearing them.
void StartupServices::AbortPrinting() const
{
    if (abortPrinting) {
        abortPrinting();
        return;
    }
    core::programState().listPrinting = false;
    core::programState().printing = 0;
}

void StartupServices::RegisterRightsMap() const
{
    run(registerRightsMap);
}
void StartupServices::DisableMainMenus() const
{
    run(disableMainMenus);
}
void StartupServices::ApplyRightsToMenus() const
{
    run(applyRightsToMenus);
}
void StartupServices::ClearRightsTable() const
{
    run(clearRightsTable);
}

void StartupServices::ShowTipOfTheDay(bool startup) const
{
    if (showTipOfTheDay)
        showTipOfTheDay(startup);
}

void StartupServices::OpenLastCompany() const
{
    run(openLastCompany);
}
void StartupServices::ChooseCompany() const
{
    run(chooseCompany);
}

// UnloadCompany and CloseCompany share the same fallback, so without their slot they behave
// identically.
void StartupServices::UnloadCompany() const
{
    if (unloadCompany)
        unloadCompany();
    else
        clearCompany();
}

void StartupServices::CloseCompany() const
{
    if (closeCompany)
        closeCompany();
    else
        clearCompany();
}

void StartupServices::LoadIcons() const
{
    run(loadIcons);
}

void StartupServices::OuvreMenu() const
{
    run(ouvreMenu);
}
void StartupServices::TraitementChargement() const
{
    run(traitementChargement);
}

void StartupServices::DefinitFond(int mode) const
{
    if (definitFond)
        definitFond(mode);
}

void StartupServices::HidePleaseWait() const
{
    run(hidePleaseWait);
}
void StartupServices::HidePeriodWindow() const
{
    run(hidePeriodWindow);
}

// With no preference source, every code reads as an empty QString.
QString StartupServices::GetPref(const QString& code) const
{
    return getPref ? getPref(code) : QString();
}

// One process-wide instance, made on first call as a function-local static. The executable fills
// its slots, and every wrapper and caller reads this same object.
StartupServices& startupServices()
{
    static StartupServices services;
    return services;
}

} // namespace fo::app
