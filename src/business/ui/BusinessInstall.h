// Wires the journals into the services of the lower subsystems; called once by the program's set-up.
#pragma once

namespace fo::business {

// Fills the shared utilities' journal-code check (InitIdSaisi of a journal object).
void InstallBusinessServices();

} // namespace fo::business
