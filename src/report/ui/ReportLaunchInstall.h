// The program's set-up of the printers window and the criteria services.
#pragma once

namespace fo::report {

// Registers "frmImprimante" with the windows opened by name.
void InstallReportLaunchWindows();

} // namespace fo::report
