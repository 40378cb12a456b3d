// Gives Asc and Chr the program's own Windows-1252 table.
#pragma once

namespace fo::app {

// Called once at start-up, before anything converts characters.
void InstallAnsiCodePage();

} // namespace fo::app
