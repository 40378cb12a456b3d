// Stores a window's grid layout and then its position, as windows with a grid do when they close.
#pragma once

#include <QString>

class QWidget;

namespace fo::app {

// The grid's side of it (the grid lives in a later library).
class GridLayoutStore {
public:
    virtual ~GridLayoutStore() = default;
    // Stores the current layout; asked false: without asking the user.
    virtual void StockerParametrage(bool ask) = 0;
};

// The layout silently, then the window position (under name when given).
void SaveLayoutAndPosition(QWidget* window, GridLayoutStore* grid, const QString& name = {});

} // namespace fo::app
