// Wires the report runtime into the start-up services.
#include "report/ReportStartup.h"

#include "report/PrintingControl.h"

namespace fo::report {

void InstallReportServices(app::StartupServices& services)
{
    services.abortPrinting = [] { AbortPrinting(); };
}

} // namespace fo::report
