// The start-up procedure.
#include "app/startup/ui/Main.h"

#include "app/users/LoginSession.h"
#include "app/startup/StartupOptions.h"
#include "app/shared/ui/MousePointer.h"
#include "app/startup/ui/frmMenu.h"
#include "app/startup/ui/frmSplashScreen.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/win/Launcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <cstdio>
#include <memory>

namespace fo::app {

Startup::Startup(StartupEnvironment environment)
    : m_env(std::move(environment))
{
    if (!m_env.services)
        m_env.services = &startupServices();
    if (!m_env.launcher) {
        m_ownLauncher = std::make_unique<win::ProcessLauncher>();
        m_env.launcher = m_ownLauncher.get();
    }
    if (!m_env.clockMs) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_env.clockMs = [timer] { return timer->elapsed(); };
    }
    if (m_env.programFolder.isEmpty())
        m_env.programFolder = QCoreApplication::applicationDirPath();
    if (!m_env.systemMessage)
        m_env.systemMessage = [](const QString& text, const QString& title) {
            // Unattended runs must not wait on a box nobody answers.
            if (forms::ModalAnswers::answersRequired()) {
                qWarning("%s", qPrintable(text));
                return;
            }
            QMessageBox::critical(nullptr, title, text);
        };
}

Startup::~Startup() = default;

int Startup::Main(const QStringList& arguments)
{
    core::ProgramState& program = core::programState();
    program.companyCodeWidth = 8;

    const QString commandLine = arguments.join(QLatin1Char(' '));
    const StartupOptions options = StartupOptions::parse(commandLine);
    if (options.empty) {
        // Nothing is shown: a user who started the program from a desktop learns why.
        const QByteArray usage = usageText().toLocal8Bit() + '\n';
        std::fputs(usage.constData(), stderr);
        return 0;
    }

    program.debug = options.debug;
    program.lastCompanyFlag = options.lastCompany;
    program.requestedCompany = options.company;
    program.commandLineUser = options.user;
    program.commandLinePassword = options.password;
    // A linked program hands the login over in the environment; gone once read, so that the
    // programs this one starts do not inherit the password.
    if (!options.hasUserPassword
        && LoginFromEnvironment(program.commandLineUser, program.commandLinePassword))
        qunsetenv(LoginEnvironmentVariable);
    core::stationState().commandLine = CommandLineWithoutPassword(commandLine);

    // Made before the splash and shown after it: the window's making asks for no font, and the
    // fonts may still be loading on their own thread meanwhile.
    auto menu = std::make_unique<frmMenu>(m_env);
    m_menu = menu.get();
    if (m_env.beforeFirstFont)
        m_env.beforeFirstFont();

    std::unique_ptr<frmSplashScreen> splash;
    if (options.showSplash()) {
        splash = std::make_unique<frmSplashScreen>(m_env.clockMs, m_env.splashCheckMs);
        m_splash = splash.get();
        splash->ActiveSplash();
        m_windowShown = true;
    }
    if (splash)
        splash->setMainWindow(menu.get());
    int code = 0;
    if (!menu->Load()) {
        code = 1;
    } else {
        QEventLoop loop;
        QObject::connect(menu.get(), &frmMenu::unloaded, &loop, &QEventLoop::quit);
        menu->show();
        m_windowShown = true;
        if (!menu->isUnloaded())
            loop.exec();
    }
    if (splash)
        splash->FinSplashScreen();
    SetHourglass(false);
    m_menu = nullptr;
    m_splash = nullptr;
    return code;
}

QString Startup::usageText()
{
    return QStringLiteral("Usage : fondral /CH:dossier-des-données [/DERSOC[:société]] "
                          "[/UTIMOT:utilisateur:mot-de-passe] [/UT:identifiant] [/DEBUG]");
}

int Main(const QStringList& arguments)
{
    Startup startup;
    return startup.Main(arguments);
}

} // namespace fo::app
