// The program's one rights table with its checks, under the names the rest of the program calls.
#pragma once

#include "app/rights/RightsCatalogue.h"
#include "app/rights/RightsTable.h"
#include "app/rights/RightsTasks.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace fo::core {
class MessageSink;
class TaskFile;
} // namespace fo::core

namespace fo::dao {
class Database;
}

namespace fo::app {

class UserStore;

struct CompanyHooks;
struct StartupServices;

class Rights {
public:
    Rights();

    RightsTable& table() { return m_table; }
    RightsTasks& tasks();

    // The main window's menus and icon bar; none until it sets them (and in the automation server).
    void setMenuModel(RightsMenuModel* model) { m_menus = model; }
    RightsMenuModel* menuModel() const { return m_menus; }
    // Where refusals are shown; none: nowhere.
    void setMessageSink(core::MessageSink* sink);
    // The task file; none: the station's, once the main window has claimed its slot.
    void setTaskFile(core::TaskFile* file) { m_taskFile = file; }

    // The rights tree, read once from SysGroupe of the data folder's "Vestrel.mdb" when first
    // needed, unless one was set.
    const RightsCatalogue& catalogue();
    void setCatalogue(RightsCatalogue catalogue);
    void forgetCatalogue();

    // Back to the state before the main window loaded.
    void reset();

private:
    core::TaskFile* currentTaskFile() const;

    RightsTable m_table;
    RightsTasks m_tasks;
    RightsMenuModel* m_menus = nullptr;
    core::TaskFile* m_taskFile = nullptr;
    std::optional<RightsCatalogue> m_catalogue;
};

Rights& rights();

// The rights of a user of the open company other than the one at the keyboard: a linked
// program's. Each check reads the users table again, as for the keyboard user; nobody logged in
// (before the opening, after the closing): nothing is granted.
class OtherUserRights {
public:
    // The password given at the login tells the same user from one made again under its name.
    void logIn(const QString& user, const QString& rightsText, const QString& password = {});
    void logOut();
    bool loggedIn() const { return m_loggedIn; }
    const QString& user() const { return m_user; }
    bool granted(int n);

private:
    // False once the user is no longer the one who logged in (the session then ends).
    bool sameUser(const UserStore& store);

    bool m_loggedIn = false;
    QString m_user;
    QString m_rightsText;
    QString m_password;
    std::optional<QString> m_code;
};

// Company opening and login: the user's forbidden rights ("" forbids nothing).
void LoadRights(const QString& rightsText);
void LoadUserRights(const QString& rightsText);
// The logged-in user's rights read again from the users table (none logged in: nothing done).
// Every check below starts with it, so that a change made on another station counts at the next
// operation.
void RefreshUserRights();
bool RightGranted(int n);
bool RightAvailable(int n);
// 1 when right 2 (interface administration) is forbidden.
int InterfaceAdministration();

bool CheckOptionAccess(int n, const QString& conflicts = {});
bool CheckTaskAllowed(int n, const QString& conflicts = {});
void ReleaseTask(int n);
QString ReserveRecordTask(int type, qint64 id, const std::vector<int>& relatedTypes = {});
void ReleaseRecordTask(int type, qint64 id);
QString CheckProductSessions(const QString& entry);
bool ListButtonAllowed(const QString& listType, int button);
// The checks where a list's operation runs, whichever path reached it: false, with the refusal
// shown, when the button's (or the list's print) right is forbidden.
bool CheckListButton(const QString& listType, int button);
bool ListPrintAllowed(const QString& listType);
bool CheckListPrint(const QString& listType);
// False, with the refusal shown, when right n is forbidden; no task is registered.
bool CheckRightGranted(int n);
// The preferences, from the main menu or from a window's own button.
constexpr int PreferencesRight = 6;

void RegisterRightsMap();
void ApplyRightsToMenus();
void DisableMainMenus(const std::optional<QString>& keptIcons = std::nullopt);
void LockMainMenus(bool lock);
// A window opened or closed (the window manager's hook); key: its name, or the list type of a
// list window, whose closing also ends its lookup task (-2).
void ApplyWindowRights(const QString& key, bool child, bool opening, bool listWindow = false);
void ClearRightsTable();

// Fills the rights slots of the start-up, the company opening's rights hooks and the login's
// rights loader.
void InstallRightsServices(StartupServices& services);
void InstallRightsHooks(CompanyHooks& hooks);

} // namespace fo::app
