// Installs the rights in the program: start-up slots, company hooks, login, windows, messages.
#pragma once

namespace fo::app {

struct StartupServices;

void InstallRights(StartupServices& services);

} // namespace fo::app
