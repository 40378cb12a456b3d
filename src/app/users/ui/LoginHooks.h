// Puts the users subsystem's windows into the start-up services.
#pragma once

namespace fo::app {

struct StartupServices;

// The computer identifier window (frmUtilisateurs) as the start-up's identifier prompt. The
// company opening's login hooks are wired by InstallCompanyServices.
void InstallLoginServices(StartupServices& services);

} // namespace fo::app
