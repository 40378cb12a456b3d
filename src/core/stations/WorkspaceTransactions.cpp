// Workspace transactions with their engine errors trapped.
#include "core/stations/WorkspaceTransactions.h"

#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

namespace fo::core {

namespace {

// Runs the call and turns a VB runtime error it raises into an outcome holding that error's number
// and description. A call that returns normally gives a default outcome, and other exception types
// pass through.
template <typename Call> EngineOutcome trapped(Call call)
{
    try {
        call();
        return {};
    } catch (const vb::RuntimeError& e) {
        return { e.number(), e.description() };
    }
}

} // namespace

EngineOutcome WorkspaceTransactions::begin()
{
    return trapped([this] { m_workspace.BeginTrans(); });
}

EngineOutcome WorkspaceTransactions::commit()
{
    // The commit asks the engine to force a flush to the operating system.
    return trapped([this] { m_workspace.CommitTrans(dao::dbForceOSFlush); });
}

EngineOutcome WorkspaceTransactions::rollback()
{
    return trapped([this] { m_workspace.Rollback(); });
}

} // namespace fo::core
