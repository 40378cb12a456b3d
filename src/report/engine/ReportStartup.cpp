// Wires the report runtime into the start-up services.
#include "report/engine/ReportStartup.h"

#include "core/errors/ErrorServices.h"
#include "report/engine/PrintingControl.h"

namespace fo::report {

void InstallReportServices(app::StartupServices& services)
{
    services.abortPrinting = [] { AbortPrinting(); };
    // Every reported error stops the output too.
    core::errorServices().abortPrinting = [] { AbortPrinting(); };
}

} // namespace fo::report
