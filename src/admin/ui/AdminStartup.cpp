// Wires the backup reminder and the reorganisation into the start-up services.
#include "admin/ui/AdminStartup.h"

#include "admin/Reorganisation.h"
#include "admin/ScheduledBackup.h"
#include "core/ui/ShowMessage.h"

namespace fo::admin {

void InstallAdminServices(app::StartupServices& services)
{
    services.checkScheduledBackup = [] {
        scheduledBackup().CheckScheduledBackup(
            [](const QString& text, const QString& title, const QString& buttons) {
                return core::ShowMessage(text, title, buttons);
            });
    };
    services.reorganisation = [](bool force, bool icon) { reorganisation().Run(force, icon); };
}

} // namespace fo::admin
