// The program's set-up.
#include "program/ProgramSetup.h"

#include "admin/backup/BackupEngine.h"
#include "admin/backup/RestoredBalancesHooks.h"
#include "core/state/AppState.h"
#include "admin/ui/AdminStartup.h"
#include "app/company/CompanyHooks.h"
#include "app/company/CompanySession.h"
#include "app/company/ui/CompanyStartup.h"
#include "app/preferences/ui/PreferenceServices.h"
#include "app/rights/ui/RightsInstall.h"
#include "app/shared/ui/PleaseWaitPointer.h"
#include "app/startup/AnsiCodePageInstall.h"
#include "app/startup/StartupServices.h"
#include "app/startup/ui/MenuOptions.h"
#include "app/startup/ui/NamedWindows.h"
#include "app/startup/ui/TipsInstall.h"
#include "admin/ui/FrmSauveResto2.h"
#include "admin/ui/FrmExport.h"
#include "app/users/ui/LoginHooks.h"
#include "core/ui/ErrorServicesInstall.h"
#include "core/ui/WindowManager.h"
#include "business/LookupLists.h"
#include "business/ui/BusinessInstall.h"
#include "dunning/ui/DunningStartup.h"
#include "grid/ui/GridInstall.h"
#include "link/LinkInstall.h"
#include "automation/ProgramAutomation.h"
#include "lists/ui/FrmHistoUti.h"
#include "report/ui/ListPrinting.h"
#include "link/LinkHelpers.h"
#include "core/ui/ShowMessage.h"
#include "lists/ui/ListWindows.h"
#include "receivables/PostedFigures.h"
#include "receivables/ThirdPartyBalancePosting.h"
#include "remittance/ui/RemittanceInstall.h"
#include "remittance/WorkingDays.h"
#include "remittance/RemittanceFiles.h"
#include "remittance/UnsentRemittances.h"
#include "business/RecordServices.h"
#include "app/company/CompanyHooks.h"
#include "app/company/CompanySession.h"
#include "business/CompanyCalendar.h"
#include "platform/dao/Connection.h"
#include "platform/forms/ModalWait.h"
#include "platform/vb/Variant.h"
#include "dunning/ui/FrmListeRelance.h"
#include "lists/ui/frmQELListe.h"
#include "receivables/ui/ReceivablesListsInstall.h"
#include "receivables/ui/ReceivablesInstall.h"
#include "report/engine/ReportStartup.h"
#include "transfer/ui/TransferInstall.h"
#include "transfer/TransferEnvironment.h"
#include "transfer/TransferParameters.h"
#include "transfer/TransferWriter.h"
#include "platform/dao/DatabaseMaintenance.h"
#include <QFileInfo>
#include "report/ui/ReportWindows.h"
#include "report/ui/ReportOutputWindows.h"
#include "reportdesign/ui/FrmParamOption.h"
#include "admin/ui/PurgeInstall.h"
#include "admin/ui/AdminToolsInstall.h"
#include "program/SupplierLetterPrinting.h"
#include "receivables/ui/FrmLettre.h"
#include "report/ui/ReportLaunchInstall.h"
#include "report/ui/EditionFilterInstall.h"
#include "editions/ui/EditionSelectionWindow.h"
#include "reportdesign/ui/ReportDesignInstall.h"

#include <QCoreApplication>
#include <functional>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace fo::program {

