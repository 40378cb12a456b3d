// Connects the wait state of the shared utilities to the program's mouse pointer.
#include "app/shared/ui/PleaseWaitPointer.h"

#include "app/shared/PleaseWait.h"
#include "app/shared/SharedUtilityServices.h"
#include "app/startup/StartupServices.h"
#include "app/shared/ui/MousePointer.h"

namespace fo::app {

void InstallPleaseWaitPointer(StartupServices& services)
{
    sharedUtilityServices().waitPointer = [](bool on) { SetHourglass(on); };
    if (!services.hidePleaseWait)
        services.hidePleaseWait = [] { HidePleaseWait(); };
}

} // namespace fo::app
