// Set-up of the printers window.
#include "report/ui/ReportLaunchInstall.h"

#include "app/startup/ui/NamedWindows.h"
#include "report/ui/frmImprimante.h"

namespace fo::report {

void InstallReportLaunchWindows()
{
    app::NamedWindowRegistry::instance().add(QStringLiteral("frmImprimante"), [] { return new frmImprimante; });
}

} // namespace fo::report
