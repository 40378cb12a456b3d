// Data administration's part of the start-up services.
#pragma once
#include "app/startup/StartupServices.h"

namespace fo::admin {

void InstallAdminServices(app::StartupServices& services);

} // namespace fo::admin
