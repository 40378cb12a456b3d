// The start-up procedure: command line, splash, main window, and the wait until it is unloaded.
#pragma once
#include "app/startup/ui/StartupEnvironment.h"

#include <QStringList>

namespace fo::app {

class frmMenu;
class frmSplashScreen;

class Startup {
public:
    explicit Startup(StartupEnvironment environment = {});
    ~Startup();

    // Runs the program for the arguments after the program name; returns the exit code once the
    // main window is unloaded (0), or at once for an empty command line (0) or a failed load (1).
    int Main(const QStringList& arguments);
    // The one line printed on standard error when the program is started without arguments.
    static QString usageText();

    // While Main runs: the windows it opened (null before and when not opened).
    frmMenu* menu() const { return m_menu; }
    frmSplashScreen* splash() const { return m_splash; }
    bool windowShown() const { return m_windowShown; }

private:
    StartupEnvironment m_env;
    std::unique_ptr<win::Launcher> m_ownLauncher;
    frmMenu* m_menu = nullptr;
    frmSplashScreen* m_splash = nullptr;
    bool m_windowShown = false;
};

// The program's start-up with its real surroundings.
int Main(const QStringList& arguments);

} // namespace fo::app
