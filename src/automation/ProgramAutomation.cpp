// The automation service of the program with its windows.
#include "automation/ProgramAutomation.h"

#include "automation/AutomationHost.h"
#include "automation/AutomationService.h"

#include "link/LinkHelpers.h"

#include "app/startup/StartupServices.h"
#include "core/errors/ErrorServices.h"
#include "core/state/AppState.h"

#include <QFileInfo>

#include <memory>

namespace fo::automation {

namespace {

std::unique_ptr<AutomationService>& served()
{
    static std::unique_ptr<AutomationService> service;
    return service;
}

// Whether a session bus runs; asking for it otherwise could start one (autolaunch).
bool sessionBusRunning()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool companyHeldByClient()
{
    const AutomationHost& host = AutomationHost::instance();
    return host.servedByProgram() && host.holdsOpenCompany();
}

} // namespace

std::function<QDBusConnection()>& programAutomationBus()
{
    static std::function<QDBusConnection()> bus;
    return bus;
}

bool StartProgramAutomation()
{
    if (core::appState().automationServer || served())
        return false;
    if (!programAutomationBus() && !sessionBusRunning())
        return false;
    const QDBusConnection bus = programAutomationBus() ? programAutomationBus()() : QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    AutomationHost& host = AutomationHost::instance();
    // Only a host without clients of its own may change hands.
    if (host.clients() > 0)
        return false;
    host.setServedByProgram(true);
    auto service = std::make_unique<AutomationService>(bus);
    if (!service->start()) {
        service.reset();
        host.setServedByProgram(false);
        return false;
    }
    served() = std::move(service);
    return true;
}

void StopProgramAutomation()
{
    if (!served())
        return;
    served().reset();
    AutomationHost::instance().setServedByProgram(false);
}

AutomationService* programAutomationService()
{
    return served().get();
}

void InstallProgramAutomation(app::StartupServices& services)
{
    services.serveAutomation = [] { StartProgramAutomation(); };
    services.stopAutomation = [] { StopProgramAutomation(); };
    // A linked program working in the company through this program holds it as surely as one
    // with its own server: the options that need the company alone wait until it lets go.
    services.companyHeldByLinkedProgram = companyHeldByClient;
    services.checkFolderNotInUse = [previous = services.checkFolderNotInUse] {
        if (companyHeldByClient()) {
            core::errorServices().ShowMessage(link::FolderInUseText(), QStringLiteral("Sauvegarde"));
            return false;
        }
        return previous ? previous() : true;
    };
}

} // namespace fo::automation
