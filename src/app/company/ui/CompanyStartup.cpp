// Company services of the start-up: the session and the choice window behind the main window.
#include "app/company/ui/CompanyStartup.h"

#include "app/company/CompanyLoading.h"
#include "app/company/CompanySession.h"
#include "app/users/LoginSession.h"
#include "app/startup/StartupServices.h"
#include "app/users/UserStore.h"
#include "app/company/ui/frmChoixSoc.h"
#include "app/startup/ui/frmMenu.h"
#include "app/users/ui/frmPassWord.h"
#include "app/shared/OutputChoice.h"
#include "core/windows/DaoWindowPositionStore.h"
#include "core/state/ProgramState.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/frmProgression.h"
#include "platform/dao/SpeedIndexes.h"
#include "platform/dao/Database.h"
#include "core/ui/WindowManager.h"

#include <QApplication>
#include <QListWidget>

namespace fo::app {

namespace {

// Returns the first top-level frmMenu that is not unloaded, or null when there is none. The hooks
// that call its members check for null first. The progress window and the choice window take the
// result as their parent even when it is null.
frmMenu* mainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<frmMenu*>(widget); menu && !menu->isUnloaded())
            return menu;
    return nullptr;
}

} // namespace

// The start-up service slots and the company hooks are filled with lambdas. ask and loadUserRights
// are set only when nothing has set them yet. companyOpened and companyUnloaded wrap any handler
// already installed: it runs before the new code when a company opens, and after it when a company
// unloads.
void InstallCompanyServices(StartupServices& services)
{
    CompanyHooks& hooks = companyHooks();
    if (!hooks.ask)
        hooks.ask = [](const QString& text, const QString& title, const QString& buttons) {
            return core::ShowMessage(text, title, buttons);
        };
    // The main window rebuilds its own title, and only when one is loaded.
    hooks.rebuildTitle = [] {
        if (frmMenu* menu = mainWindow())
            menu->Titre();
    };
    // Windows are matched by object name regardless of case, and unloaded ones count too. The
    // title is cut at its first " [", so "Gestion [ABC]" becomes "Gestion". A title without " ["
    // stays as it is.
    hooks.removeCompanyFromTitle = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName().toUpper() != QLatin1String("FRMMENU"))
                continue;
            const QString title = widget->windowTitle();
            const int cut = title.indexOf(QStringLiteral(" ["));
            if (cut >= 0)
                widget->setWindowTitle(title.left(cut));
        }
    };

    // Users and login: "/UTIMOT:" or an automation client's user checked without a window,
    // else the login window; both on the open company's users.
    hooks.checkUser = [](fo::dao::Database&, const QString& user, const QString& password) {
        // The database argument is ignored: the user is checked against the open company's user
        // store. The checked fields are then copied one by one into the login result.
        LoginResult result;
        const UserStore store(companySession().companyDatabase());
        const CommandLineLoginResult checked = CheckCommandLineLogin(store, user, password);
        result.accepted = checked.accepted;
        result.user = checked.user;
        result.password = checked.password;
        result.rightsText = checked.rightsText;
        return result;
    };
    hooks.loginAccepted = [](const LoginResult& result) {
        LoginSession& session = loginSession();
        session.user = result.user;
        session.password = result.password;
        session.rightsText = result.rightsText;
    };
    // The outcome of frmPassWord::Login is read back from the login session that the window fills.
    // rightsLoaded is set here but not in checkUser.
    hooks.loginWindow = [](fo::dao::Database&) {
        LoginResult result;
        result.accepted = frmPassWord::Login(companySession().companyDatabase());
        result.user = loginSession().user;
        result.password = loginSession().password;
        result.rightsText = loginSession().rightsText;
        result.rightsLoaded = true;
        return result;
    };
    // The rights catalogue may have set its own loader already.
    if (!hooks.loadUserRights)
        hooks.loadUserRights = [](const QString& rights) { LoadUserRightsText(rights); };

    // Window positions live in the open company, per workstation.
    static std::unique_ptr<core::DaoWindowPositionStore> positions;
    // The earlier handler is captured by value so that the new lambda can chain to it. positions
    // is static, so this lambda and companyUnloaded share the same store.
    auto opened = hooks.companyOpened;
    hooks.companyOpened = [opened] {
        if (opened)
            opened();
        const auto& company = companySession().companyDatabase();
        // A store is installed only when the company is open and its table exists or could be
        // made. Otherwise the window manager keeps whatever store it already had.
        if (company && core::DaoWindowPositionStore::ensureTable(*company)) {
            positions = std::make_unique<core::DaoWindowPositionStore>(company);
            core::WindowManager::instance().setPositionStore(positions.get());
        }
    };
    auto unloaded = hooks.companyUnloaded;
    hooks.companyUnloaded = [unloaded] {
        // The manager drops its pointer before the store is destroyed, so it is never left holding
        // a deleted store. Only then does the earlier handler run.
        core::WindowManager::instance().setPositionStore(nullptr);
        positions.reset();
        if (unloaded)
            unloaded();
    };
    hooks.showUtilityMenus = [] {
        if (frmMenu* menu = mainWindow())
            menu->ShowUtilityMenus();
    };
    hooks.initPreferences = [] {
        if (frmMenu* menu = mainWindow())
            menu->InitPreferences();
    };
    hooks.buildOutputChoice = [] { BuildOutputChoice(); };
    // Nothing is shown when no company is open or no index is missing. Progress runs on a 0 to
    // 1000 scale. The callback answers true only while the progress window is still open and
    // DoProgress accepts the step.
    hooks.buildSpeedIndexes = [] {
        const auto& company = companySession().companyDatabase();
        if (!company || company->missingSpeedIndexes().empty())
            return;
        core::frmProgression progress(mainWindow());
        progress.SetProgress(QStringLiteral("Index de recherche"), 1000, 0,
            QStringLiteral("Création des index de recherche rapide..."));
        company->buildMissingSpeedIndexes(
            [&progress](int permille) { return progress.isOpen() && progress.DoProgress(permille); });
        if (progress.isOpen())
            progress.FinProgress();
    };

    services.openLastCompany = [] { companySession().OpenLastCompany(); };
    // The choice window lives on the stack and is opened modally over the main window, with its
    // list passed along.
    services.chooseCompany = [] {
        frmChoixSoc window(companySession());
        window.Load();
        core::OpenWindow(mainWindow(), &window, window.LstSoc, core::openmode::Modal);
    };
    services.unloadCompany = [] { companySession().UnloadCompany(); };
    services.closeCompany = [] { companySession().CloseCompany(); };
    // services is captured by reference, so it must outlive this slot.
    services.traitementChargement = [&services] { TraitementChargement(companyHooks(), services); };
}

} // namespace fo::app
