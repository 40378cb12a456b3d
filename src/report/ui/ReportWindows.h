// The report runtime's part of the program's set-up: the devices, the printers and the folders
// the runs use.
#pragma once

namespace fo::report {

// Installs the Qt devices and the printer list into the report services; the catalogue and
// the fax pages are looked for in the data folder when no other folder was set.
void InstallReportWindows();

} // namespace fo::report
