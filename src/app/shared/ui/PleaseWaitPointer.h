// Connects the wait state of the shared utilities to the program's mouse pointer.
#pragma once
#include "app/startup/StartupServices.h"

namespace fo::app {

// Called once at start-up; also routes the start-up's end of a wait to HidePleaseWait when
// nothing else does.
void InstallPleaseWaitPointer(StartupServices& services = startupServices());

} // namespace fo::app
