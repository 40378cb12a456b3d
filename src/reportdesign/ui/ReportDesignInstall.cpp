// The report designer's place in the program.
#include "reportdesign/ui/ReportDesignInstall.h"

#include "reportdesign/ui/frmParam.h"

#include "app/startup/ui/NamedWindows.h"
#include "app/startup/ui/frmMenu.h"
#include "core/ui/WindowManager.h"

#include <QToolButton>

namespace fo::reportdesign {

void WireDesigner(frmParam& window)
{
    core::MainWindowServices* main = core::WindowManager::instance().mainWindowServices();
    if (auto* menu = main ? qobject_cast<app::frmMenu*>(main->mainWindow()) : nullptr; menu && menu->icon(0))
        window.setBarreIcone(menu->icon(0)->parentWidget());
}

void InstallReportDesignWindows()
{
    app::NamedWindowRegistry::instance().add(QStringLiteral("frmParam"), [] {
        auto* window = new frmParam;
        WireDesigner(*window);
        return window;
    });
}

} // namespace fo::reportdesign
