// The fax manager window and its place in the program.
#pragma once

namespace fo::dunning {

// Registers "frmFax" with the windows the main window opens by name.
void InstallFaxWindows();

} // namespace fo::dunning
