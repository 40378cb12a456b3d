// The transfer window and the journal edition reached from the main menu.
#include "transfer/ui/TransferInstall.h"

#include "app/startup/ui/NamedWindows.h"
#include "transfer/TransferWindows.h"
#include "transfer/ui/frmEditJou.h"
#include "transfer/ui/frmTransfert.h"

namespace fo::transfer {

void InstallTransferWindows()
{
    app::NamedWindowRegistry::instance().add(TransferWindowName, [] { return new frmTransfert; });
    app::NamedWindowRegistry::instance().add(AccountingEditionWindowName, [] { return new frmEditJou; });
}

} // namespace fo::transfer
