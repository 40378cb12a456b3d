// The transactions of a database workspace, behind the interface the station transactions use.
#pragma once

#include "core/data/DatabaseTransactions.h"

namespace fo::dao {
class Workspace;
}

namespace fo::core {

// Engine errors come back as their number and text instead of being raised.
class WorkspaceTransactions final : public DatabaseTransactions {
public:
    explicit WorkspaceTransactions(dao::Workspace& workspace)
        : m_workspace(workspace)
    {
    }

    EngineOutcome begin() override;
    EngineOutcome commit() override;
    EngineOutcome rollback() override;

private:
    dao::Workspace& m_workspace;
};

} // namespace fo::core
