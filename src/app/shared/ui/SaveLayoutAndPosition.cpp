// Stores a window's grid layout and then its position.
#include "app/shared/ui/SaveLayoutAndPosition.h"

#include "core/ui/WindowManager.h"

namespace fo::app {

void SaveLayoutAndPosition(QWidget* window, GridLayoutStore* grid, const QString& name)
{
    if (grid)
        grid->StockerParametrage(false);
    core::SaveFormPosition(window, name);
}

} // namespace fo::app
