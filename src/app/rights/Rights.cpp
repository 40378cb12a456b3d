// The program-wide rights instance and the operations other subsystems call.
#include "app/rights/Rights.h"

#include "app/company/CompanyFolders.h"
#include "app/company/CompanyHooks.h"
#include "app/users/LoginSession.h"
#include "app/users/UserRightsText.h"
#include "app/users/UserStore.h"
#include "app/rights/RightsMap.h"
#include "app/startup/StartupServices.h"
#include "core/data/DataAccess.h"
#include "core/errors/MessageSink.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationServices.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"

namespace fo::app {

namespace {

// Set by setMessageSink; while it is null, refusals are dropped and showMessage answers 0.
core::MessageSink* g_sink = nullptr;

// Forwards to the sink of the moment, so that it can be set after the checks were built.
class ForwardingSink final : public core::MessageSink {
public:
    int showMessage(const QString& text, const QString& title) override
    {
        return g_sink ? g_sink->showMessage(text, title) : 0;
    }
    void reportError(int number, const QString& description, const QString& tag) override
    {
        if (g_sink)
            g_sink->reportError(number, description, tag);
    }
};

// A single function-local static built on first use, so the m_tasks of any Rights refers to the
// same forwarder.
ForwardingSink& forwardingSink()
{
    static ForwardingSink sink;
    return sink;
}

// An empty data folder, no company database file, or a failed read each give an empty catalogue
// rather than an error.
RightsCatalogue readReferenceCatalogue()
{
    const QString folder = core::programState().dataFolder;
    if (folder.isEmpty())
        return {};
    const QString path = FileInFolder(folder, companyDatabaseName());
    if (path.isEmpty())
        return {};
    try {
        auto database = dao::DBEngine::instance().Workspaces().OpenDatabase(path, false, true);
        RightsCatalogue catalogue = RightsCatalogue::ReadTable(*database);
        database->Close();
        return catalogue;
    } catch (const std::exception&) {
        // Without the reference database the refusals name no option; nothing else depends on it.
        return {};
    }
}

} // namespace

// m_table is declared before m_tasks, so it is already constructed when m_tasks takes a reference
// to it; the two fields must keep that order.
Rights::Rights()
    : m_tasks(m_table, forwardingSink())
{
    // Names are looked up through catalogue() at the moment they are asked for, so the reference
    // database is opened only when a name is first needed.
    m_tasks.setRightNames([this](int n) { return catalogue().nameOf(n); });
}

RightsTasks& Rights::tasks()
{
    // Resolved again on every call, so station services that appear after construction are picked
    // up.
    m_tasks.setTaskFile(currentTaskFile());
    return m_tasks;
}

void Rights::setMessageSink(core::MessageSink* sink)
{
    g_sink = sink;
}

core::TaskFile* Rights::currentTaskFile() const
{
    // An explicit task file wins; otherwise the station's file is used, and the result is null
    // when there are no station services.
    if (m_taskFile)
        return m_taskFile;
    core::StationServices* station = core::programState().stationServices;
    return station ? &station->tasks() : nullptr;
}

const RightsCatalogue& Rights::catalogue()
{
    // The result is cached even when empty, so a missing database is not read again until
    // forgetCatalogue or reset.
    if (!m_catalogue)
        m_catalogue = readReferenceCatalogue();
    return *m_catalogue;
}

void Rights::setCatalogue(RightsCatalogue catalogue)
{
    m_catalogue = std::move(catalogue);
}

void Rights::forgetCatalogue()
{
    m_catalogue.reset();
}

// The message sink is not touched: g_sink stays as it was.
void Rights::reset()
{
    m_table.ClearRightsTable();
    m_table.InitRightsTable();
    m_menus = nullptr;
    m_taskFile = nullptr;
    m_catalogue.reset();
}

Rights& rights()
{
    static Rights instance;
    return instance;
}

void LoadRights(const QString& rightsText)
{
    // LoadRights and LoadUserRights both pass the text to the table's LoadUserRights; the company
    // hooks call the first and the login loader the second.
    rights().table().LoadUserRights(rightsText);
}

void LoadUserRights(const QString& rightsText)
{
    rights().table().LoadUserRights(rightsText);
}

void RefreshUserRights()
{
    LoginSession& session = loginSession();
    const std::shared_ptr<dao::Database> company = core::dataAccessSettings().companyDatabase;
    if (session.user.isEmpty() || !company)
        return;
    try {
        const std::optional<QString> stored = UserStore(company).storedRightsOf(session.user);
        // A user with no stored row leaves both the session text and the loaded rights unchanged.
        if (!stored)
            return;
        // The session text and the table are updated together, so the two agree.
        session.rightsText = *stored;
        rights().table().LoadUserRights(*stored);
    } catch (const std::exception&) {
        // The table unreadable for a moment: the rights read last stand.
    }
}

void OtherUserRights::logIn(const QString& user, const QString& rightsText, const QString& password)
{
    m_loggedIn = true;
    m_user = user;
    m_rightsText = rightsText;
    m_password = password;
    // Reset before the read; when there is no company database or the read fails, m_code stays
    // empty and the first sameUser adopts whatever code it finds.
    m_code.reset();
    if (const std::shared_ptr<dao::Database> company = core::dataAccessSettings().companyDatabase) {
        try {
            m_code = UserStore(company).storedCodeOf(user);
        } catch (const std::exception&) {
        }
    }
}

void OtherUserRights::logOut()
{
    m_loggedIn = false;
    m_user.clear();
    m_rightsText.clear();
    m_password.clear();
    m_code.reset();
}

bool OtherUserRights::sameUser(const UserStore& store)
{
    const std::optional<QString> code = store.storedCodeOf(m_user);
    // Gone, the user's rights are what the table says of a missing user.
    if (!code)
        return true;
    // Example: code "A" at login and "A" now gives true. If nothing was known at login, the code
    // found now becomes the reference.
    if (!m_code || *code == *m_code) {
        m_code = code;
        return true;
    }
    // Written again (its rights changed, or its password): still the same user while the
    // password given at the login is its password.
    if (store.checkPassword(m_user, m_password)) {
        // Read again after the password check, so the next check compares against the code as
        // rewritten.
        m_code = store.storedCodeOf(m_user);
        return true;
    }
    logOut();
    return false;
}

bool OtherUserRights::granted(int n)
{
    if (!m_loggedIn)
        return false;
    if (const std::shared_ptr<dao::Database> company = core::dataAccessSettings().companyDatabase) {
        try {
            const UserStore store(company);
            if (!sameUser(store))
                return false;
            // A missing row gives an empty text, and Forbids judges the empty text.
            m_rightsText = store.storedRightsOf(m_user).value_or(QString());
        } catch (const std::exception&) {
            // The table unreadable for a moment: the rights read last stand.
        }
    }
    return !UserRightsText::Forbids(m_rightsText, n);
}

bool RightGranted(int n)
{
    RefreshUserRights();
    // RightGranted, RightAvailable, InterfaceAdministration, CheckOptionAccess, CheckRightGranted
    // and ApplyRightsToMenus refresh first. The task, record, list and menu-lock calls below use
    // the rights as last loaded.
    return rights().table().RightGranted(n);
}

bool RightAvailable(int n)
{
    RefreshUserRights();
    return rights().table().RightAvailable(n);
}

int InterfaceAdministration()
{
    // As the users table holds it now: grids and preferences ask when they offer a change.
    RefreshUserRights();
    // Inverted: 0 when the right is granted, 1 when it is forbidden.
    return rights().table().RightGranted(RightsTable::InterfaceAdministrationRight) ? 0 : 1;
}

bool CheckOptionAccess(int n, const QString& conflicts)
{
    RefreshUserRights();
    return rights().tasks().CheckOptionAccess(n, conflicts);
}

bool CheckTaskAllowed(int n, const QString& conflicts)
{
    return rights().tasks().CheckTaskAllowed(n, conflicts);
}

void ReleaseTask(int n)
{
    rights().tasks().ReleaseTask(n);
}

QString ReserveRecordTask(int type, qint64 id, const std::vector<int>& relatedTypes)
{
    return rights().tasks().ReserveRecordTask(type, id, relatedTypes);
}

void ReleaseRecordTask(int type, qint64 id)
{
    rights().tasks().ReleaseRecordTask(type, id);
}

QString CheckProductSessions(const QString& entry)
{
    return rights().tasks().CheckProductSessions(entry);
}

bool ListButtonAllowed(const QString& listType, int button)
{
    return rights().table().ListButtonAllowed(listType, button);
}

bool CheckRightGranted(int n)
{
    RefreshUserRights();
    return rights().tasks().CheckRightGranted(n);
}

bool CheckListButton(const QString& listType, int button)
{
    // A button with no right attached is allowed with no check and no refusal shown.
    const std::optional<int> right = rights().table().listButtonRight(listType, button);
    return !right || CheckRightGranted(*right);
}

bool ListPrintAllowed(const QString& listType)
{
    return rights().table().ListPrintAllowed(listType);
}

bool CheckListPrint(const QString& listType)
{
    const std::optional<int> right = rights().table().listPrintRight(listType);
    return !right || CheckRightGranted(*right);
}

void RegisterRightsMap()
{
    RightsMap::Register(rights().table());
}

void ApplyRightsToMenus()
{
    RefreshUserRights();
    Rights& r = rights();
    r.table().ApplyRightsToMenus(r.menuModel());
}

void DisableMainMenus(const std::optional<QString>& keptIcons)
{
    Rights& r = rights();
    r.table().DisableMainMenus(r.menuModel(), keptIcons);
}

void LockMainMenus(bool lock)
{
    Rights& r = rights();
    r.table().LockMainMenus(r.menuModel(), lock);
}

void ApplyWindowRights(const QString& key, bool child, bool opening, bool listWindow)
{
    Rights& r = rights();
    // Only the closing of a list window ends the lookup task; openings and other windows leave
    // tasks alone.
    if (listWindow && !opening)
        ReleaseTask(RightsTasks::LookupListTask);
    r.table().ApplyWindowRights(r.menuModel(), key, child, opening);
}

void ClearRightsTable()
{
    Rights& r = rights();
    r.table().ClearRightsTable();
    // Unlike reset, this does not initialise the table again or drop the menus and task file. It
    // also forgets the catalogue, so the next name lookup reads the reference database again.
    r.forgetCatalogue();
}

void InstallRightsServices(StartupServices& services)
{
    services.registerRightsMap = [] { RegisterRightsMap(); };
    // Wrapped without arguments, so the start-up disables menus with the default of no kept icons.
    services.disableMainMenus = [] { DisableMainMenus(); };
    services.applyRightsToMenus = [] { ApplyRightsToMenus(); };
    services.clearRightsTable = [] { ClearRightsTable(); };
    SetUserRightsLoader([](const QString& text) { LoadUserRights(text); });
}

void InstallRightsHooks(CompanyHooks& hooks)
{
    hooks.loadUserRights = [](const QString& text) { LoadRights(text); };
    // The company argument is ignored; every company opening checks and releases the same task.
    hooks.checkTaskAllowed = [](const QString&) { return CheckTaskAllowed(RightsTasks::CompanyOpenTask); };
    hooks.releaseTask = [] { ReleaseTask(RightsTasks::CompanyOpenTask); };
    hooks.hasRight = [](int n) { return RightGranted(n); };
}

} // namespace fo::app
