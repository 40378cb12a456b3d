// The program's station state.
#include "core/stations/StationState.h"

namespace fo::core {

StationState& stationState()
{
    static StationState state;
    return state;
}

} // namespace fo::core
