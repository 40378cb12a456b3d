// The program's own icon: its initials on the colour of its title bar.
#pragma once

#include <QIcon>

namespace fo::app {

// Drawn at the first request for one of its pictures, not before: each of its five sizes loads
// a font of its own, which a start that shows no icon (or shows it later) need not wait for.
QIcon programIcon();

// The same five pictures drawn at once.
QIcon drawnProgramIcon();

} // namespace fo::app
