// The runtime's abort flag and the shared printing flags.
#include "report/engine/PrintingControl.h"

#include "core/state/ProgramState.h"
#include "report/engine/ReportEngine.h"

namespace fo::report {

namespace {
bool g_aborted = false;
}

void AbortPrinting()
{
    core::ProgramState& state = core::programState();
    // Only an output in progress has anything to stop.
    if (state.printing != 0 || state.listPrinting)
        g_aborted = true;
    state.printing = 0;
    state.listPrinting = false;
    reportEngine().AbortPrinting();
}

bool PrintingAborted()
{
    return g_aborted;
}

void ClearAbort()
{
    g_aborted = false;
}

} // namespace fo::report
