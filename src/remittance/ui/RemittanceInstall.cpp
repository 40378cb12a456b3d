// Set-up of the bank remittance windows.
#include "remittance/ui/RemittanceInstall.h"

#include "app/startup/ui/NamedWindows.h"
#include "remittance/ui/EtebacBankLink.h"
#include "remittance/ui/EtebacCarteParametre.h"
#include "remittance/ui/FrmRemiBqe.h"
#include "remittance/ui/RemittanceEditWindows.h"
#include "remittance/ui/frmLibPiec.h"

namespace fo::remittance {

// One function-local static is created on first call and shared by every caller; what is set in it
// stays for the program's life.
RemittanceServices& remittanceServices()
{
    static RemittanceServices services;
    return services;
}

void InstallRemittanceWindows()
{
    app::NamedWindowRegistry::instance().add(QStringLiteral("FrmRemiBqe"), [] { return new FrmRemiBqe; },
        { QStringLiteral("TypeModeP"), QStringLiteral("TypeRem") });
    // Each service is filled only when empty, so one set before installation is kept.
    if (!remittanceServices().thirdParties)
        remittanceServices().thirdParties = LinkedThirdParties();
    if (!remittanceServices().documentNames)
        remittanceServices().documentNames = LinkedInvoiceHeaders();
    if (!remittanceServices().handOver) {
        // The static link outlives every window, so `handOver` never points at a destroyed link.
        static EtebacBankLink link;
        remittanceServices().handOver = &link;
    }
    InstallCoinLabelWindow();
    InstallRemittanceEditWindows();
    InstallEtebacParameters();
}

} // namespace fo::remittance
