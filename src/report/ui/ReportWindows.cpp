// Set-up of the report runtime's devices.
#include "report/ui/ReportWindows.h"

#include "report/ReportServices.h"
#include "report/ui/ConvRubrWindow.h"
#include "report/ui/QtReportDevices.h"

#include "app/startup/ui/NamedWindows.h"

namespace fo::report {

void InstallReportWindows()
{
    static QtOutputDevices devices;
    static QtPrinterList printers;
    ReportServices& services = reportServices();
    services.devices = &devices;
    services.printers = &printers;
    app::NamedWindowRegistry::instance().add(QStringLiteral("ConvRubr"), [] { return new ConvRubrWindow; });
}

} // namespace fo::report
