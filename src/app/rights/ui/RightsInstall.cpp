// Wiring of the rights into the start-up, the company opening and the window manager.
#include "app/rights/ui/RightsInstall.h"

#include "app/company/CompanyHooks.h"
#include "app/rights/Rights.h"
#include "app/rights/ui/RightsWindowHook.h"
#include "core/errors/MessageSink.h"
#include "core/errors/ReportError.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/vb/RuntimeError.h"

namespace fo::app {

namespace {

// Refusals through the message dialog, trapped errors to the journal.
class RightsMessages final : public core::MessageSink {
public:
    int showMessage(const QString& text, const QString& title) override
    {
        return core::ShowMessage(text, title);
    }
    void reportError(int number, const QString& description, const QString& tag) override
    {
        core::ReportError(vb::RuntimeError(number, description), tag);
    }
};

} // namespace

void InstallRights(StartupServices& services)
{
    static RightsMessages sink;
    static RightsWindowHook hook;
    InstallRightsServices(services);
    InstallRightsHooks(companyHooks());
    rights().setMessageSink(&sink);
    core::WindowManager::instance().setRightsHook(&hook);
}

} // namespace fo::app
