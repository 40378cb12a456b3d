// The running program serving the linked programs itself, so that the record objects' windows
// open in it: the service's name is taken on the session bus only when free, and given back when
// the program ends so that the bus starts the automation server again.
#pragma once

#include <QDBusConnection>
#include <functional>

namespace fo::app {
struct StartupServices;
}

namespace fo::automation {

class AutomationService;

// The bus the program serves on: the session bus unless a test names another.
std::function<QDBusConnection()>& programAutomationBus();

// Takes the name when it is free (never queued, never taken from its owner); false, silently,
// when it is taken, when there is no bus, or in the automation server.
bool StartProgramAutomation();
// Gives the name back and lets every client go; the user's company and station stay.
void StopProgramAutomation();
// The service while the program serves the bus, else nullptr.
AutomationService* programAutomationService();

// The start-up hooks that serve the bus from the main window's load to its unload; the folder
// check of the backup and the restore also counts the linked programs served here. After the
// set-up's own folder check.
void InstallProgramAutomation(app::StartupServices& services);

} // namespace fo::automation
