// The tip of the day wired into the start-up services.
#include "app/startup/ui/TipsInstall.h"

#include "app/startup/StartupServices.h"
#include "app/startup/ui/Astuces.h"
#include "core/ui/WindowManager.h"

namespace fo::app {

void InstallTipsServices(StartupServices& services)
{
    services.showTipOfTheDay = [](bool startup) {
        ShowTipOfTheDay(core::WindowManager::instance().mainWindow(), startup);
    };
}

} // namespace fo::app
