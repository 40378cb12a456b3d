// Wires the backup reminder and the reorganisation into the start-up services.
#include "admin/ui/AdminStartup.h"

#include "admin/backup/BackupSchedule.h"
#include "admin/reorganisation/Reorganisation.h"
#include "admin/backup/ScheduledBackup.h"
#include "admin/ui/FrmPlanning.h"
#include "admin/ui/FrmSauveResto2.h"
#include "admin/ui/MethodeSauve.h"
#include "app/startup/ui/NamedWindows.h"
#include "admin/ui/frmUtiReorg.h"
#include "app/company/CompanySession.h"
#include "app/rights/Rights.h"
#include "link/LinkHelpers.h"
#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/ui/ShowMessage.h"

#include <QDate>
#include <QPointer>

namespace fo::admin {

namespace {

// Today's backup plan of the open company, or nothing when no company is open or its database is
// gone. An exception while the plan is read also gives nothing, so the reminder and the runner
// below skip the backup instead of failing.
std::optional<BackupSchedule::Today> today()
{
    const auto& company = app::companySession().companyDatabase();
    if (!company || !core::programState().companyOpen())
        return std::nullopt;
    try {
        return BackupSchedule::planFor(*company, [](const QString& s, const QString& k) { return core::ReadIni(s, k); },
            QDate::currentDate(), core::programState().companyFolder);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// The previous outcome is forgotten first, so lastReorganisationSucceeded reports only this run.
// The QPointer goes null if the window deletes itself during Reorganisation; a window still open
// is kept and a hidden one is deleted later. True only when the window ran and the run succeeded.
bool OpenReorganisation(bool force, bool icon, bool taskHeldByCaller)
{
    forgetLastReorganisation();
    QPointer<frmUtiReorg> window = new frmUtiReorg();
    const bool shown = window->Reorganisation(force, icon, taskHeldByCaller);
    if (window && !window->isVisible())
        window->deleteLater();
    return shown && lastReorganisationSucceeded();
}

void InstallAdminServices(app::StartupServices& services)
{
    // Without a plan or right 65 the backup counts as not planned.
    scheduledBackup().setPlanSource([]() -> std::optional<BackupPlanToday> {
        const auto plan = today();
        // A user without the backup right is not offered the planned one.
        if (!plan || !app::RightGranted(65))
            return BackupPlanToday {false, false};
        // The quit question stays on unless the company setting reads NON in any case and with any
        // spaces: " non " turns it off.
        const bool question = core::ReadCompanyIni(QStringLiteral("Sauvegarde"), QStringLiteral("Question")).trimmed().toUpper() != QLatin1String("NON");
        return BackupPlanToday {true, plan->done, question};
    });
    scheduledBackup().setRunner([] {
        const auto plan = today();
        if (!plan)
            return;
        // The backup closes the company's files: not under a linked program served here.
        if (app::startupServices().CompanyHeldByLinkedProgram()) {
            core::ShowMessage(link::FolderInUseText(), QStringLiteral("Sauvegarde"));
            return;
        }
        // Task 65 is released only after a run that both checks let through; a refused check runs
        // and releases nothing.
        if (!app::CheckRightGranted(65) || !app::CheckTaskAllowed(65))
            return;
        BackupEngine engine(programBackupEnvironment());
        engine.setTypeSR(QStringLiteral("1"));
        engine.RunBackupOrRestore(plan->method);
        app::ReleaseTask(65);
    });
    // Their rights are met by the registry's opening, a loaded copy's included.
    app::NamedWindowRegistry::instance().add(QStringLiteral("FrmPlanning"), [] { return new FrmPlanning; });
    app::NamedWindowRegistry::instance().add(QStringLiteral("MethodeSauve"), [] { return new MethodeSauve; });
    // The window's result is dropped here: the runner only opens it.
    reorganisation().setRunner([](bool force, bool icon) { OpenReorganisation(force, icon); });

    services.checkScheduledBackup = [] {
        scheduledBackup().CheckScheduledBackup(
            [](const QString& text, const QString& title, const QString& buttons) {
                return core::ShowMessage(text, title, buttons);
            });
    };
    // The start-up service goes through reorganisation() rather than opening the window itself.
    services.reorganisation = [](bool force, bool icon) { reorganisation().Run(force, icon); };
}

} // namespace fo::admin
