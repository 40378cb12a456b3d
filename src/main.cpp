// Program entry: the one set-up of the subsystems, then the start-up procedure, or the
// automation server when the session bus starts the program for a linked program.
#include "app/startup/StartupServices.h"
#include "app/startup/ui/Main.h"
#include "app/startup/ui/frmMenu.h"
#include "app/users/LoginSession.h"
#include "automation/AutomationServer.h"
#include "automation/AutomationService.h"
#include "core/state/ProgramState.h"
#include "lists/ui/ListWindows.h"
#include "lists/ui/frmQELListe.h"
#include "platform/win/FontConfigLoad.h"
#include "platform/win/HeapLargePages.h"
#include "platform/win/TerminationSignal.h"
#include "program/ProgramSetup.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScopeGuard>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <cstdio>

namespace {

// The machine's monotonic clock, which the benchmark reads too.
long long monotonicNs() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// Runs once when a list's first page has been painted on its window.
class FirstListPainted : public QObject {
public:
    explicit FirstListPainted(std::function<void()> painted)
        : m_painted(std::move(painted))
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || watched->objectName() != QLatin1String("pic"))
            return false;
        auto* list = qobject_cast<fo::lists::frmQELListe*>(watched->parent());
        if (!list || list->page().isNull())
            return false;
        qApp->removeEventFilter(this);
        // Once this paint is done.
        QTimer::singleShot(0, qApp, m_painted);
        return false;
    }

private:
    std::function<void()> m_painted;
};

} // namespace

int main(int argc, char** argv)
{
    const long long entered = monotonicNs();
    // Before Qt's first allocations: the start-up's images, fonts and caches on large pages.
    fo::win::PutHeapOnLargePages(16u << 20);
    const bool automation = fo::automation::IsAutomationCommandLine(argc, argv);
    // The server shows no text: only the windows' start waits for fontconfig.
    fo::win::FontConfigLoad fonts;
    if (!automation)
        fonts.start(fo::win::FontConfigLoad::AvailableProcessors(), { fo::app::LoginEnvironmentVariable });
    // The server shows nothing and may run without any display.
    if (automation && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The toolkit's font database after fontconfig, on the same thread, while the program sets up.
    fonts.then([] { QFontDatabase::families(); });
    // Ended before the application, whatever way main() leaves (a usage line returns before the
    // first font): the font database needs the application alive.
    const auto fontsEnded = qScopeGuard([&fonts] { fonts.wait(); });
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
    fo::app::StartupEnvironment environment;
    // The start-up benchmark (bench/StartupBench.cpp) learns on standard error when main() was
    // entered and when the main window works with nothing of the opening left to do, or, with
    // FO_FIRST_LIST, when the list of that code, opened as the menu does once the window works,
    // has painted its first screen; and has the program end there.
    std::unique_ptr<FirstListPainted> firstListPainted;
    if (qEnvironmentVariableIsSet("FO_END_WHEN_READY"))
        environment.working = [entered, &firstListPainted](fo::app::frmMenu& menu) {
            auto ready = [&menu, entered] {
                std::fprintf(stderr, "main %lld\nready %lld\n", entered, monotonicNs());
                std::fflush(stderr);
                menu.QueryEndSession();
            };
            const QString firstList = qEnvironmentVariable("FO_FIRST_LIST");
            if (firstList.isEmpty()) {
                QTimer::singleShot(0, &menu, ready);
                return;
            }
            firstListPainted = std::make_unique<FirstListPainted>([&menu, ready] {
                // Closed first: the main window ends only with no other window open.
                const auto widgets = QApplication::allWidgets();
                for (QWidget* w : widgets)
                    if (auto* list = qobject_cast<fo::lists::frmQELListe*>(w))
                        list->close();
                QTimer::singleShot(0, &menu, ready);
            });
            QTimer::singleShot(0, &menu, [&menu, firstList] { fo::lists::OpenListByCode(&menu, firstList); });
        };
    environment.beforeFirstFont = [&fonts] { fonts.wait(); };
    fo::app::Startup startup(environment);
    // The desktop session ending sends SIGTERM: the program ends as "Quitter" does, so that the
    // next start finds the company closed. Before the main window works nothing is open.
    fo::win::TerminationSignal sessionEnd([&startup] {
        if (fo::app::frmMenu* menu = startup.menu(); menu && !menu->isUnloaded()) {
            menu->EndBySystem();
            return;
        }
        std::signal(SIGTERM, SIG_DFL);
        std::raise(SIGTERM);
    });
    return startup.Main(app.arguments().mid(1));
}
