// The main menu's items of the user-defined fields, the search indexes and the statistics.
#pragma once

namespace fo::admin {

void InstallAdminToolWindows();

} // namespace fo::admin
