/*
 * Binds main-menu items to administration windows: items 0 to 2 of "UtilZ" open the user-field
 * window on LJOURN, LRGLC and LECHC, and items 16 and 17 of "Util" open the search-index and
 * statistics windows.
 */
#include "admin/ui/AdminToolsInstall.h"

#include "admin/ui/FrmStatTable.h"
#include "admin/ui/frmListeIndex.h"
#include "admin/ui/frmRubSup.h"
#include "app/startup/ui/MenuOptions.h"

namespace fo::admin {

void InstallAdminToolWindows()
{
    app::MenuOptions& options = app::MenuOptions::instance();
    options.setItem({ QStringLiteral("UtilZ"), 0 }, [] { OpenUserFieldWindow(QStringLiteral("LJOURN")); });
    options.setItem({ QStringLiteral("UtilZ"), 1 }, [] { OpenUserFieldWindow(QStringLiteral("LRGLC")); });
    options.setItem({ QStringLiteral("UtilZ"), 2 }, [] { OpenUserFieldWindow(QStringLiteral("LECHC")); });
    options.setItem({ QStringLiteral("Util"), 16 }, [] { OpenSearchIndexWindow(); });
    options.setItem({ QStringLiteral("Util"), 17 }, [] { OpenStatisticsWindow(); });
}

} // namespace fo::admin
