// Company choice, opening, loading and closing wired into the start-up services.
#pragma once

namespace fo::app {

struct StartupServices;
class frmMenu;

// Fills the company slots of the services and the windows' side of the company hooks.
void InstallCompanyServices(StartupServices& services);

} // namespace fo::app
