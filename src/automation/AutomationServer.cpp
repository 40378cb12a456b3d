// The automation server's run.
#include "automation/AutomationServer.h"

#include "automation/AutomationService.h"

#include "app/startup/StartupOptions.h"

#include "core/state/AppState.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstring>
#include <cstdio>

namespace fo::automation {

// Scans from index 1, skipping the program path; the switch counts only as a whole argument
// anywhere on the line, so "--automation=1" does not match.
bool IsAutomationCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0)
            return true;
    return false;
}

QString AutomationCommandLine(const QStringList& arguments)
{
    QStringList rest = arguments;
    // removeAll drops every copy of the switch before the line is joined with single spaces and
    // its password is removed.
    rest.removeAll(QStringLiteral("--automation"));
    return app::CommandLineWithoutPassword(rest.join(QLatin1Char(' ')));
}

int RunAutomationServer(const QStringList& arguments)
{
    // Process-wide state is set before the service exists, so all it builds sees server mode with
    // a code width of 8.
    core::appState().automationServer = true;
    core::programState().companyCodeWidth = 8;
    core::stationState().commandLine = AutomationCommandLine(arguments);

    QDBusConnection bus = QDBusConnection::sessionBus();
    AutomationService service(bus);
    QString error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "fondral: service D-Bus %s indisponible : %s\n", qPrintable(AutomationServiceName()),
            qPrintable(error));
        // Exit code 1 when the bus is unreachable or the name is held elsewhere; otherwise the
        // event loop's code once it quits.
        return 1;
    }
    return QCoreApplication::exec();
}

} // namespace fo::automation
