// What the data-entry grid puts in place at the program's set-up.
#pragma once

namespace fo::grid {

// The preferences window (FrmPreference) shows its rows in the grid (layout type "PREFERE").
void InstallGridWindows();

} // namespace fo::grid
