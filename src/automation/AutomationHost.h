// What the automation objects of one process share: the application's initialisation, the
// station (slot, identity, transactions) and the one open company with the clients holding it.
// Served by the program with its windows, all three are the program's own: the clients use them
// and never close, switch or release them.
#pragma once

#include "core/state/ApplicationInit.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace fo::core {
class StationServices;
class DatabaseTransactions;
} // namespace fo::core

namespace fo::automation {

class ClsZodUzu;

class AutomationHost {
public:
    static AutomationHost& instance();

    // The initialisation's surroundings (the program's own unless a test sets them).
    std::function<core::InitEnvironment()> environment;

    // The running program serves the clients (its initialisation, station and open company).
    void setServedByProgram(bool on) { m_servedByProgram = on; }
    bool servedByProgram() const { return m_servedByProgram; }

    // Served by the program while the user's work has a transaction open (a message shown
    // midway runs the event loop): a client's call would join that transaction. The refusal
    // text then, else "".
    QString busyText() const;

    enum class Attach { Ready, InitFailed, SlotFailed };
    // The first client initialises the application and claims the station's slot; the others
    // share them. A failed initialisation is tried again by the next client.
    Attach attach(const ClsZodUzu* client);
    // The last client leaving releases the station and closes the company.
    void detach(const ClsZodUzu* client);
    int clients() const { return static_cast<int>(m_clients.size()); }

    // The open company folder ("" when none) and the clients that opened it.
    QString openFolder() const;
    void setOpenFolder(const QString& folder) { m_openFolder = folder; }
    void hold(const ClsZodUzu* client, const QString& folder) { m_holders[client] = folder; }
    void release(const ClsZodUzu* client) { m_holders.erase(client); }
    bool heldByOthers(const ClsZodUzu* client) const;
    // Whether this client opened the company open now (its own link and user checked).
    bool heldBy(const ClsZodUzu* client) const;
    bool held() const { return !m_holders.empty(); }
    // Whether a client holds the company open now: served by the program, a client that opened
    // a company the user has left since holds nothing of the one open.
    bool holdsOpenCompany() const;

    core::StationServices* station() const;

private:
    AutomationHost() = default;
    void shutdown();

    std::set<const ClsZodUzu*> m_clients;
    std::map<const ClsZodUzu*, QString> m_holders; // with the folder each opened
    QString m_openFolder;
    bool m_initialised = false;
    bool m_servedByProgram = false;
    std::unique_ptr<core::DatabaseTransactions> m_transactions;
    std::unique_ptr<core::StationServices> m_station;
};

} // namespace fo::automation
