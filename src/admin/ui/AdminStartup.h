// Data administration's part of the start-up services and the main window's options.
#pragma once
#include "app/startup/StartupServices.h"

#include <QString>

namespace fo::admin {

// Fills the reminder of today's planned backup (quit question) and the reorganisation (company
// loading) into the start-up services.
void InstallAdminServices(app::StartupServices& services);

// Option 3 of the main menu and the loading of an outdated company (force): the reorganisation
// window, modal, run as the exclusive task of option 3. True when a run succeeded.
bool OpenReorganisation(bool force, bool icon, bool taskHeldByCaller = false);

// Options 65 and 66: see OpenBackupWindow (FrmSauveResto2.h).
bool OpenBackupWindow(const QString& typeSR, bool taskHeldByCaller);

} // namespace fo::admin
