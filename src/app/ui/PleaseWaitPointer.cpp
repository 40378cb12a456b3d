// Connects the wait state of the shared utilities to the program's mouse pointer.
#include "app/ui/PleaseWaitPointer.h"

#include "app/PleaseWait.h"
#include "app/SharedUtilityServices.h"
#include "app/StartupServices.h"
#include "app/ui/MousePointer.h"

namespace fo::app {

void InstallPleaseWaitPointer(StartupServices& services)
{
    sharedUtilityServices().waitPointer = [](bool on) { SetHourglass(on); };
    if (!services.hidePleaseWait)
        services.hidePleaseWait = [] { HidePleaseWait(); };
}

} // namespace fo::app
