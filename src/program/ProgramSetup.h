// The running program's one set-up: every subsystem installs its services, hooks, menu handlers
// and windows opened by name. main() and the end-to-end tests call the same function.
#pragma once

#include <QString>
#include <vector>

namespace fo::app {
struct StartupServices;
}

namespace fo::program {

// Installs everything, in the order the subsystems rely on. Call once, after the QApplication.
void InstallProgram(app::StartupServices& services);

// A place of the menus or of the company loading that a subsystem still has to fill.
struct WaitingSlot {
    enum Kind { Window, List, Option, Item, Hook };
    Kind kind;
    QString name;     // window name, list type, option number, "Menu index", hook name
    QString filledBy; // the subsystem and its install function
};

// Every slot the set-up expects a subsystem to fill; waitingSlots() keeps those still empty.
const std::vector<WaitingSlot>& expectedSlots();
std::vector<WaitingSlot> waitingSlots();

} // namespace fo::program
