// Program-wide state set at start-up and at company opening (grown by each subsystem as needed).
#pragma once

#include <QString>

namespace fo::core {

struct AppState {
    // Running as the automation server of the linked applications: nothing is shown to anybody.
    bool automationServer = false;
    // The application's title, the default title of messages.
    QString title = QStringLiteral("Fondral Ovardin");
};

// The one instance of the program.
AppState& appState();

} // namespace fo::core
