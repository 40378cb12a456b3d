// Start-up wiring of the users windows.
#include "app/users/ui/LoginHooks.h"

#include "app/startup/StartupServices.h"
#include "app/users/ui/frmUtilisateurs.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationServices.h"

namespace fo::app {

namespace {
// The window is built when asked, over the station services the main window has just made.
class IdentifierWindowPrompt final : public core::IdentifierPrompt {
public:
    bool InitUtil() override
    {
        core::StationServices* station = core::programState().stationServices;
        if (!station)
            return true;
        frmUtilisateurs window(station->identity(), core::stationState());
        return window.InitUtil();
    }
};
} // namespace

void InstallLoginServices(StartupServices& services)
{
    static IdentifierWindowPrompt prompt;
    services.identifierPrompt = &prompt;
}

} // namespace fo::app
