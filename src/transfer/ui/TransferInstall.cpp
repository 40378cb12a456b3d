// The transfer window reached from the main menu.
#include "transfer/ui/TransferInstall.h"

#include "app/startup/ui/NamedWindows.h"
#include "transfer/TransferWindows.h"
#include "transfer/ui/frmTransfert.h"

namespace fo::transfer {

void InstallTransferWindows()
{
    app::NamedWindowRegistry::instance().add(TransferWindowName, [] { return new frmTransfert; });
}

} // namespace fo::transfer
