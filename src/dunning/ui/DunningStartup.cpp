// Wires the fax service into the start-up services, its questions through the message dialog.
#include "dunning/ui/DunningStartup.h"

#include "core/ProgramState.h"
#include "core/ui/ShowMessage.h"
#include "dunning/FaxService.h"

namespace fo::dunning {

void InstallDunningServices(app::StartupServices& services)
{
    services.initFaxDatabase = [] { faxService().InitFaxDatabase(core::programState().dataFolder); };
    services.stopMailing = [] {
        return faxService().StopMailing(
            [](const QString& text, const QString& title, const QString& buttons) {
                return core::ShowMessage(text, title, buttons);
            });
    };
}

} // namespace fo::dunning
