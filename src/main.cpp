// Program entry: the one set-up of the subsystems, then the start-up procedure, or the
// automation server when the session bus starts the program for a linked program.
#include "app/startup/StartupServices.h"
#include "app/startup/ui/Main.h"
#include "automation/AutomationServer.h"
#include "automation/AutomationService.h"
#include "core/state/ProgramState.h"
#include "program/ProgramSetup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    const bool automation = fo::automation::IsAutomationCommandLine(argc, argv);
    // The server shows nothing and may run without any display.
    if (automation && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fo::program::InstallProgram(fo::app::startupServices());
    if (automation)
        return fo::automation::RunAutomationServer(app.arguments().mid(1));
    // The session bus starts this very program for the linked programs.
    fo::app::startupServices().registerAutomationService
        = [] {
              const QString data = fo::core::programState().dataFolder;
              fo::automation::InstallAutomationService(QCoreApplication::applicationFilePath(),
                  data.isEmpty() ? QStringList() : QStringList { QStringLiteral("/CH:") + data });
          };
    return fo::app::Main(app.arguments().mid(1));
}
