/*
 * Registers the purge window under the name "frmPurge" so the main menu can create it by that name
 * and hand it its "TypePurge" parameter.
 */
#include "admin/ui/PurgeInstall.h"

#include "admin/ui/frmPurge.h"
#include "app/startup/ui/NamedWindows.h"

namespace fo::admin {

void InstallPurgeWindows()
{
    app::NamedWindowRegistry::instance().add(
        QStringLiteral("frmPurge"), [] { return new frmPurge; }, { QStringLiteral("TypePurge") });
}

} // namespace fo::admin
