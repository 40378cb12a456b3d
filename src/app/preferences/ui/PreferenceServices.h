// The preferences of the open company and workstation behind the program's preference slots.
#pragma once

namespace fo::app {

struct StartupServices;

// GetPref and PutPref of the start-up and shared utilities read and write "StePref.Dat" of the
// open company for this workstation; the preferences windows get the same store. With no
// company open (or one passed over an error) every preference reads "" and nothing is written.
void InstallPreferenceServices(StartupServices& services);

} // namespace fo::app
