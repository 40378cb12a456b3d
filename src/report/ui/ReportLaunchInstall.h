// The program's set-up of the printers window and the criteria services.
#pragma once

namespace fo::report {

// Registers "frmImprimante" with the windows opened by name, and answers whether a parameter
// set of a report type exists (the check of the selection windows).
void InstallReportLaunchWindows();

} // namespace fo::report
