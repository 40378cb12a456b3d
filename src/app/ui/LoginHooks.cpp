// Login hooks of the company opening.
#include "LoginHooks.h"

#include "app/CompanyHooks.h"
#include "app/LoginSession.h"
#include "app/UserStore.h"
#include "app/StartupServices.h"
#include "app/ui/frmPassWord.h"
#include "app/ui/frmUtilisateurs.h"
#include "core/ProgramState.h"
#include "core/StationServices.h"
#include "platform/dao/Database.h"

namespace fo::app {

void InstallLoginHooks(CompanyHooks& hooks)
{
    // Checks without a window. On acceptance the user, password and rights go both into the shared
    // login session and into the returned result, and the user becomes the program state's current
    // user. On refusal neither the session nor the state changes.
    hooks.checkUser = [](dao::Database& company, const QString& user, const QString& password) {
        // shared_from_this requires the company database to be owned by a shared_ptr already.
        const UserStore store(company.shared_from_this());
        const CommandLineLoginResult checked = CheckCommandLineLogin(store, user, password);
        LoginResult result;
        result.accepted = checked.accepted;
        if (checked.accepted) {
            LoginSession& session = loginSession();
            session.user = checked.user;
            session.password = checked.password;
            session.rightsText = checked.rightsText;
            core::programState().currentUser = checked.user;
            result.user = checked.user;
            result.password = checked.password;
            result.rightsText = checked.rightsText;
        }
        return result;
    };
    hooks.loginWindow = [](dao::Database& company) {
        frmPassWord window;
        LoginResult result;
        result.accepted = window.GetPassWord(company.shared_from_this());
        // The result is read back from the login session after the window returns, so it carries
        // whatever the session holds then, even when access was refused.
        result.user = loginSession().user;
        result.password = loginSession().password;
        result.rightsText = loginSession().rightsText;
        return result;
    };
}

namespace {
// The window is built when asked, over the station services the main window has just made.
class IdentifierWindowPrompt final : public core::IdentifierPrompt {
public:
    bool InitUtil() override
    {
        core::StationServices* station = core::programState().stationServices;
        // Without station services there is no window to build, and the prompt reports success.
        if (!station)
            return true;
        frmUtilisateurs window(station->identity(), core::stationState());
        return window.InitUtil();
    }
};
} // namespace

void InstallLoginServices(StartupServices& services)
{
    // Being static, the prompt whose address is handed out lives for the whole program. Calling
    // this again reuses it and reinstalls the hooks.
    static IdentifierWindowPrompt prompt;
    services.identifierPrompt = &prompt;
    InstallLoginHooks(companyHooks());
}

} // namespace fo::app
