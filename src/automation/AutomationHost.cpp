// The state the automation clients of one process share.
#include "automation/AutomationHost.h"

#include "app/company/CompanySession.h"
#include "core/state/AppState.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationServices.h"
#include "core/stations/StationState.h"
#include "core/stations/StationWaitDialog.h"
#include "core/stations/WorkspaceTransactions.h"
#include "platform/dao/Workspace.h"

#include <QCoreApplication>

namespace fo::automation {

// Built on first call and kept for the life of the process, so every client object reaches the
// same clients, holders, station and open folder.
AutomationHost& AutomationHost::instance()
{
    static AutomationHost host;
    return host;
}

// Only the presence of a holder other than this client counts; the folders are not compared. A
// client that is the only holder gets false, and so does a client when no one holds anything.
bool AutomationHost::heldByOthers(const ClsZodUzu* client) const
{
    for (const auto& [holder, folder] : m_holders)
        if (holder != client)
            return true;
    return false;
}

// Both the holding and its folder count: the client's recorded folder must equal the open folder,
// case ignored. With no company open the answer is false even for a recorded holder.
bool AutomationHost::heldBy(const ClsZodUzu* client) const
{
    const auto found = m_holders.find(client);
    return found != m_holders.end() && !openFolder().isEmpty()
        && found->second.compare(openFolder(), Qt::CaseInsensitive) == 0;
}

bool AutomationHost::holdsOpenCompany() const
{
    const QString open = openFolder();
    if (open.isEmpty())
        return false;
    // Any holder's folder that matches counts; a holder whose folder differs from the open one is
    // ignored.
    for (const auto& [holder, folder] : m_holders)
        if (folder.compare(open, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString AutomationHost::openFolder() const
{
    // Not served by the program, the folder is only what setOpenFolder last stored.
    if (!m_servedByProgram)
        return m_openFolder;
    // The user's company, whatever the user opened or closed since.
    return app::companySession().companyDatabase() ? core::programState().companyCode : QString();
}

QString AutomationHost::busyText() const
{
    // Empty when this process runs as the automation server, or when no workspace transaction is
    // open.
    if (!m_servedByProgram || dao::DBEngine::instance().Workspaces().transactionLevel() == 0)
        return {};
    return core::appState().title + QStringLiteral(" est occupé par une mise à jour en cours : réessayez dans un instant.");
}

core::StationServices* AutomationHost::station() const
{
    // The program's station, which may be null before its main window claims a slot, or else the
    // one attach built.
    return m_servedByProgram ? core::programState().stationServices : m_station.get();
}

AutomationHost::Attach AutomationHost::attach(const ClsZodUzu* client)
{
    // The client is counted even when the attach below fails, so detach must still be called for
    // it.
    m_clients.insert(client);
    if (m_servedByProgram) {
        // The program initialised itself and claimed its slot when its main window loaded.
        core::StationServices* own = core::programState().stationServices;
        return own && own->tasks().slot() > 0 ? Attach::Ready : Attach::SlotFailed;
    }
    // A station that already holds a slot is shared by the later clients as it is.
    if (m_station && m_station->tasks().slot() > 0)
        return Attach::Ready;
    // m_initialised is set only after a successful InitApplication, so a failure leaves it false
    // and the next attach tries again.
    if (!m_initialised) {
        core::InitEnvironment init = environment
            ? environment()
            : core::InitEnvironment::defaults(core::stationState().commandLine,
                  QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        init.automationServer = true;
        if (!core::ApplicationInitializer(init).InitApplication())
            return Attach::InitFailed;
        m_initialised = true;
    }
    // Built once. The station keeps a reference to *m_transactions, and it is published in
    // programState so the rest of the program finds it.
    if (!m_station) {
        m_transactions = std::make_unique<core::WorkspaceTransactions>(dao::DBEngine::instance().Workspaces());
        m_station = std::make_unique<core::StationServices>(
            core::stationState(), core::programStationWaiter(), *m_transactions, core::programMessages());
        core::programState().stationServices = m_station.get();
    }
    // Twenty slots are enough for the linked programs of a network.
    if (!m_station->tasks().InitTache(20))
        return Attach::SlotFailed;
    return Attach::Ready;
}

void AutomationHost::detach(const ClsZodUzu* client)
{
    m_clients.erase(client);
    m_holders.erase(client);
    // Only the automation server closes things when its last client leaves.
    if (m_clients.empty() && !m_servedByProgram)
        shutdown();
}

// Each step runs even when an earlier one throws: exceptions are swallowed so the station is still
// released and reset.
void AutomationHost::shutdown()
{
    try {
        app::companySession().CloseCompany();
    } catch (const std::exception&) {
    }
    m_openFolder.clear();
    if (m_station) {
        try {
            m_station->release();
        } catch (const std::exception&) {
        }
        // The program's pointer is cleared only when it still names this station, so a station set
        // by someone else is left in place.
        if (core::programState().stationServices == m_station.get())
            core::programState().stationServices = nullptr;
        m_station.reset();
    }
    // Reset after the station, which held a reference to these transactions.
    m_transactions.reset();
    m_initialised = false;
}

} // namespace fo::automation
