// Wiring of the rights into the start-up, the company opening and the window manager.
#include "app/ui/RightsInstall.h"

#include "app/CompanyHooks.h"
#include "app/Rights.h"
#include "app/ui/DialogMessageSink.h"
#include "app/ui/RightsWindowHook.h"
#include "core/ui/WindowManager.h"

namespace fo::app {

void InstallRights(StartupServices& services)
{
    static DialogMessageSink sink;
    static RightsWindowHook hook;
    InstallRightsServices(services);
    InstallRightsHooks(companyHooks());
    rights().setMessageSink(&sink);
    core::WindowManager::instance().setRightsHook(&hook);
}

} // namespace fo::app
