// Program-wide state set at start-up and at company opening (grown by each subsystem as needed).
#include "AppState.h"

namespace fo::core {

AppState& appState()
{
    static AppState state;
    return state;
}

} // namespace fo::core
