// The task file, the cross-station transactions and the workstation identity of one running program.
#pragma once

#include "core/data/DatabaseTransactions.h"
#include "core/errors/MessageSink.h"
#include "core/stations/StationState.h"
#include "core/stations/StationTransactions.h"
#include "core/stations/StationWaiter.h"
#include "core/stations/TaskFile.h"
#include "core/stations/WorkstationIdentity.h"

namespace fo::core {

// Built at start-up once the data folder is known; the interfaces come from the layers above
// (ShowMessage, WaitForOtherStations, the database workspace, the users window) and must
// outlive this object.
class StationServices {
public:
    StationServices(StationState& state, StationWaiter& waiter, DatabaseTransactions& database,
        MessageSink& messages = MessageSink::silent(), IdentifierPrompt* prompt = nullptr)
        : m_taskFile(state.dataFolder, waiter, messages)
        , m_transactions(m_taskFile, database, waiter, messages)
        , m_identity(state, m_taskFile, messages, prompt)
    {
    }

    TaskFile& tasks() { return m_taskFile; }
    StationTransactions& transactions() { return m_transactions; }
    WorkstationIdentity& identity() { return m_identity; }

    // The end of the program: the station's record, then its slot and entries.
    void release()
    {
        m_identity.UnregisterStation();
        m_taskFile.ReleaseStationSlot();
    }

private:
    TaskFile m_taskFile;
    StationTransactions m_transactions;
    WorkstationIdentity m_identity;
};

} // namespace fo::core
