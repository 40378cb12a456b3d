// The tip of the day wired into the start-up services.
#pragma once

namespace fo::app {

struct StartupServices;

// Fills the tips slot: the tip is shown over the main window.
void InstallTipsServices(StartupServices& services);

} // namespace fo::app
