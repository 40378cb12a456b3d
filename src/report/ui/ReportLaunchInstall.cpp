// Set-up of the printers window and of the check of a chosen parameter set.
#include "report/ui/ReportLaunchInstall.h"

#include "app/company/CompanySession.h"
#include "app/shared/SharedUtilityServices.h"
#include "app/startup/ui/NamedWindows.h"
#include "report/layouts/EditionParam.h"
#include "report/engine/ReportServices.h"
#include "report/ui/frmImprimante.h"

namespace fo::report {

// Fills two program-wide hooks, so it has to run during set-up, before anything opens
// "frmImprimante" by name or asks whether a parameter set exists.
void InstallReportLaunchWindows()
{
    app::NamedWindowRegistry::instance().add(QStringLiteral("frmImprimante"), [] { return new frmImprimante; });
    app::sharedUtilityServices().editionParamExists = [](const QString& type, qint64 number) {
        std::shared_ptr<dao::Database> db = reportServices().paramDatabase;
        if (!db)
            db = app::companySession().paramDatabase();
        // The check answers false without reading the store when neither the report services nor
        // the company session give a database, or when the number is outside 1..32767; inside that
        // range the cast to int keeps the value.
        return db && number > 0 && number <= 32767 && EditionParamStore(*db).EditionParamExists(type, int(number));
    };
}

} // namespace fo::report
