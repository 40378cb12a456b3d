// The report designer's place in the program: the window "frmParam" opened by name.
#pragma once

namespace fo::reportdesign {

class frmParam;

// Connects the designer to the list window, the script editor and the main window's icon bar.
void WireDesigner(frmParam& window);
void InstallReportDesignWindows();

} // namespace fo::reportdesign
