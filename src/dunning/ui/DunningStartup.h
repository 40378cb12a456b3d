// The fax service's part of the start-up services.
#pragma once
#include "app/startup/StartupServices.h"

namespace fo::dunning {

void InstallDunningServices(app::StartupServices& services);

} // namespace fo::dunning
