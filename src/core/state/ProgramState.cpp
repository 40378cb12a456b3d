// The program's paths and start-up values.
#include "core/state/ProgramState.h"

namespace fo::core {

ProgramState& programState()
{
    static ProgramState state;
    return state;
}

} // namespace fo::core
