// A station of the demo company in a test: the program's set-up as it serves linked programs, and
// the payment that posts to the customer's balance in the master application.
#pragma once

#include "app/startup/StartupServices.h"
#include "automation/AutomationHost.h"
#include "automation/ClsZodUzu.h"
#include "core/state/AppState.h"
#include "core/state/ApplicationInit.h"
#include "core/stations/StationState.h"
#include "program/ProgramSetup.h"
#include "receivables/ClsReg.h"

#include <QTemporaryDir>
#include <cstdio>

namespace fotest {

// The program set up in this process to serve linked programs on the data folder ("/"-ended);
// its station's folders last as long as the process.
inline void ServeDemoToLinkedPrograms(const QString& data)
{
    static QTemporaryDir machine, state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    fo::program::InstallProgram(fo::app::startupServices());
    fo::core::stationState().machineFolder = machine.path();
    fo::core::appState().automationServer = true;
    const QString program = machine.path() + "/";
    fo::automation::AutomationHost::instance().environment = [data, program] {
        fo::core::InitEnvironment init = fo::core::InitEnvironment::defaults("/CH:" + data, program);
        init.freeDiskSpace = [](const QString&) { return qint64(-1); };
        return init;
    };
}

// Opens the company of the data folder as a linked program does, for the station; prints why not.
inline bool OpenAsLinkedProgram(fo::automation::ClsZodUzu& z, const QString& data, const QString& company, const QString& station)
{
    z.setAppClient("ostral");
    z.setAppClientRepert(data + "OSTRAL");
    z.setUtilisateurMachine(station);
    if (z.DossierOuvre(company, false))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(z.Meserreur()));
    return false;
}

// DUPONT pays the amount by transfer into BQ1, as a linked program writes it: "" when written,
// else why not. The number written is given when asked.
inline QString PayDupontByTransfer(qint64 units, qint32* number = nullptr)
{
    fo::receivables::ClsReg reg;
    reg.SetMessage(false);
    fo::receivables::PaymentKeys keys;
    keys.typeTiers = "C";
    keys.provApp = "E";
    if (!reg.Init(0, keys))
        return "Init refusé : " + reg.Erreur();
    reg.setVCode("DUPONT");
    reg.setVModeP("V");
    reg.setVJournal("BQ1");
    reg.setVMtDev(fo::vb::Currency::fromUnits(units));
    if (reg.Maj() != fo::business::MajWritten)
        return "Maj refusé : " + reg.Erreur();
    if (number)
        *number = reg.vNumRgl();
    return {};
}

} // namespace fotest
