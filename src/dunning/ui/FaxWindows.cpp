// The fax manager's registration.
#include "dunning/ui/FaxWindows.h"

#include "app/startup/ui/NamedWindows.h"
#include "dunning/FaxService.h"
#include "dunning/ui/FrmFax.h"

namespace fo::dunning {

// The lambda builds a new fax manager over the shared faxService() each time the registry calls it
// under "frmFax".
void InstallFaxWindows()
{
    app::NamedWindowRegistry::instance().add(
        QStringLiteral("frmFax"), [] { return new FrmFax(faxService()); });
}

} // namespace fo::dunning
