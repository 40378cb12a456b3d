// Program entry: the one set-up of the subsystems, then the start-up procedure.
#include "app/startup/StartupServices.h"
#include "app/startup/ui/Main.h"
#include "program/ProgramSetup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    fo::program::InstallProgram(fo::app::startupServices());
    return fo::app::Main(app.arguments().mid(1));
}