namespace {

// The main window holds the option's task around these windows.
void InstallAdminOptions()
{
    app::MenuOptions& options = app::MenuOptions::instance();
    options.setOption(65, [] { admin::OpenBackupWindow(QStringLiteral("1"), true); });
    options.setOption(66, [] {
        if (admin::OpenBackupWindow(QStringLiteral("2"), true))
            app::MenuOptions::instance().companyReplaced();
    });
    options.setOption(3, [] { admin::OpenReorganisation(false, false, true); });
    options.setOption(56, [] { admin::OpenExportWindow(); });
}

// Settlement dates of the bank files follow the open company's calendar.
class CompanyWorkingDays final : public remittance::WorkingDayCalendar {
public:
    bool isWorkingDay(vb::Date day) const override
    {
        const business::CompanyCalendar& calendar = business::companyCalendar();
        if (!calendar.isOpen())
            return WorkingDayCalendar::isWorkingDay(day);
        return !calendar.IsNonWorkingDay(vb::Variant(day));
    }
};

// What a station killed in the middle of a run left beside the company's commits is settled as the
// company opens, before the accounting package or a bank may read it meanwhile: remittance files
// named or removed by their commit, a transfer's files cut back to its marks, a compaction's copy.
// Each step is its own: one refused (the lock held elsewhere) leaves its files to the next opening
// or run, never the company unopened.
void TidyKilledRunsAtOpening(dao::Database& company)
{
    const auto step = [](const std::function<void()>& tidy) {
        try {
            tidy();
        } catch (const std::exception&) {
        }
    };
    step([] {
        QStringList left;
        remittance::TidyRemittanceFilesAtOpening(&left);
        if (const QString text = remittance::FilesLeftInPlaceText(left); !text.isEmpty())
            core::ShowMessage(text, QStringLiteral("Remises en banque"));
    });
    // A restore killed after its swap left the accounting files written after the backup beside
    // the restored database: they go first, their copies set aside.
    step([&] { admin::BackupEngine::finishTransferSetAsides(QFileInfo(company.Name()).absolutePath()); });
    // A restore killed before its balance postings committed left them noted in the database.
    step([] {
        const QString text = admin::PostPendingRestoredBalances();
        if (!text.isEmpty())
            core::ShowMessage(text, admin::BackupEngine::restoreTitle());
    });
    step([] {
        const transfer::TransferEnvironment env = transfer::ProgramTransferEnvironment();
        const transfer::TransferOutcome recovered
            = transfer::RecoverInterruptedTransfer(env, transfer::ReadTransferParameters(env));
        // Said when the package may have taken the dead run's files; a lock is the next run's.
        if (recovered.error == transfer::InterruptedTransferError)
            core::ShowMessage(transfer::TransferFailureText(recovered), QStringLiteral("Transfert comptable"));
    });
    step([&] { dao::DatabaseMaintenance::removeCompactionLeftovers(QFileInfo(company.Name()).absolutePath()); });
}

// A remittance whose file the bank link did not take: sent again from its menu, and recalled at
// each opening of the company until it is sent or cancelled.
void InstallUnsentRemittances()
{
    app::MenuOptions::instance().setItem({ QStringLiteral("QuotB"), 11 }, [] {
        const auto db = business::recordServices().Database();
        remittance::BankFileHandOver* link = remittance::remittanceServices().handOver;
        if (!db || !link)
            return;
        remittance::ResendUnsentFiles(
            *db, *link,
            [](const QString& text, const QString& buttons) {
                return core::ShowMessage(text, remittance::resendTitle, buttons);
            },
            [](const QString& text) { core::ShowMessage(text, remittance::resendTitle); });
    });
    // A linked program's opening runs no loading: what killed runs left is settled here.
    auto opened = app::companyHooks().companyOpened;
    app::companyHooks().companyOpened = [opened] {
        if (opened)
            opened();
        if (!core::appState().automationServer)
            return;
        if (const auto db = business::recordServices().Database())
            TidyKilledRunsAtOpening(*db);
    };
    app::companyHooks().showUnsentBankFiles = [] {
        const auto db = business::recordServices().Database();
        if (!db)
            return;
        TidyKilledRunsAtOpening(*db);
        const QString text = remittance::UnsentAtOpeningText(remittance::UnsentRemittances(*db));
        if (!text.isEmpty())
            core::ShowMessage(text, remittance::resendTitle);
    };
}

} // namespace

