/*
 * Installs the grid's windows by installing the preference grid.
 */
#include "grid/ui/GridInstall.h"

#include "grid/ui/PreferenceGrid.h"

namespace fo::grid {

void InstallGridWindows()
{
    InstallPreferenceGrid();
}

} // namespace fo::grid
