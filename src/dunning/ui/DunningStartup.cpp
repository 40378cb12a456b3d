// Wires the fax service into the start-up services and the report run, its questions through
// the message dialog.
#include "dunning/ui/DunningStartup.h"

#include "core/ProgramState.h"
#include "core/StationServices.h"
#include "core/ui/ShowMessage.h"
#include "dunning/FaxService.h"
#include "dunning/ui/FaxDialogs.h"
#include "dunning/ui/FaxWindows.h"
#include "report/EditionRequest.h"
#include "report/ReportServices.h"

namespace fo::dunning {

void InstallDunningServices(app::StartupServices& services)
{
    services.initFaxDatabase = [] {
        core::ProgramState& state = core::programState();
        QString station;
        if (state.stationServices)
            station = state.stationServices->identity().WorkstationIdentifier();
        faxService().setStation(station, state.applicationProfile);
        faxService().InitFaxDatabase(state.dataFolder);
    };
    services.openFaxDatabase = [] { faxService().OpenFaxDatabase(); };
    services.closeFaxDatabase = [] { faxService().CloseFaxDatabase(); };
    services.stopMailing = [] {
        return faxService().StopMailing(
            [](const QString& text, const QString& title, const QString& buttons) {
                return core::ShowMessage(text, title, buttons);
            });
    };
    report::reportServices().fax = &faxService();
    faxService().askDestination = [](report::EditionRequest& request) {
        return FrmRechNumFax::AffRechercheFax(faxService(), nullptr, request.NumFax, request.DateEnv,
            request.HeureEnv, request.NomTiers, request.Titre);
    };
    InstallFaxWindows();
    InstallMailingWindow(faxService());
}

} // namespace fo::dunning
