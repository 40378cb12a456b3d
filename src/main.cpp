// Program entry: wires the subsystems' services and hands the command line to the start-up procedure.
#include "app/startup/ui/Main.h"

#include "admin/ui/AdminStartup.h"
#include "app/startup/AnsiCodePageInstall.h"
#include "app/startup/StartupServices.h"
#include "app/rights/ui/RightsInstall.h"
#include "app/company/ui/CompanyStartup.h"
#include "app/startup/ui/TipsInstall.h"
#include "app/users/ui/LoginHooks.h"
#include "app/shared/ui/PleaseWaitPointer.h"
#include "core/ui/ErrorServicesInstall.h"
#include "dunning/ui/DunningStartup.h"
#include "link/LinkInstall.h"
#include "receivables/ui/ReceivablesInstall.h"
#include "grid/ui/GridInstall.h"
#include "report/ReportStartup.h"
#include "reportdesign/ui/FrmParamOption.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    fo::app::InstallAnsiCodePage();
    fo::app::StartupServices& services = fo::app::startupServices();
    fo::core::InstallErrorServices();
    fo::app::InstallRights(services);
    fo::report::InstallReportServices(services);
    fo::dunning::InstallDunningServices(services);
    fo::admin::InstallAdminServices(services);
    fo::app::InstallCompanyServices(services);
    fo::link::InstallLinkServices();
    fo::app::InstallTipsServices(services);
    fo::grid::InstallGridWindows();
    fo::receivables::InstallReceivablesWindows();
    fo::app::InstallLoginServices(services);
    fo::reportdesign::InstallOptionMenuServices();
    // Last: it routes the end of a wait only where no subsystem did.
    fo::app::InstallPleaseWaitPointer(services);
    return fo::app::Main(app.arguments().mid(1));
}
