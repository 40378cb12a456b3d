// The program's set-up of the accounting transfer's windows.
#pragma once

namespace fo::transfer {

// Registers "frmTransfert" (menu "&Transfert comptable") with the windows the main window opens
// by name.
void InstallTransferWindows();

} // namespace fo::transfer
