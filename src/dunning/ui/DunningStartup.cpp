// Wires the fax service into the start-up services and the report run, its questions through
// the message dialog.
#include "dunning/ui/DunningStartup.h"

#include "core/state/ProgramState.h"
#include "core/windows/ListWindowProtocol.h"
#include "core/stations/StationServices.h"
#include "core/ui/ShowMessage.h"
#include "dunning/FaxService.h"
#include "dunning/ui/FaxDialogs.h"
#include "dunning/ui/FaxWindows.h"
#include "dunning/ui/FrmEditRel.h"
#include "report/engine/EditionRequest.h"
#include "report/engine/ReportServices.h"

#include <QCoreApplication>
#include <QTimer>

namespace fo::dunning {

void InstallDunningServices(app::StartupServices& services)
{
    services.initFaxDatabase = [] {
        core::ProgramState& state = core::programState();
        QString station;
        if (state.stationServices)
            station = state.stationServices->identity().WorkstationIdentifier();
        faxService().setStation(station, state.applicationProfile);
        // The station may be identified only after the fax database is opened.
        faxService().setStationSource([] {
            const core::ProgramState& now = core::programState();
            return now.stationServices ? now.stationServices->identity().WorkstationIdentifier() : QString();
        });
        // Nothing on the first screen needs the fax database: the window works without waiting
        // for it, every entry of the service opens it first, and the server (a round every 30 s)
        // starts a second after the window at the latest.
        faxService().InitFaxDatabaseAtFirstUse(state.dataFolder);
        if (QCoreApplication* app = QCoreApplication::instance())
            QTimer::singleShot(std::chrono::seconds(1), app, [] { faxService().OpenPendingFaxDatabase(); });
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
    InstallDunningWindows();
    InstallMailingWindow(faxService());
    // The directory as a list window, kept by the directory entry window.
    core::RegisterListDefinition(QStringLiteral("ANNUAIRE"), [] {
        static AnnuaireListOwner owner(faxService());
        core::DefListe list;
        list.TypeVue = QStringLiteral("ANNUAIRE");
        if (faxService().available()) {
            list.NomDb = faxService().databasePath();
            list.table = QStringLiteral("Annuaire");
        }
        list.SqlDefaut = QStringLiteral("SELECT Code, Nom, NumFax FROM Annuaire ORDER BY Code");
        list.Boutons = QStringLiteral("0,&Fermer,Ech,27;;1,&Créer,Ins,45;2,&Modifier,Ent,13;3,&Supprim.,Sup,46");
        list.Feuille = &owner;
        list.NomFeuille = QStringLiteral("frmAnnuaire");
        list.Titre = QStringLiteral("Annuaire");
        return list;
    });
}

} // namespace fo::dunning
