// Wires the journals into the services of the lower subsystems; called once by the program's set-up.
#pragma once

namespace fo::business {

// Fills the shared utilities' journal-code check (InitIdSaisi of a journal object), makes
// ClsJournal the owner of "LJOURN", registers the lookup lists the main menu opens by code
// (LBQEUSU, LJOURN, REMI, LECHC, LECHF, LRGLC, LRGLF, EXPORT), the preferences window's macros
// and F4 lookups, and the icon of the linked program (Icone 13).
void InstallBusinessServices();

} // namespace fo::business