namespace {

// The toolkit's own dialogs (file choice, colours, fonts) speak the program's language.
void InstallToolkitTranslation()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

void InstallProgram(app::StartupServices& services)
{
    if (QCoreApplication::applicationVersion().isEmpty())
        QCoreApplication::setApplicationVersion(QStringLiteral(FO_VERSION));
    InstallToolkitTranslation();
    app::InstallAnsiCodePage();
    core::InstallErrorServices();
    // A message left on screen during a long read would keep other stations from committing.
    forms::ModalWait::setBeforeWaiting([] { dao::Connection::endReadsOfThisThread(); });
    // Rights first: the company opening keeps the rights' own loader of the user's rights.
    app::InstallRights(services);
    report::InstallReportServices(services);
    report::InstallReportWindows();
    report::InstallReportOutputWindows();
    dunning::InstallDunningServices(services);
    admin::InstallAdminServices(services);
    app::InstallCompanyServices(services);
    lists::InstallListViewHooks();
    link::InstallLinkServices();
    services.checkFolderNotInUse = [] {
        return link::CheckFolderNotInUse([](const QString& text, const QString& title) { core::ShowMessage(text, title); });
    };
    // The running program serves the linked programs while its main window is loaded.
    automation::InstallProgramAutomation(services);
    receivables::InstallLinkedBalancePosting();
    app::companyHooks().upgradeCompany = [] {
        const auto& company = app::companySession().companyDatabase();
        // A balance the linked application refused is told with what it lacks; an upgrade that
        // failed (a read-only file: its rows are figured at each use) is told, and tried again at
        // the next opening.
        if (company)
            if (const QString text = receivables::UpgradePostedFiguresAtOpening(*company); !text.isEmpty())
                core::ShowMessage(text, QStringLiteral("Mise à jour de la société"));
    };
    business::InstallBusinessServices();
    business::InstallBusinessWindows(services, [](const QString& menu, int index, std::function<void()> handler) {
        app::MenuOptions::instance().setItem({ menu, index }, std::move(handler));
    });
    receivables::InstallReceivablesLists();
    business::lookupListServices().confirmListAction
        = [](core::ListWindow& list, const QString& action, const QString& noun, bool masculine) {
              auto* window = dynamic_cast<lists::frmQELListe*>(&list);
              return window && lists::ConfirmListAction(*window, action, noun, !masculine);
          };
    grid::InstallGridWindows();
    receivables::InstallReceivablesWindows();
    InstallAdminOptions();
    remittance::InstallRemittanceWindows();
    InstallUnsentRemittances();
    static CompanyWorkingDays workingDays;
    remittance::setWorkingDayCalendar(&workingDays);
    dunning::InstallAnomalyListWindow();
    transfer::InstallTransferWindows();
    lists::InstallListServices();
    lists::PrepareListDrawingWhenIdle();
    lists::InstallHistoryWindow();
    report::InstallListPrinting();
    app::MenuOptions::instance().setListOpener([](const QString& code) {
        return lists::OpenListByCode(core::WindowManager::instance().mainWindow(), code);
    });
    app::InstallPreferenceServices(services);
    app::InstallTipsServices(services);
    app::InstallLoginServices(services);
    reportdesign::InstallOptionMenuServices();
    receivables::InstallSupplierLetterWindows();
    InstallSupplierLetterPrinting();
    admin::InstallPurgeWindows();
    report::InstallReportLaunchWindows();
    report::InstallEditionFilter();
    editions::InstallEditionWindows();
    admin::InstallAdminToolWindows();
    reportdesign::InstallReportDesignWindows();
    // Last: it routes the end of a wait only where no subsystem did.
    app::InstallPleaseWaitPointer(services);
}

const std::vector<WaitingSlot>& expectedSlots()
{
    // Where a menu item or loading step would wait for its subsystem: every one has landed.
    static const std::vector<WaitingSlot> expected;
    return expected;
}

std::vector<WaitingSlot> waitingSlots()
{
    const app::MenuOptions& options = app::MenuOptions::instance();
    const app::NamedWindowRegistry& windows = app::NamedWindowRegistry::instance();
    const app::CompanyHooks& hooks = app::companyHooks();
    const app::StartupServices& services = app::startupServices();
    std::vector<WaitingSlot> waiting;
    for (const WaitingSlot& slot : expectedSlots()) {
        bool filled = false;
        switch (slot.kind) {
        case WaitingSlot::Window:
            filled = windows.contains(slot.name);
            break;
        case WaitingSlot::List:
            filled = options.hasListOpener();
            break;
        case WaitingSlot::Option:
            filled = static_cast<bool>(options.option(slot.name.toInt()));
            break;
        case WaitingSlot::Item: {
            const QStringList parts = slot.name.split(QLatin1Char(' '));
            filled = static_cast<bool>(options.item({ parts.value(0), parts.value(1).toInt() }));
            break;
        }
        case WaitingSlot::Hook:
            if (slot.name == QLatin1String("setListRestriction"))
                filled = static_cast<bool>(hooks.setListRestriction);
            else if (slot.name == QLatin1String("showCalendarAlarms"))
                filled = static_cast<bool>(hooks.showCalendarAlarms);
            else if (slot.name == QLatin1String("purgeHistory"))
                filled = static_cast<bool>(hooks.purgeHistory);
            else if (slot.name == QLatin1String("verifyApplicationLink"))
                filled = static_cast<bool>(hooks.verifyApplicationLink);
            else if (slot.name == QLatin1String("openFaxDatabase"))
                filled = static_cast<bool>(services.openFaxDatabase);
            else if (slot.name == QLatin1String("checkFolderNotInUse"))
                filled = static_cast<bool>(services.checkFolderNotInUse);
            break;
        }
        if (!filled)
            waiting.push_back(slot);
    }
    return waiting;
}

} // namespace fo::program
