// Connects the wait state of the shared utilities to the program's mouse pointer.
#include "app/ui/PleaseWaitPointer.h"

#include "app/PleaseWait.h"
#include "app/SharedUtilityServices.h"
#include "app/StartupServices.h"
#include "app/ui/MousePointer.h"

namespace fo::app {

void InstallPleaseWaitPointer()
{
    sharedUtilityServices().waitPointer = [](bool on) { SetHourglass(on); };
    if (!startupServices().hidePleaseWait)
        startupServices().hidePleaseWait = [] { HidePleaseWait(); };
}

} // namespace fo::app
