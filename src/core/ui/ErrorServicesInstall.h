// Connects error reporting and the database helpers to the program's windows.
#pragma once

namespace fo::core {

// Fills the error services with ShowMessage, the plain message box, the main window's message
// bar, the hourglass and the list of loaded windows. The report runtime's abort is its own slot.
void InstallErrorServices();

} // namespace fo::core
