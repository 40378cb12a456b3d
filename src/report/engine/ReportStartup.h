// The report runtime's part of the start-up services.
#pragma once
#include "app/startup/StartupServices.h"

namespace fo::report {

void InstallReportServices(app::StartupServices& services);

} // namespace fo::report
