// What the main window loads after every successful opening of a company (TraitementChargement).
#pragma once

namespace fo::app {

struct CompanyHooks;
struct StartupServices;

// Version check with its question and the reorganisation, then the list restriction,
// preferences, report outputs, Option menu, calendar alarms and the history purge, in order.
void TraitementChargement(CompanyHooks& hooks, const StartupServices& services);

} // namespace fo::app
